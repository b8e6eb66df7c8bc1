// The Photoshop reader: ImageMagick's files compared pixel by pixel with
// ImageMagick's decode, hand-built files for the layouts ImageMagick does not
// write, and a table of malformed headers.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <string>

#include "GraphicFormats.h"
#include "GraphicStrings.h"
#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;
using namespace GraphicStrings;

std::string Fixture(const std::string& name) { return FIXTURE_DIR "/psd/" + name; }

// Photoshop numbers are big-endian, so the high byte goes first: 300 is written as 01 2C. Bits
// above the low 16 are dropped.
void Put16(Bytes& out, uint32_t v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void Put32(Bytes& out, uint32_t v) {
    // The shift must be signed: the loop ends when it reaches -8, which an unsigned counter could
    // not do. 1000 is written as 00 00 03 E8.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// A Photoshop file: the 26-byte header, the colour mode data, empty image
// resources and layers, the compression word and `data` (the row byte
// counts, when run-length, and the rows).
struct PSDRecipe {
    // The defaults describe a 2 x 2 RGB picture of 8 bits with raw rows, lacking only its samples.
    // The tests name just the fields they change, and C++20 wants those in the order declared
    // here, so reordering the fields breaks the tests' initializers.
    uint16_t Channels = 3;
    uint32_t Width = 2, Height = 2;
    uint16_t Depth = 8;
    uint16_t Mode = 3;  // RGB
    Bytes ColorData = {};
    // 0 is raw and 1 is run-length. With 1, Data must begin with a 16-bit byte count for each row
    // of each channel, as MakePSD does not add them.
    uint16_t Compression = 0;
    Bytes Data = {};
    uint16_t Version = 1;
    // MakePSD copies exactly four characters, so a replacement must have at least four.
    const char* Signature = "8BPS";
};

Bytes MakePSD(const PSDRecipe& s) {
    // Nothing is checked, so a recipe can describe a broken file on purpose. The fields up to the
    // mode fill bytes 0 to 25, which puts the colour data's length at offset 26; a test below
    // patches that byte directly.
    Bytes out(s.Signature, s.Signature + 4);
    Put16(out, s.Version);
    out.insert(out.end(), 6, 0);
    Put16(out, s.Channels);
    // The file stores the height before the width, the reverse of the order in PSDRecipe.
    Put32(out, s.Height);
    Put32(out, s.Width);
    Put16(out, s.Depth);
    Put16(out, s.Mode);
    Put32(out, uint32_t(s.ColorData.size()));
    out.insert(out.end(), s.ColorData.begin(), s.ColorData.end());
    Put32(out, 0);  // image resources
    Put32(out, 0);  // layer and mask information
    // The compression word comes after all three length-prefixed sections. With no colour data it
    // sits at offset 38 and the samples begin at 40.
    Put16(out, s.Compression);
    out.insert(out.end(), s.Data.begin(), s.Data.end());
    return out;
}

// Raw rows of `channels` planes of a 2 x 2 picture of 8 bits, plane c
// holding the bytes base + 16 c + pixel index.
Bytes RawPlanes(int channels, uint8_t base = 10) {
    // Planes follow one another whole and are not interleaved: RawPlanes(3) is 10 to 13, 26 to 29,
    // then 42 to 45. Distinct values in each place make a swapped channel or pixel visible.
    Bytes data;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 4; ++i) data.push_back(uint8_t(base + 16 * c + i));
    return data;
}

struct FixtureCase {
    // The stem of both files, name.psd and name.ref.png, and also the suffix of the test's name,
    // so it must be unique and use only letters, digits and underscores.
    const char* name;
    TPixelFormat format;
    int tolerance;  // 16-bit CMYK: 255 less the narrowed ink rounds up where the narrowed light rounds down
    bool alpha;     // the bitmap keeps the alpha channel
};

class PSDFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(PSDFixtures, MatchImageMagick) {
    const FixtureCase& c = GetParam();
    const TReferencePicture ref = ReadReferencePNG(Fixture(std::string(c.name) + ".ref.png"));
    TPSDGraphic picture;
    picture.LoadFromFile(Fixture(std::string(c.name) + ".psd"));
    // The loops below run over the reference's size and read both pictures, so a difference in
    // size has to stop the test first.
    ASSERT_EQ(picture.Width(), ref.Width);
    ASSERT_EQ(picture.Height(), ref.Height);
    EXPECT_EQ(picture.PixelFormat(), c.format);
    // A 16-bit reference is brought down to 8 bits before the comparison, as the loaded bitmap
    // holds 8 bits a channel at most.
    const auto narrow = [&](int v) { return ref.Depth == 16 ? Narrow16(v) : v; };
    // Both loops stop at five mismatches, so a picture that is wrong throughout does not flood the
    // log.
    int mismatches = 0;
    for (int y = 0; y < ref.Height && mismatches < 5; ++y)
        for (int x = 0; x < ref.Width && mismatches < 5; ++x) {
            const Pixel want = ref.At(x, y);
            const Pixel got = BitmapPixel(picture, x, y);
            const bool same = std::abs(narrow(want.R) - got.R) <= c.tolerance &&
                              std::abs(narrow(want.G) - got.G) <= c.tolerance &&
                              std::abs(narrow(want.B) - got.B) <= c.tolerance &&
                              (!c.alpha || narrow(want.A) == got.A);
            // The increment sits in the condition to count the mismatch; its result is at least 1
            // there, so it never blocks the report.
            if (!same && ++mismatches)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): ImageMagick " << narrow(want.R) << ","
                              << narrow(want.G) << "," << narrow(want.B) << "," << narrow(want.A) << " ours " << got.R
                              << "," << got.G << "," << got.B << "," << got.A;
        }
}

