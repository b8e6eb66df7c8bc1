#pragma once
// The extension blocks of a frame: graphic control, plain text, comment and
// application extensions, their list and the registries that pick the class
// reading each block.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GIFFramePool.h"
#include "GIFObjectModel.h"

// ---------------------------------------------------------------- extensions

// The class of an extension kind: its name, its virtual constructor and the
// class operation that picks the class which reads a block.
struct TGIFExtensionClass {
    const char* Name;
    TGIFExtension* (*Create)(TGIFSubImage* frame);
    // The stream stands just after the label; answers the class that should
    // read the block, or nullptr when none can.
    const TGIFExtensionClass* (*ResolveClass)(TStream& stream);
};

#define DECLARE_GIF_EXTENSION_CLASS(Name)                                    \
public:                                                                      \
    static const TGIFExtensionClass& StaticClass();                          \
    const TGIFExtensionClass& ClassType() const override { return StaticClass(); } \
    std::string ClassName() const override { return #Name; }

class TGIFExtensionList : public TGIFList {
public:
    using TGIFList::TGIFList;
    std::string ClassName() const override { return "TGIFExtensionList"; }
    // The owner must be the frame the extensions precede.
    void FetchItems(TStream& stream, TObject* owner) override;
    TGIFExtension* ItemAt(int index) const;
};

class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFSubImage* frame);
    ~TGIFExtension() override;
    virtual const TGIFExtensionClass& ClassType() const = 0;
    std::string ClassName() const override { return "TGIFExtension"; }
    // Extensions come from the frame pool, like frames: a picture may hold
    // as many.
    static void* operator new(std::size_t size) { return gif_frame_pool::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { gif_frame_pool::Release(block, size); }

    int RequiredVersion() const override { return 2; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    virtual uint8_t ExtensionLabel() const = 0;

    // The stream stands just after an introducer 0x21: the class that reads
    // the block, found by label and resolved once; the stream is put back.
    static const TGIFExtensionClass* ClassForLabel(TStream& stream);
    // Reads the introducer and the label; a wrong introducer is fatal.
    static uint8_t ReadExtensionLabel(TStream& stream);

    TGIFSubImage* OwnerFrame() const { return ownerFrame_; }
    // A load met a block the picture does without (reported as a warning):
    // the list reader has passed it over and keeps no extension for it.
    bool Discarded() const { return discarded_; }

protected:
    void Discard() { discarded_ = true; }

private:
    TGIFSubImage* ownerFrame_;
    bool discarded_ = false;
};

class TGIFGraphicControlExtension : public TGIFExtension {
    DECLARE_GIF_EXTENSION_CLASS(TGIFGraphicControlExtension)
public:
    explicit TGIFGraphicControlExtension(TGIFSubImage* frame);
    ~TGIFGraphicControlExtension() override;
    uint8_t ExtensionLabel() const override { return 0xF9; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    // Block size, packed byte, delay (2, little-endian), transparent index,
    // terminator: as in the file.
    std::array<uint8_t, 6>& ControlBlock() { return controlBlock_; }
    const std::array<uint8_t, 6>& ControlBlock() const { return controlBlock_; }

    bool TransparencyFlag() const { return controlBlock_[1] & 0x01; }
    void SetTransparencyFlag(bool value);
    uint8_t TransparentIndex() const { return controlBlock_[4]; }
    void SetTransparentIndex(int value);
    uint16_t DelayTime() const { return uint16_t(controlBlock_[2] | (controlBlock_[3] << 8)); }
    void SetDelayTime(uint16_t value);
    bool UserInputFlag() const { return controlBlock_[1] & 0x02; }
    // What becomes of the frame's area before the next frame is drawn; the
    // values 4 to 7 are undefined.
    static constexpr int DisposalNone = 0;        // not specified
    static constexpr int DisposalKeep = 1;        // the frame stays
    static constexpr int DisposalBackground = 2;  // restored to the background
    static constexpr int DisposalPrevious = 3;    // restored to what was there before
    int DisposalMethod() const { return (controlBlock_[1] >> 2) & 7; }
    void SetDisposalMethod(int value);

private:
    std::array<uint8_t, 6> controlBlock_{4, 0, 0, 0, 0, 0};
};

class TGIFTextExtension : public TGIFExtension {
    DECLARE_GIF_EXTENSION_CLASS(TGIFTextExtension)
public:
    explicit TGIFTextExtension(TGIFSubImage* frame);
    uint8_t ExtensionLabel() const override { return 0x01; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    TStringList& TextLines() { return textLines_; }
    // Block size, grid left, top, width, height (2 bytes each), cell width,
    // cell height, foreground index, background index.
    std::array<uint8_t, 13>& TextBlock() { return textBlock_; }
    const std::array<uint8_t, 13>& TextBlock() const { return textBlock_; }

private:
    TStringList textLines_;
    std::array<uint8_t, 13> textBlock_{12};
};

class TGIFCommentExtension : public TGIFExtension {
    DECLARE_GIF_EXTENSION_CLASS(TGIFCommentExtension)
public:
    using TGIFExtension::TGIFExtension;
    uint8_t ExtensionLabel() const override { return 0xFE; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    // Made from the text as read on first use: a picture that is loaded and
    // freed without anyone reading its comments costs no heap block for
    // their lines (pictures may carry many thousand).
    TStringList& CommentLines();

private:
    TStringList commentLines_;
    // Until CommentLines is first used: each line as read, followed by a zero
    // byte (the lines hold none: each is cut at its first).
    std::string readLines_;
};

using TGIFApplicationIdentifier = std::array<uint8_t, 11>;

class TGIFApplicationExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    static const TGIFExtensionClass& StaticClass();
    std::string ClassName() const override { return "TGIFApplicationExtension"; }
    uint8_t ExtensionLabel() const override { return 0xFF; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    virtual void SaveData(TStream& stream) = 0;
    virtual void LoadData(TStream& stream) = 0;

    TGIFApplicationIdentifier& Identifier() { return identifier_; }
    const TGIFApplicationIdentifier& Identifier() const { return identifier_; }

private:
    TGIFApplicationIdentifier identifier_{};
};

// One data sub-block.
class TGIFBlock : public TObject {
public:
    explicit TGIFBlock(uint8_t byteCount) : byteCount_(byteCount), bytes_(byteCount, 0) {}
    std::string ClassName() const override { return "TGIFBlock"; }
    void WriteBlock(TStream& stream) const;
    void ReadBlock(TStream& stream);
    uint8_t ByteCount() const { return byteCount_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    uint8_t byteCount_;
    std::vector<uint8_t> bytes_;
};

// An application extension kept as raw sub-blocks.
class TGIFUnknownAppExtension : public TGIFApplicationExtension {
    DECLARE_GIF_EXTENSION_CLASS(TGIFUnknownAppExtension)
public:
    using TGIFApplicationExtension::TGIFApplicationExtension;
    void SaveData(TStream& stream) override;
    void LoadData(TStream& stream) override;
    const std::vector<std::unique_ptr<TGIFBlock>>& RawBlocks() const { return rawBlocks_; }

private:
    std::vector<std::unique_ptr<TGIFBlock>> rawBlocks_;
};

// The loop extension "NETSCAPE2.0" (also read from "ANIMEXTS1.0").
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
    DECLARE_GIF_EXTENSION_CLASS(TGIFAppExtNSLoop)
public:
    explicit TGIFAppExtNSLoop(TGIFSubImage* frame);
    void SaveData(TStream& stream) override;
    void LoadData(TStream& stream) override;

    uint16_t RepeatCount() const { return repeatCount_; }
    void SetRepeatCount(uint16_t count) { repeatCount_ = count; }
    uint32_t BufferBytes() const { return bufferBytes_; }
    void SetBufferBytes(uint32_t bytes) { bufferBytes_ = bytes; }

private:
    uint16_t repeatCount_ = 0;
    uint32_t bufferBytes_ = 0;
};

// The registries: label byte to extension class, identifier to application
// extension class. Created on first use, freed by the unit's shutdown; a later
// registration overrides an earlier one.
void RegisterLabel(uint8_t label, const TGIFExtensionClass& extensionClass);
const TGIFExtensionClass* LookupLabel(uint8_t label);
void RegisterIdentifier(const TGIFApplicationIdentifier& identifier, const TGIFExtensionClass& extensionClass);
const TGIFExtensionClass* LookupIdentifier(const TGIFApplicationIdentifier& identifier);
void FreeExtensionRegistries();
