// Source copies between the common layouts run through row loops; they must
// give what the engine's general path gives. SRCPAINT onto a black target
// (source OR nothing) takes the general path and is the same copy.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Graphics.h"

namespace {

// The palette is set before the size, so the pixels are made for a bitmap that already has its
// colours. A null palette keeps the ones the format comes with.
std::unique_ptr<TBitmap> NewBitmap(TPixelFormat format, int width, int height, HPALETTE palette = nullptr) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    if (palette != nullptr) bitmap->SetPalette(palette);
    bitmap->SetSize(width, height);
    return bitmap;
}

// 256 colours in an order of their own, unlike the halftone palette.
HPALETTE ShuffledPalette() {
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = 256;
    // Green falls by one per entry, so no colour occurs twice and an index can be told by its
    // colour. The products wrap at 256: entry 7 is 259 - 256 = 3, 248, 77.
    for (int i = 0; i < 256; ++i)
        palette.palPalEntry[i] = PALETTEENTRY{BYTE(i * 37), BYTE(255 - i), BYTE(i * 11), 0};
    return CreatePalette(&palette);
}

// A xorshift generator with a fixed seed, so each run copies the same bytes and a failure can be
// repeated. Its state cannot become zero, which would end the noise.
void FillWithNoise(TBitmap& bitmap) {
    uint32_t noise = 2463534242u;
    // The aligned size takes in the padding at the end of a row as well as the pixels.
    const int bytes = static_cast<int>(AlignedRowSize(bitmap.Width(), BitsPerPixelOf(bitmap.PixelFormat())));
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
        for (int i = 0; i < bytes; ++i) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            row[i] = static_cast<uint8_t>(noise);
        }
    }
}

struct Layouts {
    TPixelFormat source, target;
    bool ownPalette;  // an 8-bit target with colours of its own
};

// A negative width or height runs left or up from its starting point, which mirrors the picture.
struct Placement {
    const char* name;
    int x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight;
};

TEST(GdiRowCopy, CommonLayoutsCopyAsTheGeneralPathDoes) {
    using enum TPixelFormat;
    const Layouts layouts[] = {
        {pf8bit, pf8bit, false}, {pf8bit, pf8bit, true}, {pf8bit, pf24bit, false}, {pf8bit, pf32bit, false},
        {pf24bit, pf24bit, false}, {pf24bit, pf32bit, false}, {pf32bit, pf24bit, false}, {pf32bit, pf32bit, false},
    };
    // The sources are 45 x 31 and the targets 44 x 30. In the cut case x runs from -7 to 53 and y
    // from -5 to 35, past all four sides of the target. The partly outside case starts 10 columns
    // and 6 rows before the source.
    const Placement placements[] = {
        {"same size, moved", 3, 2, 30, 20, 1, 1, 30, 20},
        {"reduced", 0, 0, 17, 9, 0, 0, 45, 31},
        {"enlarged", 1, 1, 43, 29, 2, 3, 9, 7},
        {"mirrored both ways", 40, 28, -37, -25, 0, 0, 45, 31},
        {"source mirrored", 0, 0, 20, 20, 44, 30, -40, -30},
        {"cut by the target", -7, -5, 60, 40, 0, 0, 45, 31},
        {"source partly outside", 0, 0, 30, 20, -10, -6, 40, 30},
    };
    for (const Layouts& l : layouts) {
        // One source serves all placements, since the copies just read from it.
        auto source = NewBitmap(l.source, 45, 31);
        FillWithNoise(*source);
        for (const Placement& p : placements) {
            SCOPED_TRACE(std::to_string(int(l.source)) + " to " + std::to_string(int(l.target)) + ", " + p.name);
            // Both targets are new for each placement and get equal palettes, so the raster
            // operation is the one difference between them.
            auto copied = NewBitmap(l.target, 44, 30, l.ownPalette ? ShuffledPalette() : nullptr);
            auto painted = NewBitmap(l.target, 44, 30, l.ownPalette ? ShuffledPalette() : nullptr);
            HDC from = source->Canvas().Handle();
            ASSERT_TRUE(StretchBlt(copied->Canvas().Handle(), p.x, p.y, p.width, p.height, from, p.sourceX,
                                   p.sourceY, p.sourceWidth, p.sourceHeight, SRCCOPY));
            ASSERT_TRUE(StretchBlt(painted->Canvas().Handle(), p.x, p.y, p.width, p.height, from, p.sourceX,
                                   p.sourceY, p.sourceWidth, p.sourceHeight, SRCPAINT));
            // Whole rows are compared, so a pixel written outside the placement counts as a
            // difference too.
            const size_t bytes = static_cast<size_t>(AlignedRowSize(44, BitsPerPixelOf(l.target)));
            // Counting the differing rows gives one failure per placement instead of up to 30.
            int different = 0;
            for (int y = 0; y < 30; ++y)
                different += std::memcmp(copied->ScanLine(y), painted->ScanLine(y), bytes) != 0;
            EXPECT_EQ(different, 0);
        }
    }
}

}  // namespace
