#pragma once
// The GIF picture unit: the picture class TGIFPicture and the object tree it
// holds (header with the logical screen and global colour map, frames with
// their local colour maps, extensions and pixels, the trailer), the unit's
// shared routines and its start-up and shutdown.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CheckedSize.h"
#include "Classes.h"
#include "GIFException.h"
#include "GIFImageData.h"
#include "Graphics.h"
#include "Threads.h"
#include "Windows.h"

class TGIFPicture;
class TGIFSubImage;
class TGIFHeader;
class TGIFExtension;
class TGIFGraphicControlExtension;
class TGIFPainter;

// The unit's texts, looked up where they are raised or relayed.
namespace gif_messages {
inline constexpr const char* InvalidSignature = "Invalid GIF signature";
inline constexpr const char* UnsupportedVersion = "Unsupported GIF version";
inline constexpr const char* ColorTableOverflow = "Color table overflow";
inline constexpr const char* ColorTableEmpty = "Color table is empty";
inline constexpr const char* UnknownBlockType = "Unknown GIF block type";
inline constexpr const char* InvalidTrailer = "Invalid Image trailer";
inline constexpr const char* InvalidExtensionIntroducer = "Invalid extension introducer";
inline constexpr const char* UnknownExtensionType = "Unknown extension type";
inline constexpr const char* ExtensionLabelMismatch =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* UnsupportedAppBlockSize = "Unsupported Application Extension block size";
inline constexpr const char* ExceedsLogicalScreen = "Image exceeds Logical Screen size";
inline constexpr const char* WidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* HeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* InvalidPixelCoordinates = "Invalid pixel coordinates";
inline constexpr const char* ImageIsEmpty = "Image is empty";
inline constexpr const char* InvalidImageDimensions = "Invalid image dimensions";
// Beyond the platform's bitmap ceiling: raised where such a bitmap or pixel
// buffer would be made, not while a logical screen is only read.
inline constexpr const char* PictureTooLarge = "Invalid image dimensions: the picture is too large";
inline constexpr const char* UnsupportedObject = "Object type not supported for operation";
inline constexpr const char* NoColorTable = "No global or local color table defined";
inline constexpr const char* ClipboardStoreFailed = "Failed to store GIF on clipboard";
inline constexpr const char* ClipboardFormatUnsupported = "Format de Presse-papiers non supporté";
inline constexpr const char* InvalidTypecast = "Transtypage incorrect";
inline constexpr const char* GIFImageDescription = "GIF Image";
inline constexpr const char* ProgressLoading = "Loading...";
inline constexpr const char* ProgressSaving = "Saving...";
inline constexpr const char* ProgressCopying = "Copying...";
}  // namespace gif_messages

// Receives the non-fatal problems of a file: (sender, severity, message).
using TGIFWarning = std::function<void(TObject* sender, int severity, const std::string& message)>;

// Every warning of the object tree carries this severity.
inline constexpr int GIFWarningSeverity = 1;

// ---------------------------------------------------------------- unit routines

// Raises an exception: GDI results of 0 go through CheckGDIHandle.
[[noreturn]] void RaiseLastGDIError();

// A GDI result passed through unchanged; 0 raises EOutOfResources with the
// system's text for the last error, or the platform's own text.
template <class T>
T CheckGDIHandle(T result) {
    if (!result) RaiseLastGDIError();
    return result;
}

// The 216-colour cube palette; entry 36r + 6g + b is (51r, 51g, 51b).
HPALETTE CreateCubePalette();

// Reads exactly `count` bytes; fewer raise "Premature end of data".
void ReadExact(TStream& stream, void* buffer, int64_t count);
// One byte, 0 at the end of the stream.
uint8_t ReadByte(TStream& stream);
// One byte; false at the end of the stream.
bool TryReadByte(TStream& stream, uint8_t& value);
void WriteByte(TStream& stream, uint8_t value);
// Each line as data sub-blocks of at most 255 bytes, then the terminator.
void WriteSubBlockStrings(TStream& stream, const TStrings& lines);
// One line per data sub-block, each cut at its first zero byte.
void ReadSubBlockStrings(TStream& stream, TStrings& lines);
// Skips data sub-blocks up to and including their terminator (or the end).
void SkipSubBlocks(TStream& stream);
// 0 for no colour, else the smallest b >= 1 with 2^b >= count.
int ColorBits(int count);
TPixelFormat GetBitmapPixelFormat(const TBitmap& bitmap);
void SetBitmapPixelFormat(TBitmap& bitmap, TPixelFormat format);

