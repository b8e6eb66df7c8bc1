// The PCX reader: every fixture made by ppmtopcx, Pillow, ImageMagick and our
// script, compared pixel by pixel with ImageMagick's decode of the same file,
// or Pillow's for one-plane 1-bit files (fixtures/pcx/MAKE.sh); the content test; hand-built files for the palette
// choice, the window, short data and the layouts; malformed headers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "GraphicFormats.h"
#include "GraphicStrings.h"
#include "MalformedInput.h"
#include "PeerReference.h"

namespace {

using namespace malformed_input;
using namespace peer_reference;

const std::string Fixtures = FIXTURE_DIR "/pcx/";

struct FixtureCase {
    const char* file;  // the reference is the same name with .ppm or .pam
    TPixelFormat format;
};

// Makes GoogleTest name the file in a failure instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const FixtureCase& c) { return out << c.file; }

const FixtureCase FixtureCases[] = {
    {"netpbm_2colours.pcx", TPixelFormat::pf1bit},
    {"netpbm_6colours.pcx", TPixelFormat::pf4bit},
    {"netpbm_16colours.pcx", TPixelFormat::pf4bit},
    {"netpbm_6colours_planes4.pcx", TPixelFormat::pf4bit},
    {"netpbm_3colours_packed.pcx", TPixelFormat::pf4bit},
    {"netpbm_16colours_packed.pcx", TPixelFormat::pf4bit},
    {"netpbm_16colours_8bit.pcx", TPixelFormat::pf8bit},
    {"netpbm_200colours.pcx", TPixelFormat::pf8bit},
    {"netpbm_6colours_24bit.pcx", TPixelFormat::pf24bit},
    {"netpbm_rgb.pcx", TPixelFormat::pf24bit},
    {"netpbm_window.pcx", TPixelFormat::pf24bit},
    {"pillow_bilevel.pcx", TPixelFormat::pf1bit},
    {"pillow_grey.pcx", TPixelFormat::pf8bit},
    {"pillow_palette.pcx", TPixelFormat::pf8bit},
    {"pillow_rgb.pcx", TPixelFormat::pf24bit},
    {"magick_palette.pcx", TPixelFormat::pf8bit},
    {"magick_palette16.pcx", TPixelFormat::pf8bit},
    {"magick_rgb.pcx", TPixelFormat::pf24bit},
    {"magick_rgba.pcx", TPixelFormat::pf24bit},
    {"own_runs_across_rows.pcx", TPixelFormat::pf8bit},
    {"own_planes4_padded.pcx", TPixelFormat::pf4bit},
    {"own_planes4_unpadded.pcx", TPixelFormat::pf4bit},
};

class PCXFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(PCXFixtures, MatchImageMagicksDecode) {
    TPCXGraphic picture;
    ExpectFixtureMatches(picture, Fixtures + GetParam().file, GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(All, PCXFixtures, testing::ValuesIn(FixtureCases));

// ppmtopcx stores three or four colours as two bit planes, a layout this
// reader refuses (ImageMagick and Pillow show it).
TEST(PCXFixtures, TwoBitPlanesAreRefused) {
    TPCXGraphic picture;
    try {
        picture.LoadFromFile(Fixtures + "netpbm_3colours.pcx");
        ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Invalid color format in PCX file.");
    }
    EXPECT_TRUE(picture.Empty());
}

TEST(PCXFixtureTable, HoldsEveryFixture) {
    EXPECT_EQ(FixtureFileCount(Fixtures, ".pcx"), std::size(FixtureCases) + 1);
}

// ---------------------------------------------------------------- hand-built files

struct THeaderFields {
    // The defaults describe the smallest useful picture: 4 by 2 pixels of 8 bits in one plane, not
    // compressed, so 8 bytes of data fill it. Tests change just the fields they are about.
    uint8_t maker = 10, version = 5, encoding = 0, bits = 8;
    // Both ends of the window are inclusive: 0 to 3 is four pixels across, and 0 to 1 is two rows.
    uint16_t xMin = 0, yMin = 0, xMax = 3, yMax = 1;
    uint8_t planes = 1;
    // bytesPerLine counts one plane of one row, so a full row in the file takes planes *
    // bytesPerLine bytes. The palette tests set paletteInfo to 2 to ask for a grey ramp.
    uint16_t bytesPerLine = 4, paletteInfo = 1;
    Bytes colorMap;  // up to 48 bytes
};

// Lays the fields out as the 128-byte PCX header; bytes not set here stay 0. Nothing is checked,
// so the malformed cases can use it for impossible values too.
Bytes Header(const THeaderFields& f) {
    Bytes b(128, 0);
    b[0] = f.maker;
    b[1] = f.version;
    b[2] = f.encoding;
    b[3] = f.bits;
    // PCX words are little-endian: 300, or 0x012C, is stored as 0x2C, 0x01.
    auto word = [&](size_t at, uint16_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    word(4, f.xMin);
    word(6, f.yMin);
    word(8, f.xMax);
    word(10, f.yMax);
    // The two resolutions differ so that a reader which swaps them fails the header test.
    word(12, 300);
    word(14, 150);
    // The colour map has room for 16 RGB triples at bytes 16 to 63; a longer one is cut, so it
    // can't overwrite the plane count at byte 65.
    std::copy_n(f.colorMap.begin(), std::min<size_t>(f.colorMap.size(), 48), b.begin() + 16);
    b[65] = f.planes;
    word(66, f.bytesPerLine);
    word(68, f.paletteInfo);
    return b;
}

// A marker and 256 RGB triples, 769 bytes in all. Entry i is (i, i / 2, 255 - i), so entry 200 is
// (200, 100, 55) and a wrong channel order or a shifted table shows up in a single entry.
Bytes Trailer(uint8_t marker = 12) {
    Bytes t{marker};
    for (int i = 0; i < 256; ++i) t.insert(t.end(), {uint8_t(i), uint8_t(i / 2), uint8_t(255 - i)});
    return t;
}

// Uses EXPECT, since ASSERT can't be used in a function that returns a value; an index outside the
// palette fails the test and gives a zeroed entry.
PALETTEENTRY Entry(const TBitmap& bitmap, unsigned index) {
    PALETTEENTRY entry{};
    EXPECT_EQ(GetPaletteEntries(bitmap.Palette(), index, 1, &entry), 1u);
    return entry;
}

// With a count of 0 and no buffer, GetPaletteEntries returns the number of entries in the palette.
unsigned PaletteSize(const TBitmap& bitmap) { return GetPaletteEntries(bitmap.Palette(), 0, 0, nullptr); }

TEST(PCXHeader, TheWindowGivesTheSizeAndTheHeaderTheProperties) {
    THeaderFields f;
    // A window that doesn't start at 0 shows that the size comes from the difference: 19 - 10 + 1
    // = 10 across and 4 - 3 + 1 = 2 down.
    f.xMin = 10;
    f.xMax = 19;
    f.yMin = 3;
    f.yMax = 4;
    f.bytesPerLine = 10;
    f.encoding = 1;
    const Bytes file = Cat(Header(f), Bytes(20, 0x41));
    TMemoryStream stream;
    stream.WriteBuffer(file.data(), int64_t(file.size()));
    stream.SetPosition(0);
    TPCXGraphic picture;
    ASSERT_TRUE(picture.ReadHeader(stream, 0));
    const TImageProperties& p = picture.Properties();
    EXPECT_EQ(p.Width, 10u);
    EXPECT_EQ(p.Height, 2u);
    EXPECT_EQ(p.ColorModel, TColorModel::cmIndexed);
    EXPECT_EQ(p.PixelBits, 8);
    EXPECT_EQ(p.CompressionScheme, ckRunLength);
    EXPECT_EQ(p.XResolution, 300.0f);
    EXPECT_EQ(p.YResolution, 150.0f);
    f.bits = 8;
    f.planes = 3;
    // The new header overwrites the first 128 bytes of the same stream, and the same picture reads
    // it, so properties left over from the first call would show. The second rewind is needed
    // because writing moves the position.
    stream.SetPosition(0);
    const Bytes rgb = Header(f);
    stream.WriteBuffer(rgb.data(), int64_t(rgb.size()));
    stream.SetPosition(0);
    ASSERT_TRUE(picture.ReadHeader(stream, 0));
    EXPECT_EQ(picture.Properties().ColorModel, TColorModel::cmRGB);
    EXPECT_EQ(picture.Properties().PixelBits, 24);
}

TEST(PCXRecognize, KnowsTheMakerVersionAndEncoding) {
    auto recognized = [](const THeaderFields& f, size_t extra = 1) {
        const Bytes file = Cat(Header(f), Bytes(extra, 0));
        TMemoryStream stream;
        stream.WriteBuffer(file.data(), int64_t(file.size()));
        stream.SetPosition(0);
        const bool result = TPCXGraphic().RecognizeStream(stream);
        EXPECT_EQ(stream.Position(), 0);
        return result;
    };
    THeaderFields f;
    EXPECT_TRUE(recognized(f));
    EXPECT_FALSE(recognized(f, 0)) << "exactly the header";
    // The content test knows makers 10 and 12; the loader's screen captures
    // (205) it does not.
    f.maker = 12;
    EXPECT_TRUE(recognized(f));
    f.maker = 205;
    EXPECT_FALSE(recognized(f));
    f.maker = 10;
    for (uint8_t version : {0, 2, 3, 5}) {
        f.version = version;
        EXPECT_TRUE(recognized(f)) << int(version);
    }
    f.version = 4;
    EXPECT_FALSE(recognized(f));
    f.version = 5;
    f.encoding = 2;
    EXPECT_FALSE(recognized(f));
}

TEST(PCXHeader, ScreenCapturesLoad) {
    THeaderFields f;
    f.maker = 205;
    TPCXGraphic picture;
    LoadBytes(picture, Cat(Cat(Header(f), Bytes{1, 2, 3, 4, 5, 6, 7, 8}), Trailer()));
    EXPECT_EQ(picture.Width(), 4);
    EXPECT_EQ(static_cast<const uint8_t*>(picture.ScanLine(1))[3], 8);
    EXPECT_EQ(Entry(picture, 5).peGreen, 2);
}

// The 256-colour table is taken when its marker is there; without it a grey
// header gives a ramp and any other keeps the bitmap's default palette, and
// the data area then runs to the end of the file.
TEST(PCXPalette, TheTrailerOrAGreyRampOrTheDefault) {
    THeaderFields f;
    const Bytes pixels{1, 2, 3, 4, 5, 6, 7, 8};
    TPCXGraphic marked;
    LoadBytes(marked, Cat(Cat(Header(f), pixels), Trailer()));
    EXPECT_EQ(PaletteSize(marked), 256u);
    EXPECT_EQ(Entry(marked, 200).peBlue, 55);

    // Without the marker the last bytes are pixels: the last row keeps its data.
    Bytes plain = Cat(Header(f), pixels);
    // The short file above was built before this change and keeps its two rows. The tall one has
    // 301 rows, 1204 bytes of pixels, so it's long enough to hold a 769-byte table and the marker
    // has to decide.
    f.yMax = 300;
    Bytes tall = Header(f);
    // The byte where a marker would stand, 769 from the end, is pixel byte 435 with value 435 %
    // 251 = 184, not 12. A different row count or modulus must keep it from being 12.
    for (int i = 0; i < 301 * 4; ++i) tall.push_back(uint8_t(i % 251));
    TPCXGraphic unmarked;
    LoadBytes(unmarked, tall);
    // The last pixel is byte 1203, value 199. It would be missing if the reader set aside the end
    // of the file as a palette.
    EXPECT_EQ(static_cast<const uint8_t*>(unmarked.ScanLine(300))[3], (301 * 4 - 1) % 251);
    const PALETTEENTRY halftone = Entry(unmarked, 200);
    f.paletteInfo = 2;
    // The same pixels go behind a header that asks for grey, so the palette alone can differ
    // between the two pictures.
    tall = Cat(Header(f), Bytes(tall.begin() + 128, tall.end()));
    TPCXGraphic grey;
    LoadBytes(grey, tall);
    EXPECT_EQ(PaletteSize(grey), 256u);
    EXPECT_EQ(Entry(grey, 200).peRed, 200);
    EXPECT_EQ(Entry(grey, 200).peBlue, 200);
    EXPECT_NE(halftone.peRed + halftone.peGreen + halftone.peBlue, 3 * 200) << "the default is not a grey ramp";

    // A file too short to hold a table is read without one.
    TPCXGraphic shortFile;
    // The whole file is 136 bytes, fewer than the table alone.
    LoadBytes(shortFile, plain);
    EXPECT_EQ(static_cast<const uint8_t*>(shortFile.ScanLine(0))[0], 1);
}

TEST(PCXPalette, SixteenColoursFromTheHeaderOrAGreyRampOrTheStandardColours) {
    THeaderFields f;
    f.bits = 1;
    f.planes = 4;
    f.bytesPerLine = 1;
    // Entry n holds 15n, 15n + 5 and 15n + 10, so entry 3 is (45, 50, 55); the largest byte, 47 *
    // 5 = 235, doesn't wrap.
    for (int i = 0; i < 48; ++i) f.colorMap.push_back(uint8_t(i * 5));
    // Each row is four planes of one byte, the lowest bit of the index first. Row 0 sets planes 0
    // and 1, giving 1 + 2 = 3; row 1 sets plane 3 alone, giving 8. Two 4-bit pixels share a bitmap
    // byte, hence 0x33 and 0x88.
    const Bytes pixels{0xF0, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0};  // index 3 in row 0, 8 in row 1
    TPCXGraphic header;
    LoadBytes(header, Cat(Header(f), pixels));
    ASSERT_EQ(header.PixelFormat(), TPixelFormat::pf4bit);
    EXPECT_EQ(static_cast<const uint8_t*>(header.ScanLine(0))[0], 0x33);
    EXPECT_EQ(static_cast<const uint8_t*>(header.ScanLine(1))[0], 0x88);
    EXPECT_EQ(Entry(header, 3).peRed, 45);
    EXPECT_EQ(Entry(header, 3).peBlue, 55);

    f.paletteInfo = 2;
    TPCXGraphic grey;
    LoadBytes(grey, Cat(Header(f), pixels));
    // Sixteen greys spread over 0 to 255 are 17 apart, so entry 3 is 51.
    EXPECT_EQ(Entry(grey, 3).peGreen, 51);

    // Version 3 files carry no palette of their own, whatever the header holds.
    f.version = 3;
    // Back to 1, so that the version alone, not the grey setting, turns the filled colour map
    // down.
    f.paletteInfo = 1;
    TPCXGraphic standard;
    LoadBytes(standard, Cat(Header(f), pixels));
    PALETTEENTRY expected[16];
    GetPaletteEntries(SystemPalette16(), 0, 16, expected);
    ASSERT_EQ(PaletteSize(standard), 16u);
    for (unsigned i = 0; i < 16; ++i) {
        const PALETTEENTRY entry = Entry(standard, i);
        // Compares red, green and blue; the fourth byte holds flags, which may differ.
        EXPECT_EQ(std::memcmp(&entry, &expected[i], 3), 0) << i;
    }

    // A monochrome file of version 3 is still black and white.
    f.planes = 1;
    TPCXGraphic mono;
    LoadBytes(mono, Cat(Header(f), Bytes{0x80, 0x40}));
    ASSERT_EQ(mono.PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(Entry(mono, 1).peRed, 255);
    EXPECT_EQ(Entry(mono, 0).peRed, 0);
}

// Runs may cross rows, since the area is one run-length stream; data that
// ends early leave the rest of the picture at 0.
TEST(PCXData, ShortDataLeavesTheRestAtZero) {
    THeaderFields f;
    f.encoding = 1;
    f.yMax = 2;
    TPCXGraphic runs;
    // 0xC6 repeats 9 six times, which crosses from row 0 into row 1. A literal of 0xC0 or more
    // would read as a run byte, so 0xC0 is written as a run of one; 7 stands for itself. That is 6
    // + 1 + 1 = 8 bytes of the 12, and row 2 gets none.
    LoadBytes(runs, Cat(Header(f), Bytes{0xC6, 9, 0xC1, 0xC0, 7}));
    const auto row = [](const TBitmap& b, int y) {
        const auto* p = static_cast<const uint8_t*>(b.ScanLine(y));
        return Bytes(p, p + 4);
    };
    EXPECT_EQ(row(runs, 0), (Bytes{9, 9, 9, 9}));
    EXPECT_EQ(row(runs, 1), (Bytes{9, 9, 0xC0, 7}));
    EXPECT_EQ(row(runs, 2), (Bytes{0, 0, 0, 0}));

    f.encoding = 0;
    TPCXGraphic plain;
    LoadBytes(plain, Cat(Header(f), Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(row(plain, 0), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(row(plain, 1), (Bytes{5, 0, 0, 0}));
}

// Three bit planes make the indices of eight colours, as ImageMagick reads
// them (the bare colour-manager layout would be 15-bit pixels of no meaning).
TEST(PCXData, ThreeBitPlanesMakeIndicesAsFourDo) {
    THeaderFields f;
    f.bits = 1;
    f.bytesPerLine = 2;  // one byte of padding per plane
    f.xMax = 7;
    f.yMax = 0;
    f.planes = 3;
    Bytes pixels;
    for (int p = 0; p < 3; ++p) pixels.insert(pixels.end(), {uint8_t(0xF0 >> p), 0xFF});
    TPCXGraphic picture;
    LoadBytes(picture, Cat(Header(f), pixels));
    ASSERT_EQ(picture.PixelFormat(), TPixelFormat::pf4bit);
    const auto* row = static_cast<const uint8_t*>(picture.ScanLine(0));
    EXPECT_EQ(Bytes(row, row + 4), (Bytes{0x13, 0x77, 0x64, 0x00}));
}

// Layouts that no peer reads but that the colour manager gives a pixel
// format load at that format, their rows converted as stored.
TEST(PCXData, LayoutsOnlyTheColourManagerKnowsLoadAtItsFormat) {
    const struct {
        uint8_t bits, planes;
        TPixelFormat format;
    } layouts[] = {{3, 1, TPixelFormat::pf4bit},  {9, 1, TPixelFormat::pf8bit},   {16, 1, TPixelFormat::pf8bit},
                   {2, 3, TPixelFormat::pf15bit}, {4, 3, TPixelFormat::pf15bit},  {7, 3, TPixelFormat::pf24bit},
                   {16, 3, TPixelFormat::pf24bit}, {12, 4, TPixelFormat::pf24bit}, {16, 4, TPixelFormat::pf24bit}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(std::to_string(layout.bits) + "x" + std::to_string(layout.planes));
        THeaderFields f;
        f.bits = layout.bits;
        f.planes = layout.planes;
        f.xMax = 7;
        f.bytesPerLine = 16;
        f.encoding = 1;
        TPCXGraphic picture;
        ExpectOutcome(picture, Cat(Header(f), Bytes(3000, 0x9D)), TOutcome::Loads, "");
        EXPECT_EQ(picture.PixelFormat(), layout.format);
        EXPECT_EQ(picture.Width(), 8);
    }
}

// ---------------------------------------------------------------- malformed headers

struct MalformedCase {
    std::string name;
    Bytes file;
    TOutcome outcome;
    std::string message;  // for the errors, "" for any
};

std::ostream& operator<<(std::ostream& out, const MalformedCase& c) { return out << c.name; }

std::vector<MalformedCase> MalformedCases() {
    const std::string invalid = "Cannot load image. Invalid or unexpected PCX or SCR image format.";
    const std::string color = "Invalid color format in PCX file.";
    const std::string tooLarge = "Cannot load image. The PCX or SCR image is too large.";
    std::vector<MalformedCase> cases;
    auto add = [&](std::string name, const Bytes& file, TOutcome outcome, std::string message = "") {
        cases.push_back({std::move(name), file, outcome, std::move(message)});
    };
    THeaderFields f;
    add("empty file", {}, TOutcome::ReadError, "Erreur de lecture du flux");
    add("short header", Bytes(127, 10), TOutcome::ReadError, "Erreur de lecture du flux");
    for (uint8_t maker : {0, 12, 11, 255}) {
        f = {};
        f.maker = maker;
        add("maker " + std::to_string(maker), Cat(Header(f), Bytes(8, 1)), TOutcome::InvalidGraphic, invalid);
    }
    // Layouts without a conversion; the colour manager judges the depth,
    // then the plane count, first.
    const std::string depth = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
    const std::string count = "Sample count per pixel does not correspond to the given color scheme.";
    const struct {
        int bits, planes;
        TOutcome outcome;
        const std::string& message;
    } layouts[] = {{0, 1, TOutcome::ColorConversion, depth},    {17, 1, TOutcome::ColorConversion, depth},
                   {255, 255, TOutcome::ColorConversion, depth}, {1, 0, TOutcome::ColorConversion, count},
                   {1, 5, TOutcome::ColorConversion, count},     {8, 5, TOutcome::ColorConversion, count},
                   {5, 1, TOutcome::InvalidGraphic, color},      {7, 1, TOutcome::InvalidGraphic, color},
                   {1, 2, TOutcome::InvalidGraphic, color},      {2, 2, TOutcome::InvalidGraphic, color},
                   {8, 2, TOutcome::InvalidGraphic, color},      {2, 4, TOutcome::InvalidGraphic, color},
                   {4, 4, TOutcome::InvalidGraphic, color},      {7, 4, TOutcome::InvalidGraphic, color}};
    for (const auto& layout : layouts) {
        f = {};
        f.bits = uint8_t(layout.bits);
        f.planes = uint8_t(layout.planes);
        f.bytesPerLine = 64;
        add("layout " + std::to_string(layout.bits) + "x" + std::to_string(layout.planes),
            Cat(Header(f), Bytes(2000, 1)), layout.outcome, layout.message);
    }
    f = {};
    f.xMin = 5;
    f.xMax = 4;
    add("window of no columns", Cat(Header(f), Bytes(8, 1)), TOutcome::LoadsEmpty);
    f.xMin = 6;
    add("inverted window across", Cat(Header(f), Bytes(8, 1)), TOutcome::InvalidGraphic, invalid);
    f = {};
    f.yMin = 0xFFFF;
    add("inverted window down", Cat(Header(f), Bytes(8, 1)), TOutcome::InvalidGraphic, invalid);
    f = {};
    f.bytesPerLine = 3;
    add("rows shorter than the width", Cat(Header(f), Bytes(8, 1)), TOutcome::InvalidGraphic, invalid);
    f = {};
    f.bits = 1;
    f.xMax = 16;
    f.bytesPerLine = 2;
    add("bit rows one byte short", Cat(Header(f), Bytes(8, 1)), TOutcome::InvalidGraphic, invalid);
    f = {};
    f.xMax = 0xFFFE;
    f.yMax = 0xFFFF;
    f.bytesPerLine = 0xFFFF;
    f.encoding = 1;
    add("beyond the ceiling", Cat(Header(f), Bytes(100, 0xC1)), TOutcome::InvalidGraphic, tooLarge);
    f = {};
    f.bits = 1;
    f.planes = 4;
    f.xMax = 0;
    f.yMax = 0x7FFF;
    f.bytesPerLine = 0xFFFF;
    add("long padded planes, read a row at a time", Cat(Header(f), Bytes(100, 0xC1)), TOutcome::Loads);
    f = {};
    f.xMax = 0x4FFF;
    f.yMax = 0x4FFF;
    f.bytesPerLine = 0x5000;
    f.planes = 3;
    add("true colour beyond the ceiling", Cat(Header(f), Bytes(100, 0xC1)), TOutcome::InvalidGraphic, tooLarge);
    f = {};
    f.encoding = 1;
    f.xMax = 1999;
    f.yMax = 999;
    f.bytesPerLine = 2000;
    add("run-length data far short", Cat(Header(f), Bytes(50, 0xFF)), TOutcome::Loads);
    add("run-length ending in a run byte", Cat(Header(f), Bytes(1, 0xC5)), TOutcome::Loads);
    f.encoding = 0;
    add("plain data far short", Cat(Header(f), Bytes(50, 0x33)), TOutcome::Loads);
    add("no data", Header(f), TOutcome::Loads);
    // 228 bytes that claim 900 million pixels: rows no data reach cost nothing.
    f = {};
    f.encoding = 1;
    f.xMax = f.yMax = 29999;
    f.bytesPerLine = 30000;
    Bytes runs;
    for (int i = 0; i < 50; ++i) runs.insert(runs.end(), {0xFF, 0x41});
    add("run-length 30000 x 30000 in 228 bytes", Cat(Header(f), runs), TOutcome::Loads);
    f.bits = 8;
    f.planes = 4;
    f.bytesPerLine = 0xFFFF;
    f.yMax = 3;
    add("four planes of long rows", Cat(Header(f), Bytes(700, 0x33)), TOutcome::Loads);
    return cases;
}

class PCXMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(PCXMalformed, GivesASoundBitmapOrTheReadersErrorQuickly) {
    const MalformedCase& c = GetParam();
    TPCXGraphic picture;
    ExpectOutcome(picture, c.file, c.outcome, c.message);
}

INSTANTIATE_TEST_SUITE_P(All, PCXMalformed, testing::ValuesIn(MalformedCases()));

}  // namespace
