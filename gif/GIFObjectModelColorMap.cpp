// Colour tables: the common operations, and the global and local kinds that
// know which frames' pixels use them.

#include <cstring>
#include <utility>

#include "GIFPicture.h"

// Keeps up to 256 RGB entries in a growable array, reads and writes them as GIF colour tables,
// converts them from and to Windows palettes, and sorts them by how often they are used. Edits
// such as adding or deleting a colour end in ColorMapChanged, through which the owning image or
// frame is given a null palette. Sorting runs in a fixed order: count the uses, rank the entries,
// rewrite the indexes, then move the colours. The global and local kinds supply the counting and
// rewriting, since they know which pixels index them.
static_assert(sizeof(TGIFColorTriple) == 3, "triples are read and written as 3 bytes each");

// ColorMapChanged reaches through the owner in both kinds, so the header or frame must still be
// alive when this runs.
void TGIFColorMap::ReleaseOnDestroy() {
    ClearColors();
    ColorMapChanged();
}

void TGIFColorMap::ClearColors() {
    triples_.reset();
    colorCount_ = 0;
    tripleCapacity_ = 0;
    sorted_ = false;
}

// Grows to 16 entries first, then to multiples of 32 up to 256: 17 gives (17 + 31) / 32 * 32 = 32,
// and 33 gives 64. The entries in use are copied over; colorCount_ is left to the caller.
void TGIFColorMap::EnsureCapacity(int count) {
    if (count < tripleCapacity_) return;
    int capacity = count <= 16 ? 16 : std::min(256, (count + 31) / 32 * 32);
    auto grown = std::make_unique<TGIFColorTriple[]>(capacity);
    if (triples_) std::copy_n(triples_.get(), std::min(colorCount_, capacity), grown.get());
    triples_ = std::move(grown);
    tripleCapacity_ = capacity;
}

void TGIFColorMap::SaveToStream(TStream& stream) const {
    if (colorCount_ == 0) return;
    stream.WriteBuffer(triples_.get(), int64_t(colorCount_) * 3);
    // The file header stores the table size as a power of two, and the loader reads that many
    // entries, so the rest is filled with black. With 5 colours and IndexBits() at 3, 8 - 5 = 3
    // triples, or 9 zero bytes, follow.
    const int padding = (1 << IndexBits()) - colorCount_;
    if (padding > 0) {
        const uint8_t zeros[3 * 256] = {};
        stream.WriteBuffer(zeros, int64_t(padding) * 3);
    }
}

void TGIFColorMap::LoadFromStream(TStream& stream, int count) {
    ClearColors();
    count = std::clamp(count, 0, 256);
    EnsureCapacity(count);
    ReadExact(stream, triples_.get(), int64_t(count) * 3);
    // Set only after the read, so that if ReadExact throws the map is left empty and not holding
    // unread entries.
    colorCount_ = count;
}

// TColor holds red in the low byte: 0x0080FF becomes Red 255, Green 128, Blue 0.
TGIFColorTriple TGIFColorMap::ColorToTriple(TColor color) {
    return TGIFColorTriple{uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16)};
}

TColor TGIFColorMap::TripleToColor(const TGIFColorTriple& triple) {
    return TColor(triple.Red | (triple.Green << 8) | (triple.Blue << 16));
}

// The direction matters for duplicates: a sorted map yields the first match, an unsorted one the
// last. Returns -1 when the colour is absent.
int TGIFColorMap::FindColor(TColor color) const {
    const TGIFColorTriple wanted = ColorToTriple(color);
    if (sorted_) {
        for (int i = 0; i < colorCount_; ++i)
            if (triples_[i] == wanted) return i;
    } else {
        for (int i = colorCount_ - 1; i >= 0; --i)
            if (triples_[i] == wanted) return i;
    }
    return -1;
}

int TGIFColorMap::AddColor(TColor color) {
    if (colorCount_ >= 256) RaiseGIFError(gif_messages::ColorTableOverflow);
    EnsureCapacity(colorCount_ + 1);
    triples_[colorCount_] = ColorToTriple(color);
    const int index = colorCount_++;
    sorted_ = false;
    ColorMapChanged();
    return index;
}

// Searching first means that a colour already present is found even in a full map, where AddColor
// would raise.
int TGIFColorMap::AddColorOnce(TColor color) {
    int index = FindColor(color);
    return index >= 0 ? index : AddColor(color);
}

// Entries after index move down one place, but pixels are not rewritten: after deleting entry 2, a
// pixel holding 3 shows what was entry 4.
void TGIFColorMap::DeleteColor(int index) {
    if (index < 0 || index >= colorCount_) RaiseGIFError(gif_messages::InvalidColorIndex);
    std::copy(triples_.get() + index + 1, triples_.get() + colorCount_, triples_.get() + index);
    --colorCount_;
    sorted_ = false;
    ColorMapChanged();
}