// ---------------------------------------------------------------- items and lists

// One block of a GIF file.
class TGIFItem : public TPersistent {
public:
    explicit TGIFItem(TGIFPicture* owner) : ownerImage_(owner) {}
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;
    std::string ClassName() const override { return "TGIFItem"; }

    // 1 for "87a", 2 for "89a".
    virtual int RequiredVersion() const { return 1; }
    virtual void RelayWarning(int severity, const std::string& message);
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    void SaveItemToFile(const std::string& fileName);
    void LoadItemFromFile(const std::string& fileName);

    TGIFPicture* OwnerImage() const { return ownerImage_; }

private:
    TGIFPicture* ownerImage_;
};

// An owned, ordered list of items; items take themselves out when destroyed.
class TGIFList : public TPersistent {
public:
    explicit TGIFList(TGIFPicture* owner) : ownerImage_(owner) {}
    ~TGIFList() override;
    TGIFList(const TGIFList&) = delete;
    TGIFList& operator=(const TGIFList&) = delete;
    std::string ClassName() const override { return "TGIFList"; }

    virtual void RelayWarning(int severity, const std::string& message);
    virtual void StoreItems(TStream& stream);
    virtual void FetchItems(TStream& stream, TObject* owner) = 0;

    TGIFItem* ItemAt(int index) const { return itemList_.Items(index); }
    int ItemCount() const { return itemList_.Count(); }
    int AddItem(TGIFItem* item) { return itemList_.Add(item); }
    void DeleteItem(int index);
    void RemoveItem(TGIFItem* item) { itemList_.Remove(item); }
    void ClearItems();

    TGIFPicture* OwnerImage() const { return ownerImage_; }

private:
    TList<TGIFItem*> itemList_;
    TGIFPicture* ownerImage_;
};

// ---------------------------------------------------------------- colour maps

struct TGIFColorTriple {
    uint8_t Red = 0, Green = 0, Blue = 0;
    bool operator==(const TGIFColorTriple&) const = default;
};

// How often each colour index is used: (count, index).
struct TGIFColorUsage {
    int64_t Count = 0;
    int Index = 0;
};
using TGIFColorUsageTable = std::array<TGIFColorUsage, 256>;
using TGIFIndexTranslation = std::array<uint8_t, 256>;

// One colour table of at most 256 colours.
class TGIFColorMap : public TPersistent {
public:
    TGIFColorMap() = default;
    ~TGIFColorMap() override = default;
    TGIFColorMap(const TGIFColorMap&) = delete;
    TGIFColorMap& operator=(const TGIFColorMap&) = delete;
    std::string ClassName() const override { return "TGIFColorMap"; }

    void Assign(const TPersistent* source) override;
    virtual void RelayWarning(int severity, const std::string& message) = 0;
    virtual void CountColorUse(TGIFColorUsageTable& usage) const = 0;
    virtual void RemapPixels(const TGIFIndexTranslation& table) = 0;
    virtual bool SortByUse() = 0;
    virtual void ColorMapChanged() = 0;

    const TGIFColorTriple* Triples() const { return triples_.get(); }
    int ColorCount() const { return colorCount_; }
    int TripleCapacity() const { return tripleCapacity_; }
    bool Sorted() const { return sorted_; }

