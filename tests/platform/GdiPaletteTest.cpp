// Logical palettes, the stock and halftone palettes, and palette selection.

#include <gtest/gtest.h>

#include <vector>

#include "Graphics.h"

namespace {

// The entry count comes from the vector, while the copy stops at 256 entries so that it stays
// inside the table. Entries that are not given remain zero.
LOGPALETTE Logical(std::vector<PALETTEENTRY> entries, WORD version = 0x300) {
    LOGPALETTE log{};
    log.palVersion = version;
    log.palNumEntries = static_cast<WORD>(entries.size());
    for (size_t i = 0; i < entries.size() && i < 256; ++i) log.palPalEntry[i] = entries[i];
    return log;
}

// Drops the flags, so comparisons look at the colour alone.
COLORREF ColorOf(const PALETTEENTRY& e) { return RGB(e.peRed, e.peGreen, e.peBlue); }

TEST(GdiPalette, CreatePaletteChecksVersionAndCount) {
    // A palette needs version 0x300 and 1 to 256 entries. Each refusal below breaks one of these
    // rules or passes no description at all.
    LOGPALETTE wrongVersion = Logical({{1, 2, 3, 0}}, 0x200);
    EXPECT_EQ(CreatePalette(&wrongVersion), nullptr);
    LOGPALETTE none = Logical({});
    EXPECT_EQ(CreatePalette(&none), nullptr);
    LOGPALETTE tooMany = Logical(std::vector<PALETTEENTRY>(256));
    // Just the count is raised; the table still holds 256 entries, so a creation that trusted the
    // count would read past it.
    tooMany.palNumEntries = 257;
    EXPECT_EQ(CreatePalette(&tooMany), nullptr);
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
    LOGPALETTE full = Logical(std::vector<PALETTEENTRY>(256, PALETTEENTRY{7, 8, 9, PC_NOCOLLAPSE}));
    HPALETTE palette = CreatePalette(&full);
    ASSERT_NE(palette, nullptr);
    WORD count = 0;
    // For a palette GetObject fills in a WORD with the number of entries, not a structure.
    EXPECT_EQ(GetObject(palette, sizeof count, &count), int(sizeof count));
    EXPECT_EQ(count, 256);
    DeleteObject(palette);
}

TEST(GdiPalette, EntriesAreReadInRangesAndCopiesAreIndependent) {
    LOGPALETTE log = Logical({{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, PC_RESERVED}});
    HPALETTE palette = CreatePalette(&log);
    PALETTEENTRY entries[4]{};
    // Without a buffer the call reports how many entries the palette has.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 3u);
    // Four entries are asked for from index 1, but the palette ends after index 2, so two are
    // copied. Starting at 3, just past the end, gives 0.
    EXPECT_EQ(GetPaletteEntries(palette, 1, 4, entries), 2u);
    EXPECT_EQ(entries[0].peRed, 2);
    EXPECT_EQ(entries[1].peFlags, PC_RESERVED);
    EXPECT_EQ(GetPaletteEntries(palette, 3, 1, entries), 0u);

    HPALETTE copy = CopyPalette(palette);
    PALETTEENTRY changed{9, 9, 9, 0};
    // Changes entry 0 of the copy; the original must still read 1 there.
    SetPaletteEntries(copy, 0, 1, &changed);
    GetPaletteEntries(palette, 0, 1, entries);
    EXPECT_EQ(entries[0].peRed, 1);
    // The squared distances are 9, 2 and 1, so entry 2 wins even though it is marked PC_RESERVED.
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(3, 2, 3)), 2u);
    DeleteObject(copy);
    DeleteObject(palette);
}

TEST(GdiPalette, StockAndHalftonePalettes) {
    // A stock object belongs to the system, so unlike the halftone palette below it is not
    // deleted.
    HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    std::vector<PALETTEENTRY> entries(256);
    ASSERT_EQ(GetPaletteEntries(stock, 0, 256, entries.data()), 20u);
    EXPECT_EQ(ColorOf(entries[0]), RGB(0, 0, 0));
    EXPECT_EQ(ColorOf(entries[7]), RGB(192, 192, 192));
    EXPECT_EQ(ColorOf(entries[19]), RGB(255, 255, 255));

    ASSERT_EQ(GetPaletteEntries(SystemPalette16(), 0, 256, entries.data()), 16u);
    EXPECT_EQ(ColorOf(entries[9]), RGB(255, 0, 0));

    HDC screen = GetDC(nullptr);
    HPALETTE halftone = CreateHalftonePalette(screen);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(GetPaletteEntries(halftone, 0, 256, entries.data()), 256u);
    // Every colour of the 6 x 6 x 6 cube is present.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                // Steps of 51 run from 0 to 255 in six values.
                COLORREF color = RGB(BYTE(51 * r), BYTE(51 * g), BYTE(51 * b));
                // The nearest entry equals the colour exactly only if the palette contains it, so
                // this lookup serves as a test of membership.
                EXPECT_EQ(ColorOf(entries[GetNearestPaletteIndex(halftone, color)]), color);
            }
    DeleteObject(halftone);
}

TEST(GdiPalette, SelectedPaletteResolvesPaletteIndexColours) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(2, 1, 1, 24, nullptr);
    SelectObject(dc, bitmap);
    LOGPALETTE log = Logical({{10, 20, 30, 0}, {40, 50, 60, 0}});
    HPALETTE palette = CreatePalette(&log);
    // SelectPalette returns the palette that was selected before, which in a new context is the
    // default one.
    EXPECT_EQ(SelectPalette(dc, palette, 0), GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(RealizePalette(dc), 2u);
    // PALETTEINDEX(1) is a reference and not a colour. It is looked up in the selected palette,
    // and the 24-bit bitmap stores the colour of entry 1.
    SetPixel(dc, 1, 0, PALETTEINDEX(1));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(40, 50, 60));
    // Putting the default palette back takes the test's own palette out of the context before it
    // is deleted.
    EXPECT_EQ(SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0), palette);
    DeleteDC(dc);
    DeleteObject(bitmap);
    DeleteObject(palette);
}

// The colour table of the selected bitmap, read from any entry on; bitmaps
// without a table of their own give none.
TEST(GdiPalette, DIBColorTableCopiesTheSelectedBitmapsColours) {
    TBitmap indexed;
    indexed.SetPixelFormat(TPixelFormat::pf8bit);
    indexed.SetSize(2, 2);
    HDC dc = indexed.Canvas().Handle();
    PALETTEENTRY entries[6]{};
    // Entries 250 to 255 are the last six of 256, which sets up the short read that follows.
    ASSERT_EQ(GetPaletteEntries(indexed.Palette(), 250, 6, entries), 6u);
    RGBQUAD quads[10]{};
    ASSERT_EQ(GetDIBColorTable(dc, 250, 10, quads), 6u);  // only as many as the table holds
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(RGB(quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue), ColorOf(entries[i])) << i;
    // Index 256 is just past the last entry. This and a missing buffer both copy nothing and
    // return 0.
    EXPECT_EQ(GetDIBColorTable(dc, 256, 1, quads), 0u);
    EXPECT_EQ(GetDIBColorTable(dc, 0, 1, nullptr), 0u);

    TBitmap direct;
    direct.SetPixelFormat(TPixelFormat::pf24bit);
    direct.SetSize(2, 2);
    EXPECT_EQ(GetDIBColorTable(direct.Canvas().Handle(), 0, 1, quads), 0u);
    EXPECT_EQ(GetDIBColorTable(nullptr, 0, 1, quads), 0u);
}

}  // namespace
