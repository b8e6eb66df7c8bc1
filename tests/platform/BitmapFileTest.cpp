// BMP files read by TBitmap, compared pixel by pixel with Pillow's decode of
// the same files (fixtures/bmp/MAKE.sh), and the files a bitmap writes.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Graphics.h"
#include "PictureFiles.h"

namespace {

using picture_files::LoadBytes;
using picture_files::ReadFile;

std::string Fixture(const std::string& name) { return std::string(FIXTURE_DIR) + "/bmp/" + name; }

struct Ppm {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    TColor At(int x, int y) const {
        const uint8_t* p = &rgb[3 * (size_t(y) * width + x)];
        return static_cast<TColor>(RGB(p[0], p[1], p[2]));
    }
};

// Pillow writes "P6\n<w> <h>\n255\n" then the samples.
Ppm ReadPpm(const std::string& path) {
    std::vector<uint8_t> bytes = ReadFile(path);
    std::string text(bytes.begin(), bytes.end());
    Ppm ppm;
    int maxValue = 0, consumed = 0;
    EXPECT_EQ(std::sscanf(text.c_str(), "P6 %d %d %d%n", &ppm.width, &ppm.height, &maxValue, &consumed), 3);
    ppm.rgb.assign(bytes.begin() + consumed + 1, bytes.end());
    EXPECT_EQ(ppm.rgb.size(), size_t(ppm.width) * ppm.height * 3);
    return ppm;
}

struct FileCase {
    const char* name;
    TPixelFormat format;
};

class BitmapFileDecode : public testing::TestWithParam<FileCase> {};

TEST_P(BitmapFileDecode, MatchesPeerDecodePixelForPixel) {
    const FileCase& c = GetParam();
    TBitmap bitmap;
    bitmap.LoadFromFile(Fixture(std::string(c.name) + ".bmp"));
    Ppm reference = ReadPpm(Fixture(std::string(c.name) + ".ppm"));
    ASSERT_EQ(bitmap.Width(), reference.width);
    ASSERT_EQ(bitmap.Height(), reference.height);
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x)
            ASSERT_EQ(bitmap.Canvas().Pixels(x, y), reference.At(x, y)) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(EveryDepthAndCompression, BitmapFileDecode,
                         testing::Values(FileCase{"mono1", TPixelFormat::pf1bit}, FileCase{"pal4", TPixelFormat::pf4bit},
                                         FileCase{"rle4", TPixelFormat::pf4bit}, FileCase{"pal8", TPixelFormat::pf8bit},
                                         FileCase{"rle8", TPixelFormat::pf8bit},
                                         FileCase{"short_table8", TPixelFormat::pf8bit},
                                         FileCase{"os2short8", TPixelFormat::pf8bit},
                                         FileCase{"rgb555", TPixelFormat::pf15bit},
                                         FileCase{"rgb565", TPixelFormat::pf16bit},
                                         FileCase{"rgb24", TPixelFormat::pf24bit},
                                         FileCase{"topdown24", TPixelFormat::pf24bit},
                                         FileCase{"os2core24", TPixelFormat::pf24bit},
                                         FileCase{"argb32", TPixelFormat::pf32bit}),
                         [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(BitmapFile, ShortColourTableBecomesAPaletteOfThatSize) {
    // One by its colour count, one (OS/2, no count) by its pixel offset.
    for (const char* name : {"short_table8.bmp", "os2short8.bmp"}) {
        TBitmap bitmap;
        bitmap.LoadFromFile(Fixture(name));
        EXPECT_EQ(GetPaletteEntries(bitmap.Palette(), 0, 0, nullptr), 5u) << name;
    }
}

// A file header and a 40-byte information header for a picture of the given
// size and depth, followed by `rest` (colour table and pixels).
std::vector<uint8_t> Header(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                            const std::vector<uint8_t>& rest, uint32_t colors = 0) {
    std::vector<uint8_t> b(54 + rest.size());
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(54 + rest.size()));
    put32(10, 54 + colors * 4);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, bits);
    put32(30, compression);
    put32(46, colors);
    std::copy(rest.begin(), rest.end(), b.begin() + 54);
    return b;
}

TEST(BitmapFile, RunLengthDeltaAndLiteralRunsLandWhereTheySay) {
    // 4 x 3, 8 bits, RLE8, two colours: black, red. Rows are bottom-up.
    std::vector<uint8_t> rest = {0, 0, 0, 0, 0, 0, 255, 0,  // colour table: black, red
                                 2, 1,                      // bottom row: two red pixels
                                 0, 2, 1, 1,                // move one right, one up: (3, 1)
                                 0, 3, 1, 0, 1, 0,          // literal red, black, red, padded to 16 bits
                                 255, 1,                    // a run far wider than the row: clipped
                                 0, 1};                     // end of picture
    TBitmap bitmap;
    LoadBytes(bitmap, Header(4, 3, 8, BI_RLE8, rest, 2));
    const TColor k = clBlack, r = clRed;
    const TColor expected[3][4] = {{k, k, k, k}, {k, k, k, r}, {r, r, k, k}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.Canvas().Pixels(x, y), expected[y][x]) << x << "," << y;
}

TEST(BitmapFile, BitFieldsOfAnyWidthWidenToTheFullRange) {
    // 2 x 1, 16 bits, 4-4-4 bit fields: 0x0F00 (full red) and 0x0088.
    std::vector<uint8_t> rest = {0x00, 0x0F, 0, 0, 0xF0, 0, 0, 0, 0x0F, 0, 0, 0,  // masks
                                 0x00, 0x0F, 0x88, 0x00};
    std::vector<uint8_t> bytes = Header(2, 1, 16, BI_BITFIELDS, rest);
    std::memcpy(&bytes[10], "\x42\0\0\0", 4);  // pixels after the masks
    TBitmap bitmap;
    LoadBytes(bitmap, bytes);
    EXPECT_EQ(bitmap.Canvas().Pixels(0, 0), static_cast<TColor>(RGB(255, 0, 0)));
    EXPECT_EQ(bitmap.Canvas().Pixels(1, 0), static_cast<TColor>(RGB(0, 8 * 17, 8 * 17)));
}

TEST(BitmapFile, TruncatedFilesRaiseReadError) {
    std::vector<uint8_t> rgb = ReadFile(Fixture("rgb24.bmp"));
    std::vector<uint8_t> rle = ReadFile(Fixture("rle8.bmp"));
    for (auto [bytes, keep] : {std::pair{&rgb, size_t(10)}, std::pair{&rgb, size_t(30)},
                               std::pair{&rgb, rgb.size() - 5}, std::pair{&rle, rle.size() - 3}}) {
        std::vector<uint8_t> cut(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(keep));
        TBitmap bitmap;
        EXPECT_THROW(LoadBytes(bitmap, cut), EReadError) << keep;
    }
    // Run-length data said to start past the end of the file, its size left
    // to the rest of the file (once a "vector::_M_default_append" box).
    std::vector<uint8_t> beyond = rle;
    const uint32_t offset = uint32_t(rle.size() + 100);
    for (int i = 0; i < 4; ++i) {
        beyond[10 + i] = uint8_t(offset >> (8 * i));
        beyond[34 + i] = 0;
    }
    TBitmap bitmap;
    EXPECT_THROW(LoadBytes(bitmap, beyond), EReadError);
}

TEST(BitmapFile, DamagedHeadersRaiseInvalidGraphic) {
    std::vector<uint8_t> good = ReadFile(Fixture("pal8.bmp"));
    struct Patch {
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Patch> patches = {
        {0, {'X'}},                 // not "BM"
        {14, {7}},                  // unknown information header size
        {28, {7}},                  // 7 bits per pixel
        {30, {2}},                  // RLE4 for an 8-bit picture
        {30, {9}},                  // unknown compression
        {18, {0, 0, 0, 0}},         // width 0
        {22, {0, 0, 0, 0}},         // height 0
        {10, {20, 0, 0, 0}},        // pixels inside the headers
        {46, {0xE8, 0x03, 0, 0}},   // 1000 colours
    };
    for (size_t i = 0; i < patches.size(); ++i) {
        std::vector<uint8_t> bytes = good;
        std::copy(patches[i].bytes.begin(), patches[i].bytes.end(), bytes.begin() + patches[i].offset);
        TBitmap bitmap;
        try {
            LoadBytes(bitmap, bytes);
            ADD_FAILURE() << "patch " << i << " was accepted";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "Image bitmap incorrecte") << i;
        }
    }
    // A top-down run-length picture cannot be decoded.
    std::vector<uint8_t> topDownRle = ReadFile(Fixture("rle8.bmp"));
    int32_t negative = -7;
    std::memcpy(&topDownRle[22], &negative, 4);
    TBitmap bitmap;
    EXPECT_THROW(LoadBytes(bitmap, topDownRle), EInvalidGraphic);
}

TEST(BitmapFile, HugeHeaderRaisesOutOfMemoryBeforeReadingPixels) {
    TBitmap bitmap;
    bitmap.SetSize(3, 3);
    // 100000 x 100000 at 24 bits claims 30 GB in a 54-byte file.
    EXPECT_THROW(LoadBytes(bitmap, Header(100000, 100000, 24, BI_RGB, {})), EOutOfMemory);
    EXPECT_EQ(bitmap.Width(), 3);  // the bitmap keeps its picture
    // Under the ceiling but far beyond the data: the truncation is found
    // before the rows are allocated.
    EXPECT_THROW(LoadBytes(bitmap, Header(16000, 16000, 24, BI_RGB, {1, 2, 3})), EReadError);
}

TEST(BitmapFile, EmptyStreamGivesAnEmptyBitmap) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    LoadBytes(bitmap, {});
    EXPECT_TRUE(bitmap.Empty());
}

