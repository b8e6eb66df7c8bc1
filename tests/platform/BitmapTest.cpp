// TBitmap: size, pixel formats and their conversions, palettes, rows,
// handles, copy on write and change notification.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Graphics.h"

namespace {

// Entry i of the palette is colors[i], so a colour's place in the list is the index that pixels
// use for it. The tests hand the result to SetPalette and do not delete it themselves.
HPALETTE MakePalette(const std::vector<COLORREF>& colors) {
    LOGPALETTE log{};
    log.palVersion = 0x300;
    log.palNumEntries = static_cast<WORD>(colors.size());
    for (size_t i = 0; i < colors.size(); ++i)
        log.palPalEntry[i] = PALETTEENTRY{GetRValue(colors[i]), GetGValue(colors[i]), GetBValue(colors[i]), 0};
    return CreatePalette(&log);
}

// Reads through the canvas, so an indexed pixel comes back as the colour of its palette entry and
// not as the index. Tests that need the index itself read it from ScanLine.
TColor At(TBitmap& bitmap, int x, int y) { return bitmap.Canvas().Pixels(x, y); }

// Bitmap a gets format, palette, size; b gets size, palette, format. For b the palette arrives
// while the format is still pfDevice and has to survive the later change to 8 bits, where a fresh
// default palette would have 256 entries instead of 2.
TEST(Bitmap, SizeFormatAndPaletteMaySetInAnyOrder) {
    TBitmap a, b;
    a.SetPixelFormat(TPixelFormat::pf8bit);
    a.SetPalette(MakePalette({RGB(1, 2, 3), RGB(4, 5, 6)}));
    a.SetSize(3, 2);
    b.SetSize(3, 2);
    b.SetPalette(MakePalette({RGB(1, 2, 3), RGB(4, 5, 6)}));
    b.SetPixelFormat(TPixelFormat::pf8bit);
    for (TBitmap* bitmap : {&a, &b}) {
        EXPECT_EQ(bitmap->PixelFormat(), TPixelFormat::pf8bit);
        EXPECT_EQ(bitmap->Width(), 3);
        // With a null buffer GetPaletteEntries copies nothing and returns the number of entries.
        EXPECT_EQ(GetPaletteEntries(bitmap->Palette(), 0, 0, nullptr), 2u);
        // New pixels are zero: index 0, the palette's first colour.
        EXPECT_EQ(At(*bitmap, 2, 1), static_cast<TColor>(RGB(1, 2, 3)));
    }
}

// A size alone is enough to create an image: there is no handle before SetSize, and afterwards the
// bitmap is device-dependent, still pfDevice, with black pixels.
TEST(Bitmap, NewBitmapIsDeviceFormatAndEmpty) {
    TBitmap bitmap;
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pfDevice);
    EXPECT_EQ(bitmap.Handle(), nullptr);
    bitmap.SetSize(2, 2);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pfDevice);
    EXPECT_EQ(bitmap.HandleType(), TBitmapHandleType::bmDDB);
    EXPECT_EQ(At(bitmap, 1, 1), clBlack);
}

TEST(Bitmap, RowsAreTopDownPaddedTo32Bits) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(3, 2);
    auto* row0 = static_cast<uint8_t*>(bitmap.ScanLine(0));
    auto* row1 = static_cast<uint8_t*>(bitmap.ScanLine(1));
    // The sign matters as much as the amount: a bottom-up image would give -12. Code that steps
    // from one row to the next by adding the padded width depends on this.
    EXPECT_EQ(row1 - row0, 12);  // 9 bytes padded to 12
    row1[3] = 0x30;  // pixel (1, 1): blue, green, red
    row1[4] = 0x20;
    row1[5] = 0x10;
    EXPECT_EQ(At(bitmap, 1, 1), static_cast<TColor>(RGB(0x10, 0x20, 0x30)));
}

TEST(Bitmap, ScanLineOutsideTheRowsRaises) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    bitmap.SetSize(2, 2);
    // The two values just outside the valid rows 0 and 1.
    for (int row : {-1, 2}) {
        try {
            bitmap.ScanLine(row);
            ADD_FAILURE() << row;
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_STREQ(e.what(), "Indice ligne hors limites");
        }
    }
    TBitmap empty;
    // An empty bitmap has no rows at all, so even row 0 is out of range.
    EXPECT_THROW(empty.ScanLine(0), EInvalidGraphicOperation);
}