TColor TGIFColorMap::ColorAt(int index) {
    if (index < 0 || index >= colorCount_) {
        RelayWarning(GIFWarningSeverity, gif_messages::InvalidColorIndex);
        // An empty map has no entry 0 to fall back on, so the warning is followed by an error;
        // otherwise a bad index yields the first colour.
        if (colorCount_ == 0) RaiseGIFError(gif_messages::ColorTableEmpty);
        index = 0;
    }
    return TripleToColor(triples_[index]);
}

void TGIFColorMap::LoadFromPalette(HPALETTE palette) {
    ClearColors();
    PALETTEENTRY entries[256];
    const int count = palette ? int(std::min<UINT>(256, GetPaletteEntries(palette, 0, 256, entries))) : 0;
    if (count == 0) return;
    EnsureCapacity(count);
    for (int i = 0; i < count; ++i)
        triples_[i] = TGIFColorTriple{entries[i].peRed, entries[i].peGreen, entries[i].peBlue};
    colorCount_ = count;
    ColorMapChanged();
}

void TGIFColorMap::LoadFromQuads(const RGBQUAD* quads, int count) {
    ClearColors();
    count = std::clamp(count, 0, 256);
    if (count == 0) return;
    EnsureCapacity(count);
    for (int i = 0; i < count; ++i)
        triples_[i] = TGIFColorTriple{quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue};
    colorCount_ = count;
    ColorMapChanged();
}

void TGIFColorMap::LoadFromDIBColorTable(HDC dc) {
    ClearColors();
    RGBQUAD quads[256];
    UINT count = GetDIBColorTable(dc, 0, 256, quads);
    LoadFromQuads(quads, static_cast<int>(count));
    // LoadFromQuads returns early on a count of 0 without giving notice, so this call covers a DC
    // that yields no colour table.
    ColorMapChanged();
}

HPALETTE TGIFColorMap::CreateGDIPalette() const {
    if (colorCount_ == 0) return nullptr;
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = WORD(colorCount_);
    for (int i = 0; i < colorCount_; ++i)
        palette.palPalEntry[i] = PALETTEENTRY{triples_[i].Red, triples_[i].Green, triples_[i].Blue, PC_NOCOLLAPSE};
    return CreatePalette(&palette);
}

std::array<TGIFColorTriple, 256> TGIFColorMap::PaddedTriples() const {
    std::array<TGIFColorTriple, 256> table{};
    if (colorCount_ > 0) std::copy_n(triples_.get(), colorCount_, table.begin());
    return table;
}

void TGIFColorMap::Assign(const TPersistent* source) {
    if (auto map = dynamic_cast<const TGIFColorMap*>(source)) {
        // Without this, ClearColors would free the very entries about to be copied.
        if (map == this) return;
        ClearColors();
        tripleCapacity_ = map->tripleCapacity_;
        colorCount_ = map->colorCount_;
        sorted_ = map->sorted_;
        if (tripleCapacity_ > 0) {
            triples_ = std::make_unique<TGIFColorTriple[]>(tripleCapacity_);
            std::copy_n(map->triples_.get(), colorCount_, triples_.get());
        }
        ColorMapChanged();
        return;
    }
    TPersistent::Assign(source);
}