// A picture with every pixel different where the depth allows.
void Paint(TBitmap& bitmap) {
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            bitmap.Canvas().SetPixels(x, y, static_cast<TColor>(RGB(BYTE(x * 40), BYTE(y * 60), BYTE(200 - x * 20))));
}

TEST(BitmapFile, SavedFilesLoadBackIdenticalInEveryFormat) {
    for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit, TPixelFormat::pf15bit,
                                TPixelFormat::pf16bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        TBitmap original;
        original.SetPixelFormat(format);
        original.SetSize(5, 3);
        Paint(original);
        TMemoryStream stream;
        original.SaveToStream(stream);
        stream.SetPosition(0);
        TBitmap copy;
        copy.LoadFromStream(stream);
        EXPECT_EQ(copy.PixelFormat(), format);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(copy.Canvas().Pixels(x, y), original.Canvas().Pixels(x, y)) << int(format) << " " << x;
    }
}

TEST(BitmapFile, StoredDataAndClipboardBlocksRoundTrip) {
    TBitmap original;
    original.SetPixelFormat(TPixelFormat::pf8bit);
    original.SetSize(4, 2);
    Paint(original);

    TMemoryStream data;
    original.WriteData(data);
    uint32_t size;
    std::memcpy(&size, data.Memory(), 4);
    EXPECT_EQ(size, data.Size() - 4);
    data.SetPosition(0);
    TBitmap stored;
    stored.ReadData(data);
    EXPECT_TRUE(stored.Equals(&original));

    WORD format = 0;
    HGLOBAL block = nullptr;
    HPALETTE palette = nullptr;
    original.SaveToClipboardFormat(format, block, palette);
    EXPECT_EQ(format, CF_BITMAP);
    TBitmap pasted;
    pasted.LoadFromClipboardFormat(format, block, palette);
    EXPECT_TRUE(pasted.Equals(&original));
    GlobalFree(block);
    DeleteObject(palette);
    EXPECT_THROW(pasted.LoadFromClipboardFormat(99, block, nullptr), EInvalidGraphic);
}

}  // namespace

namespace {

// Damaged copies of every fixture: any outcome but a crash or an exception
// outside the three a file may cause is a fault (run under the sanitizers).
TEST(BitmapFile, MutatedFilesFailOnlyWithTheFileErrors) {
    const char* names[] = {"mono1", "pal4", "rle4", "pal8", "rle8", "rgb565", "rgb24", "topdown24", "os2core24", "argb32"};
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (const char* name : names) {
        std::vector<uint8_t> original = ReadFile(Fixture(std::string(name) + ".bmp"));
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> bytes = original;
            for (int changes = 1 + next() % 4; changes > 0; --changes) {
                // Mostly the headers and the colour table, where sizes live.
                size_t at = next() % (round % 2 ? bytes.size() : std::min<size_t>(bytes.size(), 80));
                bytes[at] = static_cast<uint8_t>(next() >> 16);
            }
            if (round % 5 == 0) bytes.resize(next() % bytes.size());
            TBitmap bitmap;
            try {
                LoadBytes(bitmap, bytes);
            } catch (const EInvalidGraphic&) {
            } catch (const EReadError&) {
            } catch (const EOutOfMemory&) {
            }
        }
    }
}

}  // namespace
