// The device-independent bitmap writer and reader.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "GIFDIB.h"
#include "GIFPicture.h"

namespace {

// Fills DIB rows through RowPointer, reads the header and colour table back from DIBInfo, then
// inspects the bitmap that the writer was given. That bitmap receives the picture on CommitDIB or,
// without that call, when the writer is destroyed, which is why several tests close an inner scope
// before looking at it. A writer destroyed by a passing exception leaves the bitmap empty. The
// last test goes the other way and has a reader convert an 8-bit bitmap to 24 bits. Header fields
// are little-endian and are assembled byte by byte, so the checks need no aligned pointer.
uint32_t LongAt(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t WordAt(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Each channel follows its own formula, so a swapped channel shows: entry 3 is (48, 24, 252). The
// caller deletes the handle.
HPALETTE GrayPalette(int count) {
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = WORD(count);
    for (int i = 0; i < count; ++i) palette.palPalEntry[i] = {BYTE(i * 16), BYTE(i * 8), BYTE(255 - i), 0};
    return CreatePalette(&palette);
}

TEST(DIBWriter, EightBitRowsGoBottomUpWithThePaletteAndZeroesBeyondIt) {
    HPALETTE palette = GrayPalette(16);
    TBitmap bitmap;
    {
        TDIBWriter writer(bitmap, TPixelFormat::pf8bit, 5, 3, palette);
        for (int y = 0; y < 3; ++y) std::memset(writer.RowPointer(y), 10 + y, 5);
        // Rows of 5 bytes are padded to 8; row 0 is stored last.
        auto* row0 = static_cast<uint8_t*>(writer.RowPointer(0));
        auto* row2 = static_cast<uint8_t*>(writer.RowPointer(2));
        // Two strides of 8 bytes separate the first row from the last, and three strides make the
        // 24 bytes of the pixel block.
        EXPECT_EQ(row0 - row2, 16);
        EXPECT_EQ(writer.DIBBitsSize(), 24u);

        // A 40-byte BITMAPINFOHEADER plus 256 colour entries of 4 bytes: 40 + 1024 = 1064.
        ASSERT_EQ(writer.DIBInfoSize(), 1064u);
        const uint8_t* info = writer.DIBInfo();
        EXPECT_EQ(LongAt(info), 40u);
        EXPECT_EQ(LongAt(info + 4), 5u);
        EXPECT_EQ(LongAt(info + 8), 3u);
        EXPECT_EQ(WordAt(info + 12), 1);
        EXPECT_EQ(WordAt(info + 14), 8);
        // Compression (0 is BI_RGB), image size, and the two resolutions; an uncompressed DIB may
        // leave its image size 0.
        for (int offset : {16, 20, 24, 28}) EXPECT_EQ(LongAt(info + offset), 0u) << offset;
        // The table is declared with its full 256 colours, while the next field, the important
        // colours, keeps the 16 that the palette really has.
        EXPECT_EQ(LongAt(info + 32), 256u);
        EXPECT_EQ(LongAt(info + 36), 16u);
        // Entry 3 in colour-table order (blue, green, red, 0).
        EXPECT_EQ(LongAt(info + 40 + 3 * 4), uint32_t(252 | 24 << 8 | 48 << 16));
        for (int i = 16; i < 256; ++i) ASSERT_EQ(LongAt(info + 40 + 4 * i), 0u) << i;
        writer.CommitDIB();
    }
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_EQ(bitmap.Width(), 5);
    ASSERT_EQ(bitmap.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(static_cast<uint8_t*>(bitmap.ScanLine(y))[x], 10 + y);
    PALETTEENTRY entries[256];
    // The bitmap's palette is filled up to 256 entries: entry 15 is the last given one (15 * 16 =
    // 240), entry 16 is black.
    ASSERT_EQ(GetPaletteEntries(bitmap.Palette(), 0, 256, entries), 256u);
    EXPECT_EQ(entries[15].peRed, 240);
    EXPECT_EQ(entries[16].peRed | entries[16].peGreen | entries[16].peBlue, 0);
    DeleteObject(palette);
}

TEST(DIBWriter, FreeingTheWriterHandsOverATwentyFourBitPicture) {
    TBitmap bitmap;
    {
        TDIBWriter writer(bitmap, TPixelFormat::pf24bit, 2, 2, nullptr);
        auto* top = static_cast<uint8_t*>(writer.RowPointer(0));
        // Pixels are stored as blue, green, red, so the first triple is pure blue and the second
        // pure red.
        const uint8_t blueThenRed[6] = {255, 0, 0, 0, 0, 255};
        std::memcpy(top, blueThenRed, 6);
        std::memset(writer.RowPointer(1), 0x80, 6);
        // A 24-bit DIB has no colour table, so the info block is the bare header and both colour
        // counts are 0.
        ASSERT_EQ(writer.DIBInfoSize(), 40u);
        EXPECT_EQ(WordAt(writer.DIBInfo() + 14), 24);
        EXPECT_EQ(LongAt(writer.DIBInfo() + 32), 0u);
        EXPECT_EQ(LongAt(writer.DIBInfo() + 36), 0u);
    }
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(bitmap.Canvas().Pixels(0, 0), clBlue);
    EXPECT_EQ(bitmap.Canvas().Pixels(1, 0), clRed);
    EXPECT_EQ(bitmap.Canvas().Pixels(1, 1), TColor(0x808080));
}

TEST(DIBWriter, NegativeHeightStoresTheRowsTopDown) {
    TBitmap bitmap;
    {
        TDIBWriter writer(bitmap, TPixelFormat::pf8bit, 3, -2, nullptr);
        std::memset(writer.RowPointer(0), 7, 3);
        std::memset(writer.RowPointer(1), 9, 3);
        // Three bytes are padded to 4, and row 1 follows row 0 in memory; bottom-up storage would
        // give -4.
        EXPECT_EQ(static_cast<uint8_t*>(writer.RowPointer(1)) - static_cast<uint8_t*>(writer.RowPointer(0)), 4);
    }
    ASSERT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(static_cast<uint8_t*>(bitmap.ScanLine(0))[0], 7);
    EXPECT_EQ(static_cast<uint8_t*>(bitmap.ScanLine(1))[2], 9);
}

TEST(DIBWriter, NothingIsHandedOverWhileAnExceptionPasses) {
    TBitmap bitmap;
    try {
        // The writer lives inside the try block, so unwinding destroys it before the bitmap is
        // checked.
        TDIBWriter writer(bitmap, TPixelFormat::pf8bit, 4, 4, nullptr);
        std::memset(writer.RowPointer(0), 1, 4);
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(bitmap.Empty());
}

template <class E>
void ExpectRaises(const std::function<void()>& action, const char* message) {
    try {
        action();
        ADD_FAILURE() << "nothing raised, expected " << message;
    } catch (const E& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

TEST(DIBWriter, RefusesWhatItCannotWrite) {
    TBitmap bitmap;
    ExpectRaises<GIFException>([&] { TDIBWriter(bitmap, TPixelFormat::pf4bit, 2, 2, nullptr); },
                               "Unsupported PixelFormat");
    ExpectRaises<GIFException>([&] { TDIBWriter(bitmap, TPixelFormat::pf32bit, 2, 2, nullptr); },
                               "Unsupported PixelFormat");
    ExpectRaises<GIFException>([&] { TDIBWriter(bitmap, TPixelFormat::pf8bit, 0, 2, nullptr); },
                               "Invalid image dimensions");
    ExpectRaises<GIFException>([&] { TDIBWriter(bitmap, TPixelFormat::pf24bit, 2, 0, nullptr); },
                               "Invalid image dimensions");
    // The valid rows are 0 to 2; the loop tries the neighbour on either side.
    TDIBWriter writer(bitmap, TPixelFormat::pf8bit, 2, 3, nullptr);
    for (int row : {-1, 3})
        ExpectRaises<EInvalidGraphicOperation>([&] { writer.RowPointer(row); }, "Indice ligne hors limites");
    // Beyond the bitmap ceiling nothing is allocated.
    TDIBWriter huge(bitmap, TPixelFormat::pf24bit, 60000, 60000, nullptr);
    // The constructor accepts this size and the failure comes with the first row asked for: 60000
    // rows of 180000 bytes are 10.8 billion bytes.
    ExpectRaises<EOutOfMemory>([&] { huge.RowPointer(0); }, "Failed to allocate memory for GIF DIB");
    EXPECT_EQ(huge.DIBInfo(), nullptr);
}

TEST(DIBReader, ConvertsTheBitmapAndGivesItsOwnRows) {
    TBitmap bitmap;
    HPALETTE palette = GrayPalette(4);
    {
        TDIBWriter writer(bitmap, TPixelFormat::pf8bit, 3, 1, palette);
        const uint8_t indexes[3] = {0, 3, 1};
        std::memcpy(writer.RowPointer(0), indexes, 3);
    }
    // The reader changes the caller's bitmap itself; its rows are the bitmap's scan lines, not a
    // copy.
    TDIBReader reader(bitmap, TPixelFormat::pf24bit);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(reader.RowPointer(0), bitmap.ScanLine(0));
    // Pixel 1 has index 3, and its three bytes start at offset 3.
    const auto* row = static_cast<const uint8_t*>(reader.RowPointer(0));
    // Entry 3 is (48, 24, 252): blue, green, red.
    EXPECT_EQ(row[3], 252);
    EXPECT_EQ(row[4], 24);
    EXPECT_EQ(row[5], 48);
    DeleteObject(palette);
}

}  // namespace
