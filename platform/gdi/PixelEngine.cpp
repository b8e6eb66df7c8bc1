/*
 * Draws rectangles of pixels into a context's bitmap by combining pattern, source and destination
 * values bitwise. Blit makes negative extents positive, clips to the drawable area and then takes
 * one of three routes: whole rows by memcpy, CopyRows through a RowCopier, or a per-pixel loop for
 * the rest. BrushPattern and SourceConverter bring brush and source colours into the destination's
 * own layout, so that ApplyRop can work on raw values. All routes find their source pixels through
 * SourceStep and so agree on which ones they read.
 */
#include "PixelEngine.h"

#include "RowCopies.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gdi {

// Masking with 7 repeats the hatch every eight pixels, for negative coordinates too. The point
// (10, 2) lies on a forward diagonal because 10 - 2 = 8 and 8 & 7 = 0. Styles without a case of
// their own get both diagonals.
bool HatchBit(int hatch, int x, int y) {
    switch (hatch) {
        case HS_HORIZONTAL: return (y & 7) == 0;
        case HS_VERTICAL: return (x & 7) == 0;
        case HS_FDIAGONAL: return ((x - y) & 7) == 0;
        case HS_BDIAGONAL: return ((x + y) & 7) == 0;
        case HS_CROSS: return (y & 7) == 0 || (x & 7) == 0;
        default: return ((x - y) & 7) == 0 || ((x + y) & 7) == 0;
    }
}

bool Pattern::At(int x, int y, uint32_t& value) const {
    switch (kind) {
        case Kind::none: return false;
        case Kind::solid: value = fore; return true;
        case Kind::hatched:
            if (HatchBit(hatch, x, y)) {
                value = fore;
                return true;
            }
            // The value is set even when the gap is transparent; callers must go by the return
            // value.
            value = back;
            return opaque;
    }
    return false;
}

// The encoder must belong to the surface being drawn on, since the stored values are in its
// layout. A missing or null brush leaves the kind at none, which Blit takes as nothing to paint.
Pattern BrushPattern(const DeviceContext& dc, const std::shared_ptr<GdiObject>& brush, ColorEncoder& encoder) {
    Pattern pattern;
    if (!brush || brush->type != OBJ_BRUSH) return pattern;
    const LOGBRUSH& logBrush = static_cast<const BrushObject&>(*brush).brush;
    if (logBrush.lbStyle == BS_NULL) return pattern;
    pattern.fore = encoder.Encode(ResolveColor(dc, logBrush.lbColor));
    if (logBrush.lbStyle == BS_HATCHED) {
        pattern.kind = Pattern::Kind::hatched;
        pattern.hatch = static_cast<int>(logBrush.lbHatch);
        pattern.back = encoder.Encode(ResolveColor(dc, dc.state.bkColor));
        pattern.opaque = dc.state.bkMode == OPAQUE;
    } else {
        pattern.kind = Pattern::Kind::solid;
    }
    return pattern;
}

