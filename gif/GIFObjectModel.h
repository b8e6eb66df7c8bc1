#pragma once
// The GIF object tree's base: items and owned lists, the colour maps, the
// header with the logical screen and the trailer, and the unit's shared
// routines.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Classes.h"
#include "GIFException.h"
#include "Graphics.h"
#include "Windows.h"

class TGIFPicture;
class TGIFSubImage;
class TGIFHeader;
class TGIFExtension;
class TGIFGraphicControlExtension;
class TGIFPainter;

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
// The same lines appended to `lines`, each followed by a zero byte.
void ReadSubBlockLines(TStream& stream, std::string& lines);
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
    // Frees every item, in order.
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
    // The global map's destructor ends with this (no virtual call from the
    // base destructor).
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
    // Goes only with its frame, which releases the palette made from it.
    ~TGIFLocalColorMap() override = default;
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