TEST(Bitmap, CustomOrUnknownFormatRaises) {
    TBitmap bitmap;
    // pfCustom is a named enumerator and 42 is a cast from a plain number; both must be refused
    // with the same message.
    for (TPixelFormat format : {TPixelFormat::pfCustom, static_cast<TPixelFormat>(42)}) {
        try {
            bitmap.SetPixelFormat(format);
            ADD_FAILURE();
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "Format de pixel incorrect");
        }
    }
}

// An indexed format brings its own palette with one entry for each index it can hold, 2, 16 or
// 256, running from black to white. Setting the format is enough; no size is needed.
TEST(Bitmap, DefaultPalettesOfTheIndexedFormats) {
    struct Case {
        TPixelFormat format;
        UINT entries;
        COLORREF first, last;
    };
    for (Case c : {Case{TPixelFormat::pf1bit, 2, RGB(0, 0, 0), RGB(255, 255, 255)},
                   Case{TPixelFormat::pf4bit, 16, RGB(0, 0, 0), RGB(255, 255, 255)},
                   Case{TPixelFormat::pf8bit, 256, RGB(0, 0, 0), RGB(255, 255, 255)}}) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(c.format);
        std::vector<PALETTEENTRY> entries(256);
        // 256 entries are asked for each time and the return value is the number really copied, so
        // 2 here means the palette ends after 2. The test stops on a mismatch because the last
        // entry is looked up through this count.
        ASSERT_EQ(GetPaletteEntries(bitmap.Palette(), 0, 256, entries.data()), c.entries);
        EXPECT_EQ(RGB(entries[0].peRed, entries[0].peGreen, entries[0].peBlue), c.first);
        const PALETTEENTRY& last = entries[c.entries - 1];
        EXPECT_EQ(RGB(last.peRed, last.peGreen, last.peBlue), c.last);
    }
    TBitmap direct;
    direct.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(direct.Palette(), nullptr);
}

TEST(Bitmap, FormatChangesConvertThePixels) {
    // Indexed to 24 bits: each pixel takes its palette colour.
    TBitmap bitmap;
    // The three conversions follow different rules: indexed to direct looks colours up, direct to
    // indexed searches for the nearest colour, and a narrow index to a wider one copies the
    // number.
    bitmap.SetPixelFormat(TPixelFormat::pf4bit);
    bitmap.SetPalette(MakePalette({RGB(0, 0, 0), RGB(200, 10, 10), RGB(10, 200, 10)}));
    bitmap.SetSize(3, 1);
    // The high four bits are the left pixel, so 0x12 sets pixel 0 to index 1 and pixel 1 to index
    // 2. Pixel 2 lies in the next byte, which is still zero, and takes entry 0, black.
    static_cast<uint8_t*>(bitmap.ScanLine(0))[0] = 0x12;  // pixels 1, 2
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(At(bitmap, 0, 0), static_cast<TColor>(RGB(200, 10, 10)));
    EXPECT_EQ(At(bitmap, 1, 0), static_cast<TColor>(RGB(10, 200, 10)));
    EXPECT_EQ(At(bitmap, 2, 0), clBlack);

    // 24 bits to 8: the nearest entry of the palette, which was kept.
    bitmap.Canvas().SetPixels(2, 0, static_cast<TColor>(RGB(190, 30, 0)));
    // Pixels 0 and 1 match entries 1 and 2 exactly. Pixel 2, (190, 30, 0), has no exact match: its
    // squared distance to entry 1, (200, 10, 10), is 100 + 400 + 100 = 600, against 37000 to black
    // and 61400 to entry 2, so it becomes index 1.
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    const auto* indexes = static_cast<const uint8_t*>(bitmap.ScanLine(0));
    EXPECT_EQ(indexes[0], 1);
    EXPECT_EQ(indexes[1], 2);
    EXPECT_EQ(indexes[2], 1);
    EXPECT_EQ(bitmap.Width(), 3);

    // 1 bit to 8: the indexes stay.
    TBitmap mono;
    mono.SetPixelFormat(TPixelFormat::pf1bit);
    mono.SetSize(10, 1);
    // Byte 1 holds pixels 8 to 15 with the leftmost in the highest bit: 0x80 would be pixel 8, and
    // 0x40 is pixel 9.
    static_cast<uint8_t*>(mono.ScanLine(0))[1] = 0x40;  // pixel 9
    mono.SetPixelFormat(TPixelFormat::pf8bit);
    const auto* wide = static_cast<const uint8_t*>(mono.ScanLine(0));
    EXPECT_EQ(wide[9], 1);
    EXPECT_EQ(wide[8], 0);
    // Index 1 must still mean white after the change, so keeping the indexes only works if the
    // colours of entries 0 and 1 are kept with them.
    EXPECT_EQ(At(mono, 9, 0), clWhite);
}

