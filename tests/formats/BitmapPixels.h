#pragma once
// One pixel of a decoded bitmap as red, green, blue and alpha, whatever its
// pixel format: indexed formats are looked up in the bitmap's palette.
// Shared by the readers' pixel comparisons with peer decoders.

#include <gtest/gtest.h>

#include "Graphics.h"

struct Pixel {
    int R, G, B, A;
};

inline Pixel BitmapPixel(TBitmap& bitmap, int x, int y) {
    const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
    auto fromPalette = [&](unsigned index) {
        PALETTEENTRY entry{};
        EXPECT_EQ(GetPaletteEntries(bitmap.Palette(), index, 1, &entry), 1u) << "index " << index;
        return Pixel{entry.peRed, entry.peGreen, entry.peBlue, 255};
    };
    switch (bitmap.PixelFormat()) {
        case TPixelFormat::pf1bit: return fromPalette((row[x / 8] >> (7 - x % 8)) & 1);
        case TPixelFormat::pf4bit: return fromPalette((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
        case TPixelFormat::pf8bit: return fromPalette(row[x]);
        case TPixelFormat::pf24bit: return Pixel{row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
        case TPixelFormat::pf32bit: return Pixel{row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};
        default: ADD_FAILURE() << "unexpected pixel format"; return Pixel{};
    }
}
