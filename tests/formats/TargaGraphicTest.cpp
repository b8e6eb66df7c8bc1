// The Targa reader: every fixture made by ppmtotga, Pillow and our script,
// compared pixel by pixel with Pillow's or tgatoppm's decode of the same file
// (fixtures/targa/MAKE.sh); the content test; hand-built files for the map
// rules, short data and image types; malformed headers.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <unistd.h>

#include "GraphicFormats.h"
#include "GraphicStrings.h"
#include "Jpeg.h"
#include "MalformedInput.h"
#include "PeerReference.h"

namespace {

using namespace malformed_input;
using namespace peer_reference;

// Each test hands a Targa file to the TTargaGraphic reader and checks the bitmap, the palette, the
// header properties or the error that comes out. Fixture files on disk and malformed files are
// listed in tables that feed parameterised tests. The other files are built in memory: a
// THeaderFields is changed where the case needs it, Header packs it, and Cat appends the map and
// pixel bytes. Only the registry test loads through TPicture, so only there are the format units
// initialised and finalised.
const std::string Fixtures = FIXTURE_DIR "/targa/";

struct FixtureCase {
    const char* file;  // the reference is the same name with .ppm or .pam
    TPixelFormat format;
    // The content test judges the map entry size also without a map, and
    // these writers store 0 there in files without one.
    bool recognized = false;
};

// googletest prints a parameter through this operator, so a failure names the fixture file instead
// of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const FixtureCase& c) { return out << c.file; }

const FixtureCase FixtureCases[] = {
    {"netpbm_rgb.tga", TPixelFormat::pf24bit},
    {"netpbm_rgb_norle.tga", TPixelFormat::pf24bit},
    {"netpbm_cmap.tga", TPixelFormat::pf8bit, true},
    {"netpbm_cmap_norle.tga", TPixelFormat::pf8bit, true},
    {"netpbm_cmap16.tga", TPixelFormat::pf8bit, true},
    {"netpbm_mono.tga", TPixelFormat::pf8bit},
    {"netpbm_mono_norle.tga", TPixelFormat::pf8bit},
    {"pillow_rgb_rle.tga", TPixelFormat::pf24bit},
    {"pillow_rgb_top.tga", TPixelFormat::pf24bit},
    {"pillow_rgba.tga", TPixelFormat::pf32bit},
    {"pillow_rgba_rle_top.tga", TPixelFormat::pf32bit},
    {"pillow_grey.tga", TPixelFormat::pf8bit},
    {"pillow_grey_rle.tga", TPixelFormat::pf8bit},
    {"pillow_grey_alpha.tga", TPixelFormat::pf8bit},
    {"pillow_grey_alpha_rle_top.tga", TPixelFormat::pf8bit},
    {"pillow_palette.tga", TPixelFormat::pf8bit, true},
    {"pillow_palette_rle.tga", TPixelFormat::pf8bit, true},
    {"own_rgb16.tga", TPixelFormat::pf15bit},
    {"own_rgb15.tga", TPixelFormat::pf15bit},
    {"own_rgb16_rle.tga", TPixelFormat::pf15bit},
    {"own_bgr_rle_across_rows.tga", TPixelFormat::pf24bit},
    {"own_bgr_right_to_left.tga", TPixelFormat::pf24bit},
    {"own_bgr_right_to_left_top.tga", TPixelFormat::pf24bit},
    {"own_bgr_with_map.tga", TPixelFormat::pf24bit, true},
    {"own_map_first_entry.tga", TPixelFormat::pf8bit, true},
    {"own_map_rle_across_rows.tga", TPixelFormat::pf8bit, true},
    {"own_grey_with_map.tga", TPixelFormat::pf8bit, true},
};

class TargaFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(TargaFixtures, MatchThePeerDecode) {
    TTargaGraphic picture;
    ExpectFixtureMatches(picture, Fixtures + GetParam().file, GetParam().format, GetParam().recognized);
}

INSTANTIATE_TEST_SUITE_P(All, TargaFixtures, testing::ValuesIn(FixtureCases));

// The parameterised test visits only the rows of the table, so a fixture added without a row would
// go undecoded; comparing the counts turns that into a failure.
TEST(TargaFixtureTable, HoldsEveryFixture) { EXPECT_EQ(FixtureFileCount(Fixtures, ".tga"), std::size(FixtureCases)); }

// ---------------------------------------------------------------- hand-built files

struct THeaderFields {
    // Left alone, the fields describe a plain 2 x 2 true-colour picture of 24 bits without a map,
    // which needs 12 bytes of pixels. Descriptor 0x20 puts the top row first, so stored row 0 is
    // ScanLine(0).
    uint8_t idLength = 0, colorMapType = 0, imageType = 2;
    uint16_t firstEntry = 0, mapLength = 0;
    uint8_t entrySize = 0;
    uint16_t width = 2, height = 2;
    uint8_t depth = 24, descriptor = 0x20;
};

// Builds the 18 header bytes one by one, because the struct in memory has padding and its words
// follow the machine's byte order. The file has neither: 3 single bytes, two map words, the entry
// size, then four words and two bytes.
Bytes Header(const THeaderFields& f) {
    // Targa words are little-endian: a width of 300 becomes 0x2C, 0x01.
    auto word = [](uint16_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8)}; };
    Bytes b{f.idLength, f.colorMapType, f.imageType};
    // The two zero words are the picture's x and y origin; they must stay so that width lands at
    // offset 12 and depth at offset 16.
    for (const Bytes& part : {word(f.firstEntry), word(f.mapLength), Bytes{f.entrySize}, word(0), word(0),
                              word(f.width), word(f.height), Bytes{f.depth, f.descriptor}})
        b.insert(b.end(), part.begin(), part.end());
    return b;
}