    void ClearColors();
    void EnsureCapacity(int count);
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream, int count);
    static TGIFColorTriple ColorToTriple(TColor color);
    static TColor TripleToColor(const TGIFColorTriple& triple);
    int FindColor(TColor color) const;
    int AddColor(TColor color);
    int AddColorOnce(TColor color);
    void DeleteColor(int index);
    TColor ColorAt(int index);
    void LoadFromPalette(HPALETTE palette);
    void LoadFromQuads(const RGBQUAD* quads, int count);
    // The colour table of the device-independent bitmap selected into `dc`.
    void LoadFromDIBColorTable(HDC dc);
    HPALETTE CreateGDIPalette() const;
    int IndexBits() const { return ColorBits(colorCount_); }
    bool ReorderByUse();
    // The map's colours followed by black up to 256 entries: a pixel holds
    // any byte, including indexes the map does not have.
    std::array<TGIFColorTriple, 256> PaddedTriples() const;

protected:
    // The destructors of the two kinds end with this (no virtual call from
    // the base destructor).
    void ReleaseOnDestroy();

private:
    std::unique_ptr<TGIFColorTriple[]> triples_;
    int colorCount_ = 0;
    int tripleCapacity_ = 0;
    bool sorted_ = false;
};

class TGIFGlobalColorMap : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader* header) : ownerHeader_(header) {}
    ~TGIFGlobalColorMap() override { ReleaseOnDestroy(); }
    std::string ClassName() const override { return "TGIFGlobalColorMap"; }

    void RelayWarning(int severity, const std::string& message) override;
    void CountColorUse(TGIFColorUsageTable& usage) const override;
    void RemapPixels(const TGIFIndexTranslation& table) override;
    bool SortByUse() override;
    void ColorMapChanged() override;
    TGIFHeader* OwnerHeader() const { return ownerHeader_; }

private:
    TGIFHeader* ownerHeader_;
};

class TGIFLocalColorMap : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage* frame) : ownerFrame_(frame) {}
    ~TGIFLocalColorMap() override { ReleaseOnDestroy(); }
    std::string ClassName() const override { return "TGIFLocalColorMap"; }

    void RelayWarning(int severity, const std::string& message) override;
    void CountColorUse(TGIFColorUsageTable& usage) const override;
    void RemapPixels(const TGIFIndexTranslation& table) override;
    bool SortByUse() override;
    void ColorMapChanged() override;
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

// ---------------------------------------------------------------- header and trailer

// The logical screen descriptor, in the field order of the file.
struct TGIFScreenDescriptor {
    uint16_t ScreenWidth = 0;
    uint16_t ScreenHeight = 0;
    uint8_t PackedFields = 0;
    uint8_t BackgroundIndex = 0;
    uint8_t AspectRatio = 0;
};

class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(TGIFPicture* owner);
    ~TGIFHeader() override;
    std::string ClassName() const override { return "TGIFHeader"; }

    void Assign(const TPersistent* source) override;
    int RequiredVersion() const override;
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    void ResetHeader();
    void BuildPackedFields();
    TColor BackgroundColor();
    int IndexBits() const { return globalColorMap_->IndexBits(); }
    int ColorResolution() const { return globalColorMap_->IndexBits() - 1; }

    TGIFScreenDescriptor& ScreenDescriptor() { return screenDescriptor_; }
    const TGIFScreenDescriptor& ScreenDescriptor() const { return screenDescriptor_; }
    TGIFGlobalColorMap& GlobalColorMap() { return *globalColorMap_; }
    const TGIFGlobalColorMap& GlobalColorMap() const { return *globalColorMap_; }

private:
    TGIFScreenDescriptor screenDescriptor_;
    std::unique_ptr<TGIFGlobalColorMap> globalColorMap_;
};

// The closing byte 0x3B.
class TGIFTrailer : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    std::string ClassName() const override { return "TGIFTrailer"; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
};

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
    TStringList& CommentLines() { return commentLines_; }

private:
    TStringList commentLines_;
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

// ---------------------------------------------------------------- frames

// The image descriptor, in the field order of the file.
struct TGIFImageDescriptor {
    uint8_t Separator = 0x2C;
    uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
    uint8_t PackedFields = 0;
};

