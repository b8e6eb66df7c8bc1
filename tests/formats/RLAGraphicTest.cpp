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

// A one-pixel picture of grey 128, its header made from the fixture's with
// other fields patched in (offsets as in make_rla.py).
Bytes OnePixel(const char* gamma, const char* channels = "rgb", uint16_t colorChannels = 3, uint16_t bits = 8) {
    Bytes file(740);
    auto put16 = [&](size_t at, uint16_t v) { file[at] = uint8_t(v >> 8), file[at + 1] = uint8_t(v); };
    put16(20, colorChannels);
    put16(26, 0xFFFE);
    std::memcpy(&file[28], gamma, std::strlen(gamma));
    std::memcpy(&file[580], channels, std::strlen(channels));
    put16(658, bits);
    file.insert(file.end(), {0, 0, 0x02, 0xE8});  // the row at 744
    for (int c = 0; c < 3; ++c) file.insert(file.end(), {0, 2, 0, 128});
    return file;
}

TEST(RLA, GammaTwoPointTwoAndNoneShowTheSamplesAsStored) {
    struct Case {
        const char* gamma;
        uint8_t grey;
    };
    // 1.0 shows 128 at 128^(1/2.2): it is "no gamma" instead; 1.1 is 128^(1/2).
    for (const Case& c : {Case{"2.2", 128}, Case{"", 128}, Case{"1.0", 128}, Case{"0", 128}, Case{"-3", 128},
                          Case{"abc", 128}, Case{" 2.20", 128}, Case{"1.1", 181}}) {
        SCOPED_TRACE(c.gamma);
        TRLAGraphic rla;
        LoadBytes(rla, OnePixel(c.gamma));
        ExpectSamePixels(RGBPixels(rla), {c.grey, c.grey, c.grey}, 1);
    }
}

TEST(RLA, RefusedHeaders) {
    const std::string invalid = "Cannot load image. Invalid or unexpected Alias/Wavefront RLA image format.";
    Bytes inverted = OnePixel("");
    inverted[11] = 0xFF, inverted[10] = 0xFF;  // right -1, left of left 0
    Bytes upsideDown = OnePixel("");
    upsideDown[13] = 5;  // bottom 5 above top 0
    Bytes shortTable = OnePixel("");
    shortTable[15] = 200;  // 201 rows, a table of 4 bytes
    shortTable.resize(744);
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"xyz channels", OnePixel("", "xyz")},
        {"no channel text", OnePixel("", "")},
        {"four colour channels", OnePixel("", "rgb", 4)},
        {"16 bits", OnePixel("", "rgb", 3, 16)},
        {"inverted window", inverted},
        {"bottom above top", upsideDown},
        {"row table larger than the file", shortTable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRLAGraphic rla;
        try {
            LoadBytes(rla, c.file);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), invalid);
        }
    }
    TRLAGraphic rla;
    EXPECT_NO_THROW(LoadBytes(rla, OnePixel("", "RGB", 0)));  // capitals, and 0 channels taken as 3
}

}  // namespace