PALETTEENTRY Entry(const TBitmap& bitmap, unsigned index) {
    PALETTEENTRY entry{};
    // A non-fatal check, since ASSERT_EQ cannot be used in a function that returns a value. For an
    // index past the palette the test fails here and goes on with a zeroed entry.
    EXPECT_EQ(GetPaletteEntries(bitmap.Palette(), index, 1, &entry), 1u);
    return entry;
}

// 16-bit map entries are widened with their high bits repeated, so that
// white is 255 as in the bitmap's own 5-5-5 pixels; they are placed from the
// map's first entry index on.
TEST(TargaColorMap, SixteenBitEntriesWidenWithTheirHighBitsFromTheFirstIndex) {
    THeaderFields f;
    f.colorMapType = 1;
    f.imageType = 1;
    f.firstEntry = 2;
    f.mapLength = 3;
    f.entrySize = 16;
    f.depth = 8;
    // Read as little-endian words these are 0x7FFF, 0x0001 and 0x4010. The last one splits into
    // red 0x4010 >> 10 = 16, green 0 and blue 16.
    const Bytes map{0xFF, 0x7F, 0x01, 0x00, 0x10, 0x40};  // white; blue 1; red 16, green 0, blue 16
    TTargaGraphic picture;
    LoadBytes(picture, Cat(Cat(Header(f), map), Bytes{2, 3, 4, 0}));
    ASSERT_EQ(picture.PixelFormat(), TPixelFormat::pf8bit);
    // Asked for no entries, GetPaletteEntries returns the palette's size: the first index 2 plus 3
    // map entries makes 5.
    ASSERT_EQ(GetPaletteEntries(picture.Palette(), 0, 0, nullptr), 5u);
    EXPECT_EQ(Entry(picture, 0).peRed, 0);
    const PALETTEENTRY white = Entry(picture, 2), blue = Entry(picture, 3), purple = Entry(picture, 4);
    EXPECT_EQ(white.peRed + white.peGreen + white.peBlue, 3 * 255);
    // Five bits v widen to v << 3 | v >> 2: 1 gives 8 + 0 = 8, 16 gives 128 + 4 = 132, and 31
    // gives 248 + 7 = 255.
    EXPECT_EQ(blue.peBlue, 8);
    EXPECT_EQ(blue.peRed, 0);
    EXPECT_EQ(purple.peRed, 132);
    EXPECT_EQ(purple.peGreen, 0);
    EXPECT_EQ(purple.peBlue, 132);
    // The pixel keeps its stored index 2. The first index moves the map entries within the palette
    // and must not be subtracted from the pixels as well.
    EXPECT_EQ(static_cast<const uint8_t*>(picture.ScanLine(0))[0], 2);
}