// One frame: descriptor, local colour map, the extensions in front of it and
// its pixels, one colour index byte each, rows top to bottom. A frame may lie
// partly or wholly outside its picture's logical screen; it is rendered and
// drawn clipped to the screen. Its pixels may hold any byte, so colours are
// looked up through PaddedTriples of the ActiveColorMap.
class TGIFSubImage : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFPicture* owner);
    ~TGIFSubImage() override;
    std::string ClassName() const override { return "TGIFSubImage"; }

    // From another frame, a TPicture or any other picture (ImportGraphic).
    void Assign(const TPersistent* source) override;
    int RequiredVersion() const override;
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    void ClearFrame();
    bool IsEmpty() const;
    TGIFColorMap& ActiveColorMap();
    bool InterlaceFlag() const { return descriptor_.PackedFields & 0x40; }
    int IndexBits() const { return localColorMap_->IndexBits(); }
    int ColorResolution() const { return localColorMap_->IndexBits() - 1; }

    int Left() const { return descriptor_.Left; }
    int Top() const { return descriptor_.Top; }
    int Width() const { return descriptor_.Width; }
    int Height() const { return descriptor_.Height; }
    uint16_t BoundValue(int index) const;
    void SetBoundValue(int index, uint16_t value);
    void ChangeBounds(uint16_t left, uint16_t top, uint16_t width, uint16_t height);
    TRect FrameRect() const;
    // The frame's part on the logical screen, from its top left corner (all
    // of it without an owner): what it renders and draws.
    int VisibleWidth() const;
    int VisibleHeight() const;

    void AllocatePixels();
    void ReleasePixels();
    void RequirePixels();
    uint8_t* Pixels() { return pixels_.get(); }
    const uint8_t* Pixels() const { return pixels_.get(); }
    int PixelCount() const { return pixelCount_; }
    uint8_t* PixelRow(int y);
    uint8_t PixelAt(int x, int y);

    HPALETTE FramePalette();
    void SetFramePalette(HPALETTE palette);

    bool BitmapCreated() const { return frameBitmap_ != nullptr; }
    TBitmap* FrameBitmap() const { return frameBitmap_.get(); }
    void CreateFrameBitmap();
    void ReleaseFrameBitmap();
    HBITMAP MaskHandle() const { return maskHandle_; }
    // Takes ownership of the 1-bit mask made with the frame's rendering.
    void SetMaskHandle(HBITMAP mask);
    bool MaskPending() const { return maskPending_; }
    void SetMaskPending(bool pending) { maskPending_ = pending; }
    void ReleaseMask();
    void BuildPackedFields();

    // ---- rendering and drawing (added by the rendering code: GIFFrameRender.cpp, GIFFrameDraw.cpp)
    // The frame's bitmap, rendered once on first use (with the mask when it
    // is pending) from its part on the logical screen, and again when that
    // part has changed; none for an empty frame, a frame wholly off the
    // screen or when a progress handler aborts.
    // Takes no lock: it reads only the frame and sets the bitmap and mask
    // when done, so one lock per picture held around it is enough where two
    // threads might render the same frame (not Painters(), which Draw holds
    // while it waits for a painter's first frame).
    TBitmap* EnsureBitmap();
    // Renders again when the mask of a transparent frame is pending or the
    // bitmap no longer fits the screen; then whether the frame has a mask.
    bool MaskAvailable();
    // Draws the frame for a picture that fills `rect`: placed and scaled as
    // on the logical screen, or tiled at its own size from rect's corner.
    void PaintTo(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile);
    // The part of `rect` the frame's visible part covers when the logical
    // screen is stretched onto it.
    TRect ScaledBounds(const TRect& rect) const;
    void PaintStretched(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile);
    // ---- end of the rendering and drawing block

    // ---- import and optimisation (GIFImport.cpp, GIFFrameCropMerge.cpp)
    // Any other picture becomes the frame: its pixels as indexes into a local
    // colour map of its own (true colour reduced first with the picture's
    // reduction settings), its transparency as a transparent colour.
    void ImportGraphic(const TGraphic& source);
    // Crops the border of transparent pixels; a frame of nothing else is
    // emptied.
    void TrimTransparentBorder();
    // Makes transparent the pixels that repeat what `previous` (which may be
    // none) leaves on the screen.
    void MergeWithPrevious(TGIFSubImage* previous);
    // ---- end of the import and optimisation block

    TGIFImageDescriptor& Descriptor() { return descriptor_; }
    const TGIFImageDescriptor& Descriptor() const { return descriptor_; }
    TGIFLocalColorMap& LocalColorMap() { return *localColorMap_; }
    const TGIFLocalColorMap& LocalColorMap() const { return *localColorMap_; }
    TGIFExtensionList& ExtensionList() { return *extensionList_; }
    const TGIFExtensionList& ExtensionList() const { return *extensionList_; }
    bool IsTransparent() const { return isTransparent_; }
    void SetIsTransparent(bool value) { isTransparent_ = value; }
    TGIFGraphicControlExtension* ControlExtension() const { return controlExtension_; }
    void SetControlExtension(TGIFGraphicControlExtension* extension) { controlExtension_ = extension; }

