/*
 * Makes pixel surfaces and translates between RGB colours and the raw values that pixels hold.
 * Both creation functions share one size check and one builder, and differ in how a bad size
 * reaches the caller: by exception, or by last-error code and null. ValueToColor turns a stored
 * value into a colour and ColorEncoder goes the other way. At 1, 4 and 8 bits both depend on the
 * surface's colour table, the encoder through a nearest-colour search whose results it caches.
 */
#include <algorithm>
#include <cstring>

#include "GdiObjects.h"
#include "PixelCodec.h"

namespace gdi {

// 15 and 16 name two layouts of the same 16-bit storage. An unlisted count gives pfCustom, which
// BitsPerPixelOf reports as 0 bits and CheckSize then rejects.
TPixelFormat FormatOfBits(int bits) {
    switch (bits) {
        case 1: return TPixelFormat::pf1bit;
        case 4: return TPixelFormat::pf4bit;
        case 8: return TPixelFormat::pf8bit;
        case 15: return TPixelFormat::pf15bit;
        case 16: return TPixelFormat::pf16bit;
        case 24: return TPixelFormat::pf24bit;
        case 32: return TPixelFormat::pf32bit;
        default: return TPixelFormat::pfCustom;
    }
}

namespace {

enum class SizeCheck { fits, invalid, tooLarge };

SizeCheck CheckSize(int width, int height, int bits) {
    // Zero bits is what BitsPerPixelOf returns for pfDevice and pfCustom, so a device format has
    // to be resolved to a storage format before it gets here. A zero width or height does not
    // count as invalid.
    if (width < 0 || height < 0 || bits == 0) return SizeCheck::invalid;
    return FitsBitmapCeiling(width, height, bits) ? SizeCheck::fits : SizeCheck::tooLarge;
}

std::shared_ptr<Surface> MakeSurface(int width, int height, TPixelFormat format) {
    auto surface = std::make_shared<Surface>();
    surface->width = width;
    surface->height = height;
    surface->format = format;
    surface->bits = format == TPixelFormat::pf15bit ? 16 : BitsPerPixelOf(format);
    surface->stride = AlignedRowSize(width, surface->bits);
    surface->pixels.resize(static_cast<size_t>(surface->stride * height));  // zeroed by its allocator
    if (surface->Indexed()) {
        // One entry for each possible pixel value (16 at 4 bits), black at first, so that a masked
        // value is a valid index even before the real colours are set.
        surface->colors.assign(size_t(1) << surface->bits, RGBQUAD{0, 0, 0, 0});
        surface->usedColors = surface->colors.size();
    }
    return surface;
}

}  // namespace

std::shared_ptr<Surface> NewSurface(int width, int height, TPixelFormat format) {
    switch (CheckSize(width, height, BitsPerPixelOf(format))) {
        case SizeCheck::invalid: throw EInvalidGraphic("Format de pixel incorrect");
        case SizeCheck::tooLarge: throw EOutOfMemory(platform_messages::OutOfMemory);
        case SizeCheck::fits: break;
    }
    return MakeSurface(width, height, format);
}

std::shared_ptr<Surface> TryNewSurface(int width, int height, TPixelFormat format) {
    switch (CheckSize(width, height, BitsPerPixelOf(format))) {
        // The last error tells the two null results apart: bad arguments here, a size over the
        // ceiling below.
        case SizeCheck::invalid: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
        case SizeCheck::tooLarge: SetLastError(ERROR_NOT_ENOUGH_MEMORY); return nullptr;
        case SizeCheck::fits: break;
    }
    return MakeSurface(width, height, format);
}

std::shared_ptr<Surface> CopySurface(const Surface& surface) { return std::make_shared<Surface>(surface); }

namespace {

// The first entry nearest to the colour; `colorOf` gives an entry's RGB.
template <class Entry, class ColorOf>
int NearestIndex(const Entry* entries, int count, COLORREF color, ColorOf colorOf) {
    int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    int best = 0;
    // The largest distance is 3 * 255 * 255 = 195075, so the first entry beats this start value.
    // The strict comparison below keeps the lower index on a tie, and a count of 0 yields index 0.
    int bestDistance = 1 << 30;
    for (int i = 0; i < count; ++i) {
        COLORREF entry = colorOf(entries[i]);
        int dr = GetRValue(entry) - r, dg = GetGValue(entry) - g, db = GetBValue(entry) - b;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return best;
}

}  // namespace

int NearestColorIndex(const RGBQUAD* table, int count, COLORREF color) {
    return NearestIndex(table, count, color, [](const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); });
}

int NearestEntryIndex(const PALETTEENTRY* entries, int count, COLORREF color) {
    return NearestIndex(entries, count, color,
                        [](const PALETTEENTRY& e) { return RGB(e.peRed, e.peGreen, e.peBlue); });
}

COLORREF ValueToColor(const Surface& surface, uint32_t value) {
    switch (surface.format) {
        case TPixelFormat::pf1bit:
        case TPixelFormat::pf4bit:
        case TPixelFormat::pf8bit: {
            // The mask drops bits above the pixel's width, which keeps the index inside the table.
            const RGBQUAD& quad = surface.colors[value & ValueMask(surface.bits)];
            return RGB(quad.rgbRed, quad.rgbGreen, quad.rgbBlue);
        }
        // Five- and six-bit samples widen to the full range by repeating
        // their top bits (white 5-5-5 is 255, 255, 255).
        case TPixelFormat::pf15bit: {
            uint32_t r = (value >> 10) & 31, g = (value >> 5) & 31, b = value & 31;
            return RGB(BYTE((r << 3) | (r >> 2)), BYTE((g << 3) | (g >> 2)), BYTE((b << 3) | (b >> 2)));
        }
        case TPixelFormat::pf16bit: {
            // Green has six bits here, so it shifts by two and repeats its top two: 32 becomes 128
            // | 2 = 130, while a five-bit 16 becomes 128 | 4 = 132.
            uint32_t r = (value >> 11) & 31, g = (value >> 5) & 63, b = value & 31;
            return RGB(BYTE((r << 3) | (r >> 2)), BYTE((g << 2) | (g >> 4)), BYTE((b << 3) | (b >> 2)));
        }
        default:  // B,G,R in memory: the value is 0x..RRGGBB
            return RGB(BYTE(value >> 16), BYTE(value >> 8), BYTE(value));
    }
}

uint32_t ColorEncoder::Encode(COLORREF color) {
    color &= 0x00FFFFFFu;
    BYTE r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    switch (surface_.format) {
        // Low bits are cut, not rounded. A colour that came from ValueToColor gets its old value
        // back: 132 >> 3 is 16 again.
        case TPixelFormat::pf15bit: return (uint32_t(r >> 3) << 10) | (uint32_t(g >> 3) << 5) | (b >> 3);
        case TPixelFormat::pf16bit: return (uint32_t(r >> 3) << 11) | (uint32_t(g >> 2) << 5) | (b >> 3);
        case TPixelFormat::pf24bit:
        case TPixelFormat::pf32bit: return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
        default: break;
    }
    if (!cache_) cache_ = std::make_unique<std::array<Slot, kCacheSize>>();
    // A colour has one possible slot, and a colliding colour simply overwrites it. The slot is
    // matched on the colour alone, so its result holds for the colour table as it was at the
    // search.
    Slot& slot = (*cache_)[(color ^ (color >> 12) ^ (color >> 20)) & (kCacheSize - 1)];
    if (slot.color != color) {
        slot.color = color;
        // Entries past usedColors are not candidates. The clamp searches at least entry 0 when
        // usedColors is 0 and stops a larger count at the table's end.
        slot.value = static_cast<uint32_t>(
            NearestColorIndex(surface_.colors.data(), static_cast<int>(std::clamp<size_t>(surface_.usedColors, 1, surface_.colors.size())), color));
    }
    return slot.value;
}

}  // namespace gdi