TEST(TargaColorMap, EntriesBeyondIndex255AreDropped) {
    THeaderFields f;
    f.colorMapType = 1;
    f.imageType = 1;
    // Ten entries from 250 on would fill indexes 250 to 259; only the first six have a place in a
    // palette of 256.
    f.firstEntry = 250;
    f.mapLength = 10;
    f.entrySize = 24;
    f.width = 1;
    f.height = 1;
    f.depth = 8;
    Bytes map;
    // Map entries are stored blue, green, red, so the value 100 + i is the red one. Index 255 is
    // entry i = 5 and must show red 105.
    for (int i = 0; i < 10; ++i) map.insert(map.end(), {uint8_t(i), uint8_t(i), uint8_t(100 + i)});
    TTargaGraphic picture;
    LoadBytes(picture, Cat(Cat(Header(f), map), Bytes{255}));
    ASSERT_EQ(GetPaletteEntries(picture.Palette(), 0, 0, nullptr), 256u);
    EXPECT_EQ(Entry(picture, 250).peRed, 100);
    EXPECT_EQ(Entry(picture, 255).peRed, 105);
}

// The entry size is judged also where no map follows, so a true-colour file
// of entry size 0 is not taken for a Targa file.
TEST(TargaRecognize, KnowsTheTypesTheEntrySizeAndTheDepth) {
    THeaderFields f;
    const Bytes pixels(12, 0x40);
    auto recognized = [](const Bytes& file) {
        TMemoryStream stream;
        stream.WriteBuffer(file.data(), int64_t(file.size()));
        stream.SetPosition(0);
        const bool result = TTargaGraphic().RecognizeStream(stream);
        EXPECT_EQ(stream.Position(), 0);
        return result;
    };
    EXPECT_FALSE(recognized(Cat(Header(f), pixels))) << "entry size 0";
    f.entrySize = 24;
    EXPECT_TRUE(recognized(Cat(Header(f), pixels)));
    f.colorMapType = 1;
    f.entrySize = 32;
    EXPECT_TRUE(recognized(Cat(Header(f), pixels)));
    f.entrySize = 8;
    EXPECT_FALSE(recognized(Cat(Header(f), pixels)));
    f.entrySize = 16;
    EXPECT_FALSE(recognized(Header(f))) << "exactly 18 bytes";
    f.colorMapType = 2;
    EXPECT_FALSE(recognized(Cat(Header(f), pixels)));
    f.colorMapType = 0;
    f.depth = 12;
    EXPECT_FALSE(recognized(Cat(Header(f), pixels)));
    f.depth = 16;
    f.imageType = 4;
    EXPECT_FALSE(recognized(Cat(Header(f), pixels)));
}

// Map entries of any size but 24 and 32 bits are 16-bit words: an 8-bit map
// of two entries takes four bytes, and the pixels follow them.
TEST(TargaColorMap, EntriesOfEightBitsAreReadAsWords) {
    THeaderFields f;
    f.colorMapType = 1;
    f.imageType = 1;
    f.mapLength = 2;
    f.entrySize = 8;
    f.width = 2;
    f.height = 1;
    f.depth = 8;
    const Bytes map{0x00, 0x7C, 0x1F, 0x00};  // red, blue
    TTargaGraphic picture;
    LoadBytes(picture, Cat(Cat(Header(f), map), Bytes{1, 0}));
    ASSERT_EQ(GetPaletteEntries(picture.Palette(), 0, 0, nullptr), 2u);
    EXPECT_EQ(Entry(picture, 0).peRed, 255);
    EXPECT_EQ(Entry(picture, 1).peBlue, 255);
    EXPECT_EQ(Entry(picture, 1).peRed, 0);
    const auto* row = static_cast<const uint8_t*>(picture.ScanLine(0));
    EXPECT_EQ(Bytes(row, row + 2), (Bytes{1, 0}));
}