namespace {

// Bits 16 to 23 hold the truth table of the operation: SRCCOPY, 0x00CC0020, gives 0xCC.
uint32_t RopIndex(DWORD rop) { return (rop >> 16) & 0xFF; }

// A ternary raster operation on pattern, source and destination bits: bit i
// of the operation's index byte is the result for P = i & 4, S = i & 2, D = i & 1.
uint32_t ApplyRop(uint32_t index, uint32_t p, uint32_t s, uint32_t d) {
    switch (index) {
        case 0xCC: return s;
        case 0x88: return s & d;
        case 0xEE: return s | d;
        case 0x66: return s ^ d;
        case 0x33: return ~s;
        case 0xAA: return d;
        case 0xF0: return p;
        case 0x00: return 0;
        case 0xFF: return ~0u;
        default: break;
    }
    // Any other operation is the union of the input combinations whose index bit is set. For 0x5A
    // these are i = 1, 3, 4 and 6, the cases where P and D differ, so the result is P ^ D. All 32
    // bits are worked at once, and the inversions may set bits above the pixel's size, which the
    // caller masks off.
    uint32_t result = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        if (!((index >> i) & 1)) continue;
        result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return result;
}

bool SameColors(const Surface& a, const Surface& b) {
    if (a.colors.size() != b.colors.size()) return false;
    // All four bytes of each entry count, so tables differing just in the reserved byte are
    // treated as different and go through a conversion.
    return std::memcmp(a.colors.data(), b.colors.data(), a.colors.size() * sizeof(RGBQUAD)) == 0;
}

// Turns source pixel values into destination pixel values.
class SourceConverter {
public:
    // The order of the branches matters: equal layouts are settled first, then the two monochrome
    // rules, and only then ordinary colour matching. A direct-colour source that meets none of
    // them is encoded pixel by pixel.
    SourceConverter(const DeviceContext& dest, const Surface& target, const Surface& source, COLORREF sourceBk)
        : target_(target), source_(source), encoder_(target), sourceBk_(sourceBk & 0xFFFFFF) {
        bool bothOneBit = source.bits == 1 && target.bits == 1;
        // Two one-bit surfaces of the same format copy their bits as they are, whatever their
        // colour tables say.
        if (source.format == target.format && (!source.Indexed() || bothOneBit || SameColors(source, target))) {
            identity_ = true;
        } else if (source.monochrome && target.bits != 1) {
            // A 0 bit takes the destination's text colour and a 1 bit its background colour, hence
            // the order of the two entries.
            table_ = {encoder_.Encode(ResolveColor(dest, dest.state.textColor)),
                      encoder_.Encode(ResolveColor(dest, dest.state.bkColor))};
        } else if (target.monochrome && source.bits != 1) {
            toMonochrome_ = true;
        } else if (source.Indexed()) {
            table_.resize(source.colors.size());
            for (size_t i = 0; i < table_.size(); ++i)
                table_[i] = encoder_.Encode(ValueToColor(source, static_cast<uint32_t>(i)));
        }
    }

    bool Identity() const { return identity_; }

    uint32_t operator()(uint32_t value) {
        if (identity_) return value;
        if (!table_.empty()) return table_[value & ValueMask(source_.bits)];
        COLORREF color = ValueToColor(source_, value);
        // The high byte of sourceBk_ was cleared in the constructor, so this compares plain RGB
        // values.
        if (toMonochrome_) return color == sourceBk_ ? 1u : 0u;
        return encoder_.Encode(color);
    }

private:
    // Both surfaces are held by reference and must outlive the converter.
    const Surface& target_;
    const Surface& source_;
    ColorEncoder encoder_;
    COLORREF sourceBk_;
    bool identity_ = false;
    bool toMonochrome_ = false;
    std::vector<uint32_t> table_;
};

// Source offset of destination step i out of `count`, nearest neighbour by
// pixel centres.
int SourceStep(int i, int count, int sourceCount, bool mirror) {
    // Takes the source pixel under the centre of the destination pixel. Shrinking 4 to 2 picks 1
    // and 3; stretching 2 to 4 picks 0, 0, 1, 1. The product is formed in 64 bits because it can
    // exceed an int, and count must not be zero.
    int j = count == sourceCount ? i : static_cast<int>((2LL * i + 1) * sourceCount / (2LL * count));
    return mirror ? sourceCount - 1 - j : j;
}

// A source copy between common layouts, row by row through a column table.
void CopyRows(Surface& target, const BlitRequest& r, int left, int top, int bottom, const std::vector<int>& columns,
              bool mirrorY, SourceConverter& convert) {
    // The destination columns whose source column lies inside the source:
    // one run, since the columns only ever step one way.
    std::vector<int32_t> from;
    from.reserve(columns.size());
    int first = left;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int sourceX = r.sourceX + columns[i];
        if (sourceX < 0 || sourceX >= r.source->width) {
            // Moves the start past columns rejected on the left; those rejected after the run
            // leave it alone. With left 10 and source columns -2, -1, 0, 1 the run starts at 12.
            if (from.empty()) first = left + static_cast<int>(i) + 1;
            continue;
        }
        from.push_back(sourceX);
    }
    if (from.empty()) return;
    const RowCopier copier(*r.source, target, convert.Identity(), [&](uint32_t value) { return convert(value); });
    for (int y = top; y < bottom; ++y) {
        const int sourceY = r.sourceY + SourceStep(y - r.y, r.height, r.sourceHeight, mirrorY);
        if (sourceY < 0 || sourceY >= r.source->height) continue;
        copier.CopyRow(target.Row(y), first, r.source->Row(sourceY), from.data(), static_cast<int>(from.size()));
    }
}

}  // namespace