protected:
    // A TBitmap gets a copy of the rendered frame (GIFImport.cpp).
    void AssignTo(TPersistent* dest) const override;

private:
    void ReadDescriptor(TStream& stream);
    void FitLogicalScreen();
    void AllocatePixelBuffer(bool zeroFill);

    std::unique_ptr<TBitmap> frameBitmap_;
    HBITMAP maskHandle_ = nullptr;
    bool maskPending_ = true;
    HPALETTE framePalette_ = nullptr;
    std::unique_ptr<uint8_t[]> pixels_;
    int pixelCount_ = 0;
    std::unique_ptr<TGIFLocalColorMap> localColorMap_;
    TGIFImageDescriptor descriptor_;
    std::unique_ptr<TGIFExtensionList> extensionList_;
    bool isTransparent_ = false;
    TGIFGraphicControlExtension* controlExtension_ = nullptr;
};

// ---- added by the rendering code (GIFFrameDraw.cpp)
// Copies the source rectangle into the destination one, stretching as
// needed, except where the 1-bit bitmap selected into maskDC has a 1 bit.
BOOL TransparentStretchBlit(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY,
                            int srcW, int srcH, HDC maskDC, int maskX, int maskY);
// ---- end of the block

// The frames of one picture, in file order.
class TGIFFrameList : public TGIFList {
public:
    using TGIFList::TGIFList;
    std::string ClassName() const override { return "TGIFFrameList"; }
    void StoreItems(TStream& stream) override;
    // The owner must be the picture whose frames these are.
    void FetchItems(TStream& stream, TObject* owner) override;
    TGIFSubImage* ItemAt(int index) const;
};

// ---------------------------------------------------------------- the picture class

enum TGIFDrawOption : uint16_t {
    dfThreaded = 1 << 0,
    dfTransparent = 1 << 1,
    dfAnimate = 1 << 2,
    dfRepeat = 1 << 3,
    dfRepeatForever = 1 << 4,
    dfCheckCanvas = 1 << 5,
    dfPaintInPlace = 1 << 6,
    dfClearEachLoop = 1 << 7,
    dfTile = 1 << 8,
    dfCubePalette = 1 << 9,
    dfCubePaletteOnLowColor = 1 << 10,
};
using TGIFDrawFlags = uint16_t;

enum class TReductionKind : uint8_t {
    rkNone, rkSystem20, rkHalftone256, rkGray4, rkMonochrome, rkGray256, rkCube216, rkOctree,
    rkOctreeKeepSystem, rkCustomPalette
};
enum class TDitherKind : uint8_t {
    dkNearest, dkFloydSteinberg, dkStucki, dkSierra, dkJarvisJudiceNinke, dkStevensonArce, dkBurkes
};