// The decoder gets the bytes a row's read brought, not a whole buffer: a
// file that ends after its first row must not show that row again.
TEST(TargaRunLength, RowsPastTheEndOfTheDataStayBlack) {
    THeaderFields f;
    f.imageType = 10;
    f.width = 4;
    f.height = 3;
    // A packet byte with its high bit clear starts a literal of its low seven bits plus one: 0x03
    // means four pixels, here 12 bytes, which is exactly row 0.
    const Bytes row0{0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    TTargaGraphic picture;
    LoadBytes(picture, Cat(Header(f), row0));
    ASSERT_EQ(picture.Height(), 3);
    EXPECT_EQ(static_cast<const uint8_t*>(picture.ScanLine(0))[11], 12);
    for (int y = 1; y < 3; ++y) {
        const auto* row = static_cast<const uint8_t*>(picture.ScanLine(y));
        EXPECT_EQ(Bytes(row, row + 12), Bytes(12, 0)) << "row " << y;
    }
}

TEST(TargaRunLength, APacketCutByTheEndOfTheFileGivesWhatIsThere) {
    THeaderFields f;
    f.imageType = 10;
    f.width = 3;
    f.height = 1;
    // A literal of three pixels of which one and a half are stored.
    TTargaGraphic picture;
    LoadBytes(picture, Cat(Header(f), Bytes{0x02, 9, 8, 7, 6, 5}));
    const auto* row = static_cast<const uint8_t*>(picture.ScanLine(0));
    // The literal announces 9 bytes and 5 are there. The whole pixel 9, 8, 7 is kept, the half
    // pixel 6, 5 is not written, and the rest of the row stays zero.
    EXPECT_EQ(Bytes(row, row + 9), (Bytes{9, 8, 7, 0, 0, 0, 0, 0, 0}));
}

// Type 0 holds no pixels, and the reader reads none of a type it does not
// know (4 is a reserved type): the bitmap keeps the header's size and format.
TEST(TargaImageType, NoPixelDataGivesTheHeadersSizeAndFormat) {
    for (uint8_t type : {0, 4}) {
        SCOPED_TRACE(int(type));
        THeaderFields f;
        f.imageType = type;
        f.width = 5;
        f.height = 3;
        f.depth = 32;
        TTargaGraphic picture;
        LoadBytes(picture, Cat(Header(f), Bytes(60, 0x55)));
        EXPECT_EQ(picture.Width(), 5);
        EXPECT_EQ(picture.Height(), 3);
        EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf32bit);
        const auto* row = static_cast<const uint8_t*>(picture.ScanLine(2));
        EXPECT_EQ(Bytes(row, row + 20), Bytes(20, 0));
    }
}

TEST(TargaImageType, ColorMappedWithoutAMapKeepsTheDefaultPalette) {
    THeaderFields f;
    f.imageType = 1;
    f.depth = 8;
    TTargaGraphic picture;
    LoadBytes(picture, Cat(Header(f), Bytes{0, 1, 2, 3}));
    EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(GetPaletteEntries(picture.Palette(), 0, 0, nullptr), 256u);
    // Rows are two pixels wide, so the second pixel of row 1 is the fourth byte, 3; with no map in
    // the file, no pixel byte may be taken for map data.
    EXPECT_EQ(static_cast<const uint8_t*>(picture.ScanLine(1))[1], 3);
}

