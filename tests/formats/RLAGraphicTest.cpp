// The Alias/Wavefront RLA reader: pictures built by fixtures/rla/make_rla.py
// against GraphicsMagick's decode, gamma, and headers that must be refused.

#include <gtest/gtest.h>

#include <cstring>

#include "GraphicFormats.h"
#include "ReaderTestSupport.h"

using namespace reader_test;

namespace {

const std::string Folder = FIXTURE_DIR "/rla/";

using RLAFiles = WithFormatsUnit<testing::TestWithParam<const char*>>;

TEST_P(RLAFiles, MatchGraphicsMagicksDecode) {
    ExpectLoadsLike<TRLAGraphic>(Folder + GetParam(), ReferenceOf(Folder + GetParam()), 19, 8);
}

INSTANTIATE_TEST_SUITE_P(Peers, RLAFiles, testing::Values("bottom_up.rla", "matte.rpf"));

TEST(RLA, AMatteChannelGivesBGRA) {
    TRLAGraphic rla;
    LoadBytes(rla, ReadFileBytes(Folder + "matte.rpf"));
    EXPECT_EQ(rla.PixelFormat(), TPixelFormat::pf32bit);
    // The bottom row's first pixel: matte 0 (x = 0).
    const auto* bottom = static_cast<const uint8_t*>(rla.ScanLine(7));
    EXPECT_EQ(bottom[3], 0);
    EXPECT_EQ(bottom[4 + 3], 20);
}

// A picture of one column, one grey row per value of `greys` in the order
// stored, its header made from the fixture's with other fields patched in
// (offsets as in make_rla.py). The window is bottom 0, top rows - 1.
Bytes OneColumn(const std::vector<uint8_t>& greys, const char* gamma = "", const char* channels = "rgb",
                uint16_t colorChannels = 3, uint16_t bits = 8) {
    Bytes file(740);
    auto put16 = [&](size_t at, uint16_t v) { file[at] = uint8_t(v >> 8), file[at + 1] = uint8_t(v); };
    put16(14, uint16_t(greys.size() - 1));
    put16(20, colorChannels);
    put16(26, 0xFFFE);
    std::memcpy(&file[28], gamma, std::strlen(gamma));
    std::memcpy(&file[580], channels, std::strlen(channels));
    put16(658, bits);
    // The row table, then each row: three records of one literal byte.
    const uint32_t rows = uint32_t(740 + 4 * greys.size());
    for (size_t i = 0; i < greys.size(); ++i) {
        const uint32_t at = rows + uint32_t(12 * i);
        file.insert(file.end(), {uint8_t(at >> 24), uint8_t(at >> 16), uint8_t(at >> 8), uint8_t(at)});
    }
    for (uint8_t grey : greys)
        for (int c = 0; c < 3; ++c) file.insert(file.end(), {0, 2, 0, grey});
    return file;
}

Bytes OnePixel(const char* gamma, const char* channels = "rgb", uint16_t colorChannels = 3, uint16_t bits = 8) {
    return OneColumn({128}, gamma, channels, colorChannels, bits);
}

// The gamma text is the display gamma the samples were made for: at 2.2
// they show as stored, at g the exponent is g / 2.2 (the format's first
// readers took the text as the picture's own gamma, 1 / g, and so showed
// every usual file too dark).
TEST(RLA, GammaTwoPointTwoAndNoneShowTheSamplesAsStored) {
    struct Case {
        const char* gamma;
        uint8_t grey;
    };
    // 1.0 shows 128 at 128^(1/2.2): it is "no gamma" instead; 1.1 is
    // 255 x (128/255)^(1/2), 4.4 is 255 x (128/255)^2.
    for (const Case& c : {Case{"2.2", 128}, Case{"", 128}, Case{"1.0", 128}, Case{"0", 128}, Case{"-3", 128},
                          Case{"abc", 128}, Case{" 2.20", 128}, Case{"1.1", 181}, Case{"4.4", 64}}) {
        SCOPED_TRACE(c.gamma);
        TRLAGraphic rla;
        LoadBytes(rla, OnePixel(c.gamma));
        ExpectSamePixels(RGBPixels(rla), {c.grey, c.grey, c.grey}, 1);
    }
}

// Bottom 0, top 2 stores the bottom row first; bottom 2, top 0 (the window
// turned over) is as tall and stores the top row first.
TEST(RLA, TheWindowDecidesTheRowOrder) {
    Bytes upright = OneColumn({10, 20, 30});
    Bytes turned = upright;
    turned[13] = 2, turned[15] = 0;
    struct Case {
        const char* name;
        const Bytes& file;
        Bytes pixels;
    };
    for (const Case& c : {Case{"bottom below top", upright, {30, 30, 30, 20, 20, 20, 10, 10, 10}},
                          Case{"bottom above top", turned, {10, 10, 10, 20, 20, 20, 30, 30, 30}}}) {
        SCOPED_TRACE(c.name);
        TRLAGraphic rla;
        LoadBytes(rla, c.file);
        ASSERT_EQ(rla.Height(), 3);
        EXPECT_EQ(rla.Properties().RowsBottomUp, c.name == std::string("bottom below top"));
        ExpectSamePixels(RGBPixels(rla), c.pixels, 1);
    }
}

TEST(RLA, MalformedHeaders) {
    const std::string invalid = "Cannot load image. Invalid or unexpected Alias/Wavefront RLA image format.";
    Bytes noColumns = OnePixel("");
    noColumns[11] = 0xFF, noColumns[10] = 0xFF;  // right -1, just left of left 0
    Bytes inverted = noColumns;
    inverted[11] = 0xFE;  // right -2
    Bytes shortTable = OnePixel("");
    shortTable[15] = 200;  // 201 rows, a table of 4 bytes
    shortTable.resize(744);
    Bytes huge = OnePixel("");
    huge[10] = 0x7F, huge[11] = 0xFF, huge[14] = 0x7F, huge[15] = 0xFF;  // 32768 x 32768
    const Bytes whole = OnePixel("");
    const std::vector<TMalformedCase> cases = {
        // Channels other than red, green and blue leave the picture empty.
        {"xyz channels", OnePixel("", "xyz"), TOutcome::Loads},
        {"no channel text", OnePixel("", ""), TOutcome::Loads},
        {"cmyk channels", OnePixel("", "cmyk"), TOutcome::Loads},
        {"capitals, and 0 channels taken as 3", OnePixel("", "RGB", 0), TOutcome::Loads},
        {"four colour channels", OnePixel("", "rgb", 4), TOutcome::InvalidGraphic, invalid},
        {"16 bits", OnePixel("", "rgb", 3, 16), TOutcome::InvalidGraphic, invalid},
        {"window of no columns", noColumns, TOutcome::LoadsEmpty},
        {"inverted window", inverted, TOutcome::InvalidGraphic, invalid},
        {"row table larger than the file", shortTable, TOutcome::InvalidGraphic, invalid},
        {"beyond the ceiling", huge, TOutcome::InvalidGraphic,
         "Cannot load image. The Alias/Wavefront RLA image is too large."},
        {"a header cut short", Bytes(whole.begin(), whole.begin() + 700), TOutcome::ReadError},
    };
    ExpectOutcomes<TRLAGraphic>(cases);
    for (const char* channels : {"xyz", "", "cmyk"}) {
        TRLAGraphic rla;
        LoadBytes(rla, OnePixel("", channels));
        EXPECT_TRUE(rla.Empty()) << channels;
    }
}

}  // namespace