// What OptimizeFrames does, a set held in one byte.
enum TFrameOptimization : uint8_t {
    foCropBorders = 1 << 0,    // crop transparent borders; remove frames that become empty
    foMergeFrames = 1 << 1,    // make pixels that repeat the previous frame transparent
    foTidyUp = 1 << 2,         // drop what carries nothing for display
    foSortColorMaps = 1 << 3,  // sort the colour maps by use
    foReducePalette = 1 << 4,  // accepted; reduces nothing
};
using TFrameOptimizations = uint8_t;

// Whether `value` occurs among the first `count` bytes.
bool ContainsIndex(const uint8_t* bytes, int count, uint8_t value);

// The settings every new picture starts with.
struct TGIFPictureSettings {
    TGIFDrawFlags DrawFlags = 0x060F;
    TReductionKind ReductionKind = TReductionKind::rkCube216;
    int ReductionColorBits = 8;
    TDitherKind DitherKind = TDitherKind::dkNearest;
    TGIFCompressionKind CompressionKind = TGIFCompressionKind::gckLZW;
    TThreadPriority PainterPriority = TThreadPriority::tpNormal;
    int AnimationPercent = 100;
};
inline const TGIFPictureSettings GIFDefaultSettings{};

// Unit-level settings that the program never changes.
inline constexpr bool DecodeWhileLoading = false;
inline constexpr bool OptimizeOnWriteData = false;
inline constexpr int FrameDelayUnitMs = 12;
inline constexpr int DefaultFrameDelay = 10;
inline constexpr int MinimumFrameDelay = 3;
inline constexpr int MaximumFrameDelay = 1000;

// Set by the unit's start-up.
bool LowColorDisplay();
WORD GIFClipboardFormat();

class TGIFPicture : public TGraphic {
    DECLARE_GRAPHIC_CLASS(TGIFPicture)
public:
    TGIFPicture();
    ~TGIFPicture() override;
    TGIFPicture(const TGIFPicture&) = delete;
    TGIFPicture& operator=(const TGIFPicture&) = delete;