TEST(TargaProperties, FollowThePixelDepthAndImageType) {
    struct Case {
        uint8_t type, depth;
        TColorModel model;
        // `bits` counts one sample and `pixelBits` the whole pixel: 16-bit grey with alpha is two
        // samples of 8. Depth 12 fits no colour model, so samples and pixel bits are 0, yet
        // ReadHeader still succeeds.
        uint8_t bits, samples, pixelBits;
        TCompressionKind compression;
    };
    const Case cases[] = {
        {3, 8, TColorModel::cmGray, 8, 1, 8, ckNone},
        {11, 16, TColorModel::cmGrayAlpha, 8, 2, 16, ckRunLength},
        {9, 8, TColorModel::cmIndexed, 8, 1, 8, ckRunLength},
        {2, 15, TColorModel::cmRGB, 5, 3, 15, ckNone},
        {10, 24, TColorModel::cmRGB, 8, 3, 24, ckRunLength},
        {2, 32, TColorModel::cmRGBA, 8, 4, 32, ckNone},
        {2, 12, TColorModel::cmNone, 8, 0, 0, ckNone},
    };
    for (const Case& c : cases) {
        THeaderFields f;
        f.imageType = c.type;
        f.depth = c.depth;
        // A width above 255 needs both bytes of its word; 300 read with the bytes swapped would be
        // 11265.
        f.width = 300;
        f.height = 7;
        const Bytes file = Header(f);
        TMemoryStream stream;
        stream.WriteBuffer(file.data(), int64_t(file.size()));
        stream.SetPosition(0);
        TTargaGraphic picture;
        EXPECT_TRUE(picture.ReadHeader(stream, 0));
        const TImageProperties& p = picture.Properties();
        SCOPED_TRACE(int(c.depth));
        EXPECT_EQ(p.ColorModel, c.model);
        EXPECT_EQ(p.BitsPerSample, c.bits);
        EXPECT_EQ(p.SamplesPerPixel, c.samples);
        EXPECT_EQ(p.PixelBits, c.pixelBits);
        EXPECT_EQ(p.CompressionScheme, c.compression);
        EXPECT_EQ(p.Width, 300u);
        EXPECT_EQ(p.Height, 7u);
        EXPECT_EQ(p.Gamma, 1.0f);
    }
}

// ---------------------------------------------------------------- malformed headers

struct MalformedCase {
    const char* name;
    Bytes file;
    // Loads is an outcome too: several damaged files must still give a bitmap rather than an
    // error.
    TOutcome outcome;
    const char* message;  // for the errors, "" for any
};

std::ostream& operator<<(std::ostream& out, const MalformedCase& c) { return out << c.name; }

Bytes WithHeader(THeaderFields f, const Bytes& rest = {}) { return Cat(Header(f), rest); }