bool RopUsesSource(DWORD rop) {
    uint32_t index = RopIndex(rop);
    // Compares each index bit having S = 0 with its partner having S = 1; if all pairs agree, the
    // source has no effect. PATCOPY's 0xF0 gives 0, SRCCOPY's 0xCC gives 0x33.
    return (((index >> 2) ^ index) & 0x33) != 0;
}

bool RopUsesPattern(DWORD rop) {
    uint32_t index = RopIndex(rop);
    // The same test for P, whose partner bits lie four apart.
    return (((index >> 4) ^ index) & 0x0F) != 0;
}

// Returns false only if an operation needs a source and none is given; an empty or fully clipped
// area counts as success.
bool Blit(DeviceContext& dest, const BlitRequest& request) {
    Surface* target = dest.Target();
    if (target == nullptr) return true;
    BlitRequest r = request;
    bool mirrorX = false, mirrorY = false;
    // A negative extent runs from its origin pixel backwards: x, x - 1, ...
    if (r.width < 0) { r.x += r.width + 1; r.width = -r.width; mirrorX = !mirrorX; }
    // For y = 10 and height = -3 this gives y = 8 and height = 3, covering rows 8 to 10. The flags
    // are toggled, so mirroring both source and destination cancels out.
    if (r.height < 0) { r.y += r.height + 1; r.height = -r.height; mirrorY = !mirrorY; }
    if (r.sourceWidth < 0) { r.sourceX += r.sourceWidth + 1; r.sourceWidth = -r.sourceWidth; mirrorX = !mirrorX; }
    if (r.sourceHeight < 0) { r.sourceY += r.sourceHeight + 1; r.sourceHeight = -r.sourceHeight; mirrorY = !mirrorY; }
    bool needSource = RopUsesSource(r.foreRop) || (r.mask != nullptr && RopUsesSource(r.backRop));
    if (!needSource) {
        r.source = nullptr;
        // Equal extents make SourceStep run one to one, so a mask is read unstretched and unused
        // source sizes cannot end the call below.
        r.sourceWidth = r.width;
        r.sourceHeight = r.height;
    } else if (r.source == nullptr) {
        return false;
    }
    // This also keeps a zero extent from reaching the division in SourceStep.
    if (r.width == 0 || r.height == 0 || r.sourceWidth == 0 || r.sourceHeight == 0) return true;

    RECT area = dest.DrawableArea();
    // The far edges are added in 64 bits, as origin plus extent may overflow an int.
    int left = std::max<int>(r.x, area.left), right = static_cast<int>(std::min<int64_t>(int64_t(r.x) + r.width, area.right));
    int top = std::max<int>(r.y, area.top), bottom = static_cast<int>(std::min<int64_t>(int64_t(r.y) + r.height, area.bottom));
    if (left >= right || top >= bottom) return true;

    ColorEncoder encoder(*target);
    bool needPattern = RopUsesPattern(r.foreRop) || (r.mask != nullptr && RopUsesPattern(r.backRop));
    Pattern pattern;
    if (needPattern) {
        pattern = BrushPattern(dest, dest.state.brush, encoder);
        if (pattern.kind == Pattern::Kind::none) return true;  // a null brush paints nothing
    }
    std::optional<SourceConverter> convert;
    if (r.source != nullptr) convert.emplace(dest, *target, *r.source, r.sourceBkColor);

    const int bits = target->bits;
    const uint32_t valueMask = ValueMask(bits);
    const uint32_t foreIndex = RopIndex(r.foreRop), backIndex = RopIndex(r.backRop);
    // A row can be one memcpy only if values need no conversion, columns run one to one and pixels
    // fill whole bytes. Vertical stretching and mirroring are still allowed, since they just
    // change which source row is taken.
    bool plainCopy = r.source != nullptr && r.mask == nullptr && foreIndex == 0xCC && convert->Identity() &&
                     r.width == r.sourceWidth && !mirrorX && bits >= 8;

    std::vector<int> columns(static_cast<size_t>(right - left));
    for (int x = left; x < right; ++x) columns[x - left] = SourceStep(x - r.x, r.width, r.sourceWidth, mirrorX);
    if (!plainCopy && r.source != nullptr && r.mask == nullptr && foreIndex == 0xCC &&
        RowCopier::Handles(*r.source, *target)) {
        CopyRows(*target, r, left, top, bottom, columns, mirrorY, *convert);
        return true;
    }

    for (int y = top; y < bottom; ++y) {
        int j = SourceStep(y - r.y, r.height, r.sourceHeight, mirrorY);
        int sourceY = r.sourceY + j;
        const uint8_t* sourceRow = nullptr;
        if (r.source != nullptr) {
            // Destination rows that fall outside the source keep their pixels.
            if (sourceY < 0 || sourceY >= r.source->height) continue;
            sourceRow = r.source->Row(sourceY);
        }
        const uint8_t* maskRow = nullptr;
        if (r.mask != nullptr) {
            int maskY = r.maskY + j;
            // Outside the mask maskRow stays null and every bit reads as 0, so backRop applies.
            if (maskY >= 0 && maskY < r.mask->height) maskRow = r.mask->Row(maskY);
        }
        uint8_t* row = target->Row(y);
        if (plainCopy) {
            int from = r.sourceX + columns[0], to = r.sourceX + columns.back() + 1;
            // Clips the run to the source. With from = -2, to = 3 and a source 10 wide, skip is 2
            // and end is 5: three pixels are copied, starting at source column 0.
            int skip = std::max(0, -from), end = std::min(to, r.source->width) - from;
            if (end > skip) {
                int bytes = bits / 8;
                std::memcpy(row + int64_t(left + skip) * bytes, sourceRow + int64_t(from + skip) * bytes,
                            static_cast<size_t>(end - skip) * bytes);
            }
            continue;
        }
        for (int x = left; x < right; ++x) {
            int i = columns[x - left];
            uint32_t s = 0;
            if (sourceRow != nullptr) {
                int sourceX = r.sourceX + i;
                if (sourceX < 0 || sourceX >= r.source->width) continue;
                s = (*convert)(ReadPixel(sourceRow, sourceX, r.source->bits));
            }
            uint32_t index = foreIndex;
            if (r.mask != nullptr) {
                int maskX = r.maskX + i;
                bool bit = maskRow != nullptr && maskX >= 0 && maskX < r.mask->width && ReadPixel(maskRow, maskX, 1);
                index = bit ? foreIndex : backIndex;
            }
            uint32_t p = 0;
            // Gaps of a transparent hatch leave the destination untouched, whatever the operation.
            if (needPattern && !pattern.At(x, y, p)) continue;
            uint32_t d = ReadPixel(row, x, bits);
            WritePixel(row, x, bits, ApplyRop(index, p, s, d) & valueMask);
        }
    }
    return true;
}

}  // namespace gdi