    void Assign(const TPersistent* source) override;
    // Defined with the animation painter.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // The first frame's bitmap reduced, when the picture is drawn as that
    // one frame, opaque and covering the logical screen; none otherwise.
    std::unique_ptr<TGraphic> ReducedCopy(int width, int height) override;
    bool Equals(const TGraphic* graphic) const override { return graphic == this; }
    bool GetEmpty() const override { return frames_->ItemCount() == 0; }
    int GetHeight() const override { return header_->ScreenDescriptor().ScreenHeight; }
    HPALETTE GetPalette() const override;
    int GetWidth() const override { return header_->ScreenDescriptor().ScreenWidth; }
    void SetHeight(int height) override;
    void SetPalette(HPALETTE palette) override;
    void SetWidth(int width) override;
    void WriteData(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(WORD format, HGLOBAL data, HPALETTE palette) override;
    void SaveToClipboardFormat(WORD& format, HGLOBAL& data, HPALETTE& palette) override;
    virtual void ReportWarning(TObject* sender, int severity, const std::string& message);

    void ResetImage();
    int ImageVersion() const;
    int ImageColorResolution() const;
    int ImageBitsPerPixel() const;
    TColor BackgroundColor() { return header_->BackgroundColor(); }
    bool UsesCubePalette() const;
    int AddFrame(TPersistent* source);
    // The picture of logical-screen size with the first frame painted in;
    // none for an empty picture.
    TBitmap* ComposedBitmap();
    // The buffer the draw painter paints into, blank when new.
    TBitmap* NeedBuffer();
    // Frees the buffer bitmap that animations are painted into.
    void ReleaseBuffer();
    // Rewrites the frames to store less while showing the same animation
    // (GIFOptimizer.cpp). The dither kind and bits are not used.
    void OptimizeFrames(TFrameOptimizations options, TReductionKind reduction, TDitherKind dither, int bits);

    TGIFFrameList& Frames() { return *frames_; }
    const TGIFFrameList& Frames() const { return *frames_; }
    TGIFHeader& Header() { return *header_; }
    const TGIFHeader& Header() const { return *header_; }
    TGIFSubImage* Frame(int index) const { return frames_->ItemAt(index); }
    TBitmap* BufferBitmap() const { return bufferBitmap_.get(); }
    TThreadList<TGIFPainter*>& Painters() { return painters_; }
    TGIFPainter* DrawPainter() const { return drawPainter_; }
    void SetDrawPainter(TGIFPainter* painter) { drawPainter_ = painter; }
    bool InDraw() const { return inDraw_; }
    void SetInDraw(bool value) { inDraw_ = value; }

    TGIFDrawFlags DrawFlags() const { return drawFlags_; }
    void SetDrawFlags(TGIFDrawFlags flags) { drawFlags_ = flags; }
    TReductionKind ReductionKind() const { return reductionKind_; }
    void SetReductionKind(TReductionKind kind) { reductionKind_ = kind; }
    int ReductionColorBits() const { return reductionColorBits_; }
    void SetReductionColorBits(int bits) { reductionColorBits_ = bits; }
    TDitherKind DitherKind() const { return ditherKind_; }
    void SetDitherKind(TDitherKind kind) { ditherKind_ = kind; }
    TGIFCompressionKind CompressionKind() const { return compressionKind_; }
    void SetCompressionKind(TGIFCompressionKind kind) { compressionKind_ = kind; }
    TThreadPriority PainterPriority() const { return painterPriority_; }
    void SetPainterPriority(TThreadPriority priority) { painterPriority_ = priority; }
    int AnimationPercent() const { return animationPercent_; }
    void SetAnimationPercent(int percent) { animationPercent_ = percent; }
    TColor PaintBackground() const { return paintBackground_; }
    void SetPaintBackground(TColor color) { paintBackground_ = color; }

    // Bytes of frame pixels this picture holds; all its frames together stay
    // within the platform's bitmap ceiling.
    int64_t PixelBytes() const { return pixelBytes_; }
    void ReservePixelBytes(int64_t bytes);
    void ReturnPixelBytes(int64_t bytes) { pixelBytes_ -= bytes; }

    // ---- Draw and the painters: defined with the animation painter.
    // Creates and registers a painter; none when it does not start.
    TGIFPainter* StartPainter(TGIFPainter** slot, TCanvas& canvas, TGIFDrawFlags flags, const TRect& rect);
    // False when a quit request ended the wait (the buffer is then kept).
    bool StopDrawPainter();
    void StopAllPainters();
    void KillThreadedPainters();

    TGIFWarning OnGIFWarning;
    TNotifyEvent OnPaintStarting, OnFramePainting, OnFramePainted, OnLoopRestart, OnPaintFinished;

protected:
    // A TBitmap gets a copy of the composed bitmap.
    void AssignTo(TPersistent* dest) const override;

private:
    std::unique_ptr<TBitmap> NewBuffer();
    void AssignPicture(const TGIFPicture& source);
    void AssignGraphic(const TPersistent* source);
    void LoadFromGlobalMemory(HGLOBAL data);

    bool inDraw_ = false;
    mutable bool inGetPalette_ = false;
    std::unique_ptr<TGIFFrameList> frames_;
    std::unique_ptr<TGIFHeader> header_;
    mutable HPALETTE imagePalette_ = nullptr;
    TThreadList<TGIFPainter*> painters_;
    TGIFDrawFlags drawFlags_;
    TReductionKind reductionKind_;
    int reductionColorBits_;
    TDitherKind ditherKind_;
    TGIFCompressionKind compressionKind_;
    std::unique_ptr<TBitmap> bufferBitmap_;
    TGIFPainter* drawPainter_ = nullptr;
    TThreadPriority painterPriority_;
    int animationPercent_;
    TColor paintBackground_ = clNone;
    int64_t pixelBytes_ = 0;
};

// ---------------------------------------------------------------- unit start-up and shutdown

// Registers "GIF" ("GIF Image") with the platform's picture registry and the
// clipboard format, and tests the display depth.
void RegisterGIFGraphic();
// Frees the extension registries and removes the picture class.
void UnregisterGIFGraphic();
void InitializeGIFPictureUnit();
void FinalizeGIFPictureUnit();