std::vector<MalformedCase> MalformedCases() {
    using namespace GraphicStrings;
    THeaderFields f;
    std::vector<MalformedCase> cases;
    auto add = [&](const char* name, const Bytes& file, TOutcome outcome, const char* message = "") {
        cases.push_back({name, file, outcome, message});
    };
    add("empty file", {}, TOutcome::ReadError, "Erreur de lecture du flux");
    add("short header", Bytes(17, 0), TOutcome::ReadError, "Erreur de lecture du flux");
    // An image type the reader does not know holds no pixels it reads.
    for (uint8_t type : {4, 7, 8, 12, 32, 255}) {
        f = {};
        f.imageType = type;
        add("unknown image type", WithHeader(f, Bytes(12, 1)), TOutcome::Loads);
    }
    // Read as 16-bit words.
    for (uint8_t size : {0, 8, 17, 33, 255}) {
        f = {};
        f.colorMapType = 1;
        f.mapLength = 4;
        f.entrySize = size;
        add("unknown map entry size", WithHeader(f, Bytes(64, 1)), TOutcome::Loads);
    }
    for (uint8_t depth : {0, 1, 7, 33, 255}) {
        f = {};
        f.depth = depth;
        add("unknown pixel depth", WithHeader(f, Bytes(64, 1)), TOutcome::ColorConversion, InvalidSampleCount);
    }
    f = {};
    f.width = f.height = 0xFFFF;
    f.depth = 32;
    const char* tooLarge = "Cannot load image. The TGA image is too large.";
    add("beyond the ceiling", WithHeader(f), TOutcome::InvalidGraphic, tooLarge);
    f.imageType = 10;
    add("run-length beyond the ceiling", WithHeader(f), TOutcome::InvalidGraphic, tooLarge);
    f = {};
    f.width = 0xFFFF;
    f.height = 0x3FFF;
    f.depth = 8;
    f.imageType = 3;
    add("plain rows far beyond the file", WithHeader(f, Bytes(100, 1)), TOutcome::ReadError);
    f = {};
    f.idLength = 200;
    add("image ID beyond the file", WithHeader(f, Bytes(10, 1)), TOutcome::ReadError);
    f = {};
    f.colorMapType = 1;
    f.mapLength = 0xFFFF;
    f.entrySize = 32;
    add("map beyond the file", WithHeader(f, Bytes(10, 1)), TOutcome::ReadError);
    f.imageType = 9;
    f.depth = 8;
    add("map beyond the file before run-length rows", WithHeader(f, Bytes(10, 1)), TOutcome::ReadError);
    f = {};
    f.width = 0;
    // A zero side is a picture of no pixels, shown empty, however high.
    f.height = 0xFFFF;
    add("no width", WithHeader(f, Bytes(12, 1)), TOutcome::LoadsEmpty);
    f = {};
    f.imageType = 11;
    f.depth = 16;
    f.width = 300;
    add("run-length grey with alpha, no data", WithHeader(f), TOutcome::Loads);
    f = {};
    f.imageType = 9;
    f.depth = 8;
    f.width = 200;
    f.height = 100;
    f.descriptor = 0x10;
    add("runs of 128 pixels in every row, mirrored", WithHeader(f, Bytes(4000, 0xFF)), TOutcome::Loads);
    f.depth = 32;
    f.imageType = 10;
    add("literals cut in every row", WithHeader(f, Bytes(999, 0x7F)), TOutcome::Loads);
    f = {};
    f.colorMapType = 1;
    f.imageType = 1;
    f.firstEntry = 0xFFFF;
    f.mapLength = 0xFFFF;
    f.entrySize = 15;
    f.depth = 8;
    add("map placed past every palette index", WithHeader(f, Cat(Bytes(2 * 0xFFFF, 0x55), Bytes(4, 7))),
        TOutcome::Loads);
    return cases;
}

class TargaMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(TargaMalformed, GivesASoundBitmapOrTheReadersErrorQuickly) {
    const MalformedCase& c = GetParam();
    TTargaGraphic picture;
    ExpectOutcome(picture, c.file, c.outcome, c.message);
}

INSTANTIATE_TEST_SUITE_P(All, TargaMalformed, testing::ValuesIn(MalformedCases()));

// ---------------------------------------------------------------- registry

TEST(TargaRegistry, LoadsAnUpperCaseExtension) {
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tavrelin_targa_registry_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The extension is what is tested here: the content is an ordinary fixture, and only its copy
    // has the upper-case name.
    const std::filesystem::path copy = folder / "IMG.TGA";
    std::filesystem::copy_file(Fixtures + "pillow_rgb_top.tga", copy, std::filesystem::copy_options::overwrite_existing);
    InitializeJpegUnit();
    InitializeGraphicFormatsUnit();
    TPicture picture;
    picture.LoadFromFile(copy.string());
    EXPECT_NE(dynamic_cast<TTargaGraphic*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 37);
    // The units are finalised in the reverse order of their initialisation.
    FinalizeGraphicFormatsUnit();
    FinalizeJpegUnit();
    std::filesystem::remove_all(folder);
}

}  // namespace