const FixtureCase fixtureCases[] = {
    {"bitmap_raw", TPixelFormat::pf1bit, 0, false},    {"bitmap_rle", TPixelFormat::pf1bit, 0, false},
    {"grey8_raw", TPixelFormat::pf8bit, 0, false},     {"grey8_rle", TPixelFormat::pf8bit, 0, false},
    {"grey16_raw", TPixelFormat::pf8bit, 0, false},    {"grey16_rle", TPixelFormat::pf8bit, 0, false},
    {"rgb8_raw", TPixelFormat::pf24bit, 0, false},     {"rgb8_rle", TPixelFormat::pf24bit, 0, false},
    {"rgb16_raw", TPixelFormat::pf24bit, 0, false},    {"rgb16_rle", TPixelFormat::pf24bit, 0, false},
    {"rgba_raw", TPixelFormat::pf32bit, 0, true},      {"rgba_rle", TPixelFormat::pf32bit, 0, true},
    {"cmyk8_raw", TPixelFormat::pf24bit, 0, false},    {"cmyk8_rle", TPixelFormat::pf24bit, 0, false},
    {"cmyk16_raw", TPixelFormat::pf24bit, 1, false},   {"cmyk16_rle", TPixelFormat::pf24bit, 1, false},
    {"indexed_raw", TPixelFormat::pf8bit, 0, false},   {"indexed_rle", TPixelFormat::pf8bit, 0, false},
};
INSTANTIATE_TEST_SUITE_P(ImageMagick, PSDFixtures, testing::ValuesIn(fixtureCases),
                         [](const testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

TEST(PSDGraphic, ReadsAPictureInsideALargerStream) {
    TPSDGraphic picture;
    LoadBytes(picture, ReadFileBytes(Fixture("rgb8_rle.psd")), 7);
    TPSDGraphic alone;
    alone.LoadFromFile(Fixture("rgb8_rle.psd"));
    ASSERT_EQ(picture.Width(), 13);
    // A pf24bit row of 13 pixels is 39 bytes. Only those are compared, which leaves out any
    // padding at the end of the row.
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(std::memcmp(picture.ScanLine(y), alone.ScanLine(y), 13 * 3), 0) << "row " << y;
}

// Layouts ImageMagick does not write, each shown by pixel (x, 0) of a
// hand-built 2 x 2 picture whose plane c holds 10 + 16 c + pixel index.
TEST(PSDGraphic, HandBuiltLayouts) {
    struct Case {
        const char* what;
        PSDRecipe recipe;
        TPixelFormat format;
        int x;
        Pixel want;
    };
    Bytes longTable(1000, 0);
    longTable[1] = 200, longTable[256 + 1] = 100, longTable[512 + 1] = 50, longTable[800] = 99;
    PSDRecipe indexed{.Channels = 1, .Mode = 2, .ColorData = longTable, .Data = Bytes{0, 1, 1, 0}};
    Bytes cmykAlpha(12, 255);  // no cyan, magenta or yellow ink
    cmykAlpha.insert(cmykAlpha.end(), 4, 0);   // full black
    cmykAlpha.insert(cmykAlpha.end(), 4, 77);  // alpha
    const Case cases[] = {
        {"RGB with 5 channels: the fourth is alpha, the fifth skipped", {.Channels = 5, .Data = RawPlanes(5)},
         TPixelFormat::pf32bit, 1, {11, 27, 43, 59}},
        {"multichannel with 3: as RGB", {.Channels = 3, .Mode = 7, .Data = RawPlanes(3)}, TPixelFormat::pf24bit, 0,
         {10, 26, 42, 255}},
        {"multichannel with 2: channel 0 as grey", {.Channels = 2, .Mode = 7, .Data = RawPlanes(2)},
         TPixelFormat::pf8bit, 1, {11, 11, 11, 255}},
        {"duotone with its ink data: channel 0 as grey",
         {.Channels = 1, .Mode = 8, .ColorData = Bytes(10, 7), .Data = RawPlanes(1)}, TPixelFormat::pf8bit, 0,
         {10, 10, 10, 255}},
        {"CMYK with alpha: 24 bits, black from full black ink", {.Channels = 5, .Mode = 4, .Data = cmykAlpha},
         TPixelFormat::pf24bit, 0, {0, 0, 0, 255}},
        {"CMYK no ink", {.Channels = 4, .Mode = 4, .Data = Bytes(16, 255)}, TPixelFormat::pf24bit, 0,
         {255, 255, 255, 255}},
        {"CMYK full ink", {.Channels = 4, .Mode = 4, .Data = Bytes(16, 0)}, TPixelFormat::pf24bit, 0, {0, 0, 0, 255}},
        {"Lab with an extra channel: 24 bits",
         {.Channels = 4, .Mode = 9, .Data = Bytes{255, 255, 255, 255, 128, 128, 128, 128, 128, 128, 128, 128, 0, 0, 0, 0}},
         TPixelFormat::pf24bit, 0, {255, 255, 255, 255}},
        {"indexed: a table over 768 bytes gives its first 768", indexed, TPixelFormat::pf8bit, 1, {200, 100, 50, 255}},
        {"compression 2 reads as raw", {.Channels = 1, .Mode = 1, .Compression = 2, .Data = RawPlanes(1)},
         TPixelFormat::pf8bit, 1, {11, 11, 11, 255}},
        {"bitmap mode: a set bit is black", {.Channels = 1, .Depth = 1, .Mode = 0, .Data = Bytes{0x40, 0x00}},
         TPixelFormat::pf1bit, 1, {0, 0, 0, 255}},
        {"grey of 1 bit: a set bit is white", {.Channels = 1, .Depth = 1, .Mode = 1, .Data = Bytes{0x40, 0x00}},
         TPixelFormat::pf1bit, 1, {255, 255, 255, 255}},
        {"bitmap mode of 8 bits: grey, 0 is white", {.Channels = 1, .Mode = 0, .Data = RawPlanes(1)},
         TPixelFormat::pf8bit, 1, {244, 244, 244, 255}},
        {"version 2 read as version 1", {.Data = RawPlanes(3), .Version = 2}, TPixelFormat::pf24bit, 1,
         {11, 27, 43, 255}},
        {"version 0 read as version 1", {.Data = RawPlanes(3), .Version = 0}, TPixelFormat::pf24bit, 1,
         {11, 27, 43, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPSDGraphic picture;
        LoadBytes(picture, MakePSD(c.recipe));
        EXPECT_EQ(picture.PixelFormat(), c.format);
        const Pixel got = BitmapPixel(picture, c.x, 0);
        EXPECT_EQ(got.R, c.want.R);
        EXPECT_EQ(got.G, c.want.G);
        EXPECT_EQ(got.B, c.want.B);
        EXPECT_EQ(got.A, c.want.A);
    }
}

// Each run-length row is unpacked from its own stored size: a row that packs
// short or long does not shift the rows after it.
TEST(PSDGraphic, RunLengthRowsStandOnTheirOwn) {
    Bytes data;
    // All six byte counts come first, then the packed rows in the same order, plane by plane.
    for (uint16_t size : {2, 2, 2, 3, 2, 2}) Put16(data, size);  // red rows, green rows, blue rows
    // A control byte n up to 127 is followed by n + 1 literal bytes; one above 128 repeats the
    // next byte 257 - n times. So 0x00 gives one byte, 0xFD four copies and 0xFF two.
    data.insert(data.end(), {0x00, 5});                  // red row 0: one byte, the second stays 0
    data.insert(data.end(), {0xFD, 9});                  // red row 1: a run of 4, cut at 2
    data.insert(data.end(), {0xFF, 20});                 // green row 0: 20 20
    data.insert(data.end(), {0x01, 21, 22});             // green row 1: 21 22
    data.insert(data.end(), {0xFF, 30, 0xFF, 31});       // blue rows 0 and 1
    TPSDGraphic picture;
    LoadBytes(picture, MakePSD({.Compression = 1, .Data = data}));
    // Indexed by row, column, then channel. If unpacking ran on past a row's stored size, the red
    // of pixel (1, 0) would be 9, taken from the next row, and not 0.
    const int want[2][2][3] = {{{5, 20, 30}, {0, 20, 30}}, {{9, 21, 31}, {9, 22, 31}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const Pixel got = BitmapPixel(picture, x, y);
            EXPECT_EQ(got.R, want[y][x][0]) << x << "," << y;
            EXPECT_EQ(got.G, want[y][x][1]) << x << "," << y;
            EXPECT_EQ(got.B, want[y][x][2]) << x << "," << y;
        }
}

// Channels far longer than what is held of them at a time, with rows that
// straddle its edges: every pixel still comes from its own row and channel,
// raw and packed (literal packets of up to 128 bytes).
TEST(PSDGraphic, LongChannelsKeepEveryRowInPlace) {
    constexpr uint32_t width = 999, height = 700;
    const auto sample = [](uint32_t x, uint32_t y, int c) { return uint8_t(x * 7 + y * 13 + c * 50); };
    Bytes raw, sizes, packed;  // sizes: the row table, then the packed rows
    for (int c = 0; c < 3; ++c)
        for (uint32_t y = 0; y < height; ++y) {
            const size_t rowStart = packed.size();
            for (uint32_t x = 0; x < width; ++x) {
                raw.push_back(sample(x, y, c));
                if (x % 128 == 0) packed.push_back(uint8_t(std::min(width - x, 128u) - 1));
                packed.push_back(sample(x, y, c));
            }
            Put16(sizes, uint32_t(packed.size() - rowStart));
        }
    sizes.insert(sizes.end(), packed.begin(), packed.end());
    for (const bool runLength : {false, true}) {
        TPSDGraphic picture;
        LoadBytes(picture, MakePSD({.Width = width, .Height = height, .Compression = uint16_t(runLength),
                                    .Data = runLength ? sizes : raw}));
        ASSERT_EQ(picture.Height(), int(height));
        int mismatches = 0;
        for (uint32_t y = 0; y < height && mismatches < 5; ++y) {
            const auto* row = static_cast<const uint8_t*>(picture.ScanLine(int(y)));
            for (uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    if (row[3 * x + 2 - c] != sample(x, y, c) && ++mismatches <= 5)
                        ADD_FAILURE() << (runLength ? "packed" : "raw") << " pixel (" << x << ", " << y
                                      << ") channel " << c;
        }
    }
}

// Colour pictures read their planes in a stage of their own before the rows
// are transferred; grey and indexed ones transfer as they read.
TEST(PSDGraphic, ReportsTheStagesOfItsMode) {
    const auto stages = [](const std::string& file) {
        std::vector<std::string> seen;
        TPSDGraphic picture;
        picture.OnProgress = [&](TObject*, TProgressStage stage, uint8_t, bool, const TRect&, const std::string& text) {
            if (stage == TProgressStage::psStarting) seen.push_back(text);
            if (stage == TProgressStage::psEnding) seen.push_back("end");
        };
        TFileStream stream(Fixture(file), fmOpenRead | fmShareDenyWrite);
        picture.LoadFromStream(stream);
        return seen;
    };
    const std::vector<std::string> colour = {Preparing, "end", LoadingData, "end", Transfering, "end"};
    const std::vector<std::string> grey = {Preparing, "end", Transfering, "end"};
    for (const char* file : {"rgb8_raw.psd", "rgb16_rle.psd", "cmyk8_rle.psd", "rgba_raw.psd"}) {
        EXPECT_EQ(stages(file), colour) << file;
    }
    for (const char* file : {"grey8_rle.psd", "grey16_raw.psd", "indexed_raw.psd", "bitmap_rle.psd"}) {
        EXPECT_EQ(stages(file), grey) << file;
    }
}

// The bytes this process has read from files, as the kernel counts them.
int64_t BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = -1;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// A colour picture's channels lie one after the other: read from a file,
// each byte is read about once, however far apart a row's channels are.
TEST(PSDGraphic, ReadsAFileAboutOnce) {
    if (BytesReadSoFar() < 0) GTEST_SKIP() << "no read counts in /proc/self/io";
    constexpr uint32_t side = 300;  // each channel of 90000 bytes, more than the stream's buffer
    Bytes raw, packed;
    for (int c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < side * side; ++i) raw.push_back(uint8_t(i * 7 + c * 50));
    for (uint32_t row = 0; row < 3 * side; ++row) Put16(packed, 2 * ((side + 127) / 128));
    for (uint32_t row = 0; row < 3 * side; ++row)
        for (uint32_t left = side; left > 0; left -= std::min(left, 128u))
            packed.insert(packed.end(), {uint8_t(257 - std::min(left, 128u)), uint8_t(row)});
    for (const Bytes& file : {MakePSD({.Width = side, .Height = side, .Data = raw}),
                              MakePSD({.Width = side, .Height = side, .Compression = 1, .Data = packed})}) {
        char folder[] = "/tmp/tavrelin-psd-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string path = std::string(folder) + "/picture.psd";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        const int64_t before = BytesReadSoFar();
        {
            TFileStream stream(path, fmOpenRead | fmShareDenyWrite);
            TPSDGraphic picture;
            picture.LoadFromStream(stream);
            EXPECT_EQ(picture.Width(), int(side));
        }
        EXPECT_LT(BytesReadSoFar() - before, int64_t(file.size()) * 3 / 2);
        std::remove(path.c_str());
        rmdir(folder);
    }
}

TEST(PSDGraphic, ColourModesWithoutAConversionGiveABlankPicture) {
    // These modes load without an exception and keep the header's size. The red plane holds 13 at
    // pixel (1, 1), so reading 0 there shows that the samples were not copied.
    for (uint16_t mode : {5, 6, 10}) {
        TPSDGraphic picture;
        LoadBytes(picture, MakePSD({.Mode = mode, .Data = RawPlanes(3)}));
        EXPECT_EQ(picture.Width(), 2);
        EXPECT_EQ(picture.Height(), 2);
        EXPECT_EQ(BitmapPixel(picture, 1, 1).R, 0);
    }
}

TEST(PSDGraphic, RecognizesTheSignatureInEitherCaseAndVersionOneOnly) {
    auto recognized = [](const PSDRecipe& recipe) {
        TMemoryStream stream;
        const Bytes bytes = MakePSD(recipe);
        stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        stream.SetPosition(0);
        const bool result = TPSDGraphic().RecognizeStream(stream);
        // Recognition must leave the stream where it found it, so that a load can follow from the
        // same place.
        EXPECT_EQ(stream.Position(), 0);
        return result;
    };
    EXPECT_TRUE(recognized({.Data = RawPlanes(3)}));
    // Recognition is looser than loading: the malformed cases below expect the same lower-case
    // signature to be refused by the load.
    EXPECT_TRUE(recognized({.Data = RawPlanes(3), .Signature = "8bps"}));
    EXPECT_FALSE(recognized({.Data = RawPlanes(3), .Version = 2}));
    EXPECT_FALSE(recognized({.Data = RawPlanes(3), .Signature = "8BPT"}));
}

}  // namespace

namespace {

TEST(PSDGraphic, MalformedHeadersFailCleanly) {
    const std::string invalid = "Cannot load image. Invalid or unexpected PSD or PDD image format.";
    const std::string format = "Invalid color format in PSD or PDD file.";
    const std::string tooLarge = "Cannot load image. The PSD or PDD image is too large.";
    const std::string readError = platform_messages::ReadError;
    const std::string pixelFormat = "Format de pixel incorrect";
    Bytes colorDataPastEnd = MakePSD({.Data = RawPlanes(3)});
    colorDataPastEnd[26] = 0xFF;  // the colour mode data's length
    Bytes cutRows = MakePSD({.Data = RawPlanes(3)});
    cutRows.resize(cutRows.size() - 1);
    Bytes shortSizes;  // run-length sizes that add up to more than the file holds
    for (int i = 0; i < 6; ++i) Put16(shortSizes, 60000);
    Bytes manyChannels;  // 300 channels of which one is shown: the others' sizes are skipped
    for (int i = 0; i < 2 * 300; ++i) Put16(manyChannels, i < 2 ? 2 : 0);
    manyChannels.insert(manyChannels.end(), {0xFF, 7, 0xFF, 8});
    Bytes longRuns;  // every row a run of 128 bytes, cut at the row's end
    for (int i = 0; i < 6; ++i) Put16(longRuns, 2);
    for (int i = 0; i < 6; ++i) longRuns.insert(longRuns.end(), {0x81, 3});
    const std::vector<TMalformedCase> cases = {
        {"empty stream", {}, TOutcome::ReadError, readError},
        {"header cut short", Bytes(cutRows.begin(), cutRows.begin() + 20), TOutcome::ReadError, readError},
        {"another signature", MakePSD({.Data = RawPlanes(3), .Signature = "8BPT"}), TOutcome::InvalidGraphic, invalid},
        {"signature in lower case", MakePSD({.Data = RawPlanes(3), .Signature = "8bps"}), TOutcome::InvalidGraphic,
         invalid},
        {"depth 0", MakePSD({.Depth = 0}), TOutcome::ConversionError, InvalidSampleDepth},
        {"depth 32", MakePSD({.Depth = 32}), TOutcome::ConversionError, InvalidSampleDepth},
        {"depth 4", MakePSD({.Depth = 4, .Data = RawPlanes(3)}), TOutcome::InvalidGraphic, format},
        {"depth 264, read by its low byte as 8", MakePSD({.Depth = 264, .Data = RawPlanes(3)}), TOutcome::Loads},
        {"depth 1 outside bitmap mode", MakePSD({.Depth = 1, .Data = RawPlanes(3)}), TOutcome::InvalidGraphic,
         format},
        {"grey with alpha (ImageMagick)", ReadFileBytes(Fixture("greyalpha_raw.psd")), TOutcome::InvalidGraphic,
         pixelFormat},
        {"grey with alpha, run-length (ImageMagick)", ReadFileBytes(Fixture("greyalpha_rle.psd")),
         TOutcome::InvalidGraphic, pixelFormat},
        {"indexed of 2 channels", MakePSD({.Channels = 2, .Mode = 2, .ColorData = Bytes(768, 0), .Data = RawPlanes(2)}),
         TOutcome::InvalidGraphic, pixelFormat},
        {"bitmap mode of 2 channels", MakePSD({.Channels = 2, .Depth = 1, .Mode = 0, .Data = Bytes(4, 0)}),
         TOutcome::InvalidGraphic, pixelFormat},
        {"indexed of 16 bits", MakePSD({.Channels = 1, .Depth = 16, .Mode = 2, .Data = RawPlanes(2)}),
         TOutcome::InvalidGraphic, format},
        {"no channels", MakePSD({.Channels = 0}), TOutcome::ConversionError, InvalidSampleCount},
        {"RGB of 2 channels", MakePSD({.Channels = 2, .Data = RawPlanes(2)}), TOutcome::InvalidGraphic, format},
        {"CMYK of 3 channels", MakePSD({.Channels = 3, .Mode = 4, .Data = RawPlanes(3)}), TOutcome::InvalidGraphic,
         format},
        {"Lab of 2 channels", MakePSD({.Channels = 2, .Mode = 9, .Data = RawPlanes(2)}), TOutcome::InvalidGraphic,
         format},
        {"width beyond 32 bits signed", MakePSD({.Width = 0xFFFFFFFF, .Height = 1}), TOutcome::InvalidGraphic,
         tooLarge},
        {"picture beyond the bitmap ceiling", MakePSD({.Width = 100000, .Height = 100000}), TOutcome::InvalidGraphic,
         tooLarge},
        {"large picture, no rows", MakePSD({.Width = 8000, .Height = 8000}), TOutcome::ReadError, readError},
        {"large run-length picture, no sizes", MakePSD({.Width = 8000, .Height = 8000, .Compression = 1}),
         TOutcome::ReadError, readError},
        {"run-length sizes past the end", MakePSD({.Compression = 1, .Data = shortSizes}), TOutcome::ReadError,
         readError},
        {"raw rows cut short", cutRows, TOutcome::ReadError, readError},
        {"colour data past the end", colorDataPastEnd, TOutcome::ReadError, readError},
        {"300 channels, grey shown from the first",
         MakePSD({.Channels = 300, .Mode = 1, .Compression = 1, .Data = manyChannels}), TOutcome::Loads},
        {"run-length rows that unpack long", MakePSD({.Compression = 1, .Data = longRuns}), TOutcome::Loads},
        // A zero side is a picture of no pixels, shown empty, however long
        // the other side; what the pixel format refuses stays refused.
        {"no rows at all", MakePSD({.Width = 0, .Height = 0}), TOutcome::LoadsEmpty},
        {"rows of no pixels", MakePSD({.Width = 0, .Height = 0x7FFFFFFF}), TOutcome::LoadsEmpty},
        {"one vast row of no height", MakePSD({.Width = 0x7FFFFFFF, .Height = 0, .Compression = 1}),
         TOutcome::LoadsEmpty},
        {"grey with alpha of no rows", MakePSD({.Channels = 2, .Height = 0, .Mode = 1}), TOutcome::InvalidGraphic,
         "Format de pixel incorrect"},
    };
    ExpectOutcomes<TPSDGraphic>(cases);
}

}  // namespace