TEST(Bitmap, PaletteOfAnySizeAndOnDirectFormats) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf4bit);
    bitmap.SetSize(2, 1);
    // More entries than the format holds: the first 16 are used.
    std::vector<COLORREF> many(20, RGB(9, 9, 9));
    many[15] = RGB(1, 1, 1);
    bitmap.SetPalette(MakePalette(many));
    // Pixel 0 gets index 15, the highest that 4 bits can hold, and pixel 1 gets index 0. The later
    // palettes are checked against these same two indexes, because changing the palette leaves the
    // pixels alone.
    static_cast<uint8_t*>(bitmap.ScanLine(0))[0] = 0xF0;
    EXPECT_EQ(At(bitmap, 0, 0), static_cast<TColor>(RGB(1, 1, 1)));
    // Fewer: the indexes past them are black.
    bitmap.SetPalette(MakePalette({RGB(5, 5, 5)}));
    EXPECT_EQ(At(bitmap, 0, 0), clBlack);
    EXPECT_EQ(At(bitmap, 1, 0), static_cast<TColor>(RGB(5, 5, 5)));
    // None.
    bitmap.SetPalette(nullptr);
    EXPECT_EQ(bitmap.Palette(), nullptr);
    EXPECT_EQ(At(bitmap, 1, 0), clBlack);
    // A 24-bit bitmap keeps a palette it is given.
    TBitmap direct;
    direct.SetPixelFormat(TPixelFormat::pf24bit);
    HPALETTE palette = MakePalette({RGB(1, 2, 3)});
    direct.SetPalette(palette);
    // The very same handle comes back, not a copy with equal colours.
    EXPECT_EQ(direct.Palette(), palette);
    EXPECT_TRUE(direct.PaletteModified());
}

// Three 4-bit pixels fill one and a half bytes, so writing 0xFF twice also sets the unused half
// byte that becomes pixel 3 when the row grows to four.
TEST(Bitmap, ResizingKeepsTheTopLeftAndZeroesTheRest) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf4bit);
    bitmap.SetSize(3, 2);
    std::memset(bitmap.ScanLine(0), 0xFF, 2);
    std::memset(bitmap.ScanLine(1), 0xFF, 2);
    // Only index 15 at (0, 0) survives this. Pixel 1 shares its byte, so keeping whole bytes would
    // bring it back on growing; the expected row is 0xF0, 0x00.
    bitmap.SetSize(1, 1);
    bitmap.SetSize(4, 2);
    const auto* row0 = static_cast<const uint8_t*>(bitmap.ScanLine(0));
    const auto* row1 = static_cast<const uint8_t*>(bitmap.ScanLine(1));
    EXPECT_EQ(row0[0], 0xF0);
    EXPECT_EQ(row0[1], 0x00);
    EXPECT_EQ(row1[0], 0x00);
}

TEST(Bitmap, HandleNoneDropsTheImage) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    bitmap.SetSize(2, 2);
    ASSERT_NE(bitmap.Handle(), nullptr);
    EXPECT_EQ(GetObjectType(bitmap.Handle()), OBJ_BITMAP);
    // Giving up the image also resets the format: pf8bit does not stay behind for the next image.
    bitmap.SetHandle(nullptr);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pfDevice);
}

TEST(Bitmap, HandleFromCreateBitmapIsTakenOver) {
    // Bit 7 of a byte is its leftmost pixel, so 0x80 sets (0, 0). The second row starts at byte 2,
    // where 0x40 sets (1, 1). Set bits show as white.
    const uint8_t rows[] = {0x80, 0, 0x40, 0};  // 2 x 2, 1 bit, rows of 16 bits
    TBitmap bitmap;
    // The bitmap takes its format from the handle and owns it from here on, so the test does not
    // delete it.
    bitmap.SetHandle(CreateBitmap(2, 2, 1, 1, rows));
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_TRUE(bitmap.Monochrome());
    EXPECT_EQ(At(bitmap, 0, 0), clWhite);
    EXPECT_EQ(At(bitmap, 1, 1), clWhite);
    EXPECT_EQ(At(bitmap, 1, 0), clBlack);
}