// Sorts by use count, largest first; ties keep the order this gives.
static void QuickSortUse(TGIFColorUsage* usage, int left, int right) {
    int i, j;
    do {
        i = left;
        j = right;
        // Held by value, because the swaps below may move the element it came from.
        const int64_t pivot = usage[(left + right) / 2].Count;
        do {
            while (usage[i].Count > pivot) ++i;
            while (usage[j].Count < pivot) --j;
            if (i <= j) {
                std::swap(usage[i], usage[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j) QuickSortUse(usage, left, j);
        left = i;
    } while (i < right);
}

// Ranks the entries and renumbers them by rank, then drops the unused tail. Use counts 5, 9, 0
// sort to old indexes 1, 0, 2, so the table sends 1 to 0 and 0 to 1; pixels and colours follow it,
// and the count falls to 2. Returns false only for maps of fewer than two colours.
bool TGIFColorMap::ReorderByUse() {
    if (colorCount_ <= 1) return false;
    sorted_ = true;
    TGIFColorUsageTable usage;
    CountColorUse(usage);
    QuickSortUse(usage.data(), 0, colorCount_ - 1);

    bool unchanged = true;
    for (int k = 0; k < colorCount_ && unchanged; ++k) unchanged = usage[k].Index == k;
    if (unchanged) return true;

    TGIFIndexTranslation table;
    // Starts as the identity, so that pixel values at or beyond colorCount_ pass through
    // unchanged.
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(i);
    for (int k = 0; k < colorCount_; ++k) table[usage[k].Index] = uint8_t(k);
    RemapPixels(table);

    std::vector<TGIFColorTriple> old(triples_.get(), triples_.get() + colorCount_);
    for (int j = 0; j < colorCount_; ++j) triples_[table[j]] = old[j];
    // Unused entries sort last, so the first count of 0 marks the new length.
    for (int k = 0; k < colorCount_; ++k)
        if (usage[k].Count == 0) {
            colorCount_ = k;
            break;
        }
    ColorMapChanged();
    return true;
}

// ---------------------------------------------------------------- the kinds

// Counts every pixel of `frame` into `usage`; pixels are bytes, so any value
// has its slot.
static void CountFramePixels(const TGIFSubImage& frame, TGIFColorUsageTable& usage) {
    const uint8_t* pixel = frame.Pixels();
    if (!pixel) return;
    for (int i = 0; i < frame.PixelCount(); ++i) ++usage[pixel[i]].Count;
}

static void StartUsage(TGIFColorUsageTable& usage) {
    for (int i = 0; i < 256; ++i) usage[i] = TGIFColorUsage{0, i};
}

static void RemapFrame(TGIFSubImage& frame, const TGIFIndexTranslation& table) {
    uint8_t* pixel = frame.Pixels();
    if (pixel)
        for (int i = 0; i < frame.PixelCount(); ++i) pixel[i] = table[pixel[i]];
    // Written as it is, not through the checking setter: an index beyond the
    // map stays beyond it rather than become colour 0.
    if (frame.IsTransparent() && frame.ControlExtension()) {
        uint8_t& index = frame.ControlExtension()->ControlBlock()[4];
        index = table[index];
    }
}

void TGIFGlobalColorMap::RelayWarning(int severity, const std::string& message) {
    if (TGIFPicture* image = ownerHeader_->OwnerImage()) image->ReportWarning(this, severity, message);
}

// The background colour and the plain-text colours index the global map
// too: sorting must keep them and move them with their colours.
template <class Visit>
static void ForEachGlobalIndexOutsidePixels(TGIFHeader& header, TGIFPicture& image, Visit visit) {
    // The visitor gets a reference, so that the same walk serves both counting and rewriting; the
    // two must cover the same indexes.
    visit(header.ScreenDescriptor().BackgroundIndex);
    for (int i = 0; i < image.Frames().ItemCount(); ++i) {
        TGIFExtensionList& extensions = image.Frame(i)->ExtensionList();
        for (int k = 0; k < extensions.ItemCount(); ++k)
            if (auto text = dynamic_cast<TGIFTextExtension*>(extensions.ItemAt(k))) {
                visit(text->TextBlock()[11]);  // foreground
                visit(text->TextBlock()[12]);  // background
            }
    }
}

void TGIFGlobalColorMap::CountColorUse(TGIFColorUsageTable& usage) const {
    StartUsage(usage);
    TGIFPicture* image = ownerHeader_->OwnerImage();
    if (!image) return;
    for (int i = 0; i < image->Frames().ItemCount(); ++i) {
        TGIFSubImage* frame = image->Frame(i);
        // Frames that draw with another map index that one instead; counting them here would rank
        // the wrong colours.
        if (&frame->ActiveColorMap() == this) CountFramePixels(*frame, usage);
    }
    // Counting these keeps the background and text colours above 0, so the trim after sorting
    // cannot drop them.
    ForEachGlobalIndexOutsidePixels(*ownerHeader_, *image, [&](uint8_t& index) { ++usage[index].Count; });
}

void TGIFGlobalColorMap::RemapPixels(const TGIFIndexTranslation& table) {
    TGIFPicture* image = ownerHeader_->OwnerImage();
    if (!image) return;
    for (int i = 0; i < image->Frames().ItemCount(); ++i) {
        TGIFSubImage* frame = image->Frame(i);
        if (&frame->ActiveColorMap() == this) RemapFrame(*frame, table);
    }
    ForEachGlobalIndexOutsidePixels(*ownerHeader_, *image, [&](uint8_t& index) { index = table[index]; });
}

bool TGIFGlobalColorMap::SortByUse() {
    TGIFPicture* image = ownerHeader_->OwnerImage();
    // With no frames, only the background index would be counted, and the other colours could be
    // cut as unused.
    if (!image || image->Frames().ItemCount() == 0) return false;
    return ReorderByUse();
}

void TGIFGlobalColorMap::ColorMapChanged() {
    if (TGIFPicture* image = ownerHeader_->OwnerImage()) image->SetPalette(nullptr);
}

void TGIFLocalColorMap::RelayWarning(int severity, const std::string& message) {
    if (TGIFPicture* image = ownerFrame_->OwnerImage()) image->ReportWarning(this, severity, message);
}

void TGIFLocalColorMap::CountColorUse(TGIFColorUsageTable& usage) const {
    StartUsage(usage);
    CountFramePixels(*ownerFrame_, usage);
}

// A local map serves one frame, so only that frame's pixels and transparent index change.
void TGIFLocalColorMap::RemapPixels(const TGIFIndexTranslation& table) { RemapFrame(*ownerFrame_, table); }

bool TGIFLocalColorMap::SortByUse() { return ReorderByUse(); }

void TGIFLocalColorMap::ColorMapChanged() { ownerFrame_->SetFramePalette(nullptr); }