TEST(Bitmap, AssignSharesUntilOneSideWrites) {
    TBitmap original;
    original.SetPixelFormat(TPixelFormat::pf8bit);
    original.SetSize(2, 1);
    static_cast<uint8_t*>(original.ScanLine(0))[0] = 7;
    TBitmap copy;
    copy.Assign(&original);
    // The casts choose the const ScanLine, which reads without separating the two bitmaps. Equal
    // addresses prove that the pixels are shared; the non-const call would give one side its own
    // copy first and hide that.
    EXPECT_EQ(static_cast<const TBitmap&>(copy).ScanLine(0), static_cast<const TBitmap&>(original).ScanLine(0));

    // Asking for a writable row is what separates the copy, before the 9 is stored, so the
    // original keeps its 7.
    static_cast<uint8_t*>(copy.ScanLine(0))[0] = 9;
    EXPECT_EQ(static_cast<const uint8_t*>(static_cast<const TBitmap&>(original).ScanLine(0))[0], 7);

    // Through the canvas and palette the same.
    TBitmap second;
    second.Assign(&original);
    second.Canvas().SetPixels(1, 0, clWhite);
    second.SetPalette(MakePalette({RGB(1, 1, 1)}));
    EXPECT_EQ(static_cast<const uint8_t*>(static_cast<const TBitmap&>(original).ScanLine(0))[1], 0);
    // The original still has its 256 default entries although the bitmap that shared them now has
    // a palette of one.
    EXPECT_EQ(GetPaletteEntries(original.Palette(), 0, 0, nullptr), 256u);
    // The source's own canvas writes to its own pixels after sharing.
    original.Canvas().SetPixels(0, 0, clWhite);
    EXPECT_EQ(static_cast<const uint8_t*>(static_cast<const TBitmap&>(copy).ScanLine(0))[0], 9);
}

// The handler is set before the first size, so the count starts at nothing. Each real change
// reports once, and setting the size it already has reports nothing.
TEST(Bitmap, OnChangeFollowsSizePaletteFormatAndCanvas) {
    TBitmap bitmap;
    int changes = 0;
    bitmap.OnChange = [&](TObject*) { ++changes; };
    bitmap.SetSize(2, 2);
    EXPECT_EQ(changes, 1);
    bitmap.SetSize(2, 2);
    EXPECT_EQ(changes, 1);
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    // One event, although going to 8 bits also brings a new palette.
    EXPECT_EQ(changes, 2);
    bitmap.SetPalette(MakePalette({RGB(1, 1, 1)}));
    EXPECT_EQ(changes, 3);
    bitmap.Canvas().FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(bitmap.Modified());
}

TEST(Bitmap, SizeBeyondTheCeilingRaisesOutOfMemory) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    bitmap.SetSize(10, 10);
    // 100000 x 100000 pixels of 4 bytes are 40,000,000,000 bytes, more than 32 bits can count, so
    // the size has to be worked out without wrapping. The failed call must leave the old 10 x 10
    // image in use.
    EXPECT_THROW(bitmap.SetSize(100000, 100000), EOutOfMemory);
    EXPECT_EQ(bitmap.Width(), 10);
    // The plain API function reports the same refusal by returning null, not by raising.
    EXPECT_EQ(CreateBitmap(100000, 100000, 1, 32, nullptr), nullptr);
}

TEST(Bitmap, TransparentDrawSkipsTheTransparentColour) {
    TBitmap sprite;
    sprite.SetPixelFormat(TPixelFormat::pf24bit);
    sprite.SetSize(2, 1);
    sprite.Canvas().SetPixels(0, 0, clRed);
    sprite.Canvas().SetPixels(1, 0, clLime);
    sprite.SetTransparentColor(clLime);
    sprite.SetTransparent(true);
    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf24bit);
    target.SetSize(4, 2);
    target.Canvas().Brush().SetColor(clBlue);
    target.Canvas().FillRect(Rect(0, 0, 4, 2));
    // The 2 x 1 sprite is doubled both ways: its red pixel covers columns 0 and 1, its lime one
    // columns 2 and 3. Lime is the transparent colour, so the blue painted beforehand must still
    // show in columns 2 and 3.
    target.Canvas().StretchDraw(Rect(0, 0, 4, 2), &sprite);
    EXPECT_EQ(At(target, 1, 1), clRed);
    EXPECT_EQ(At(target, 2, 0), clBlue);
    EXPECT_EQ(At(target, 3, 1), clBlue);
}

}  // namespace
