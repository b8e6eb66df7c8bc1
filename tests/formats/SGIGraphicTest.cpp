// The SGI reader: files written by netpbm, ImageMagick and Pillow against
// ImageMagick's decode of them, and headers that must be refused.

#include <gtest/gtest.h>

#include "GraphicFormats.h"
#include "ReaderTestSupport.h"

using namespace reader_test;

namespace {

const std::string Folder = FIXTURE_DIR "/sgi/";

using SGIFiles = WithFormatsUnit<testing::TestWithParam<const char*>>;

TEST_P(SGIFiles, MatchImageMagicksDecode) {
    ExpectLoadsLike<TSGIGraphic>(Folder + GetParam(), ReferenceOf(Folder + GetParam()), 11, 6);
}

INSTANTIATE_TEST_SUITE_P(Peers, SGIFiles,
                         testing::Values("pil_rgb.sgi", "pil_grey.sgi", "netpbm_rle.sgi", "netpbm_plain.sgi",
                                         "netpbm_grey_rle.bw", "netpbm_grey16_rle.bw", "netpbm_grey16_plain.bw",
                                         "netpbm_rgb16_rle.rgb", "im_rgba_rle.rgba", "im_rgb16.sgi"));

// A hand-made SGI file, big-endian:
//   0 u16 magic 474, 2 u8 storage (1 run-length), 3 u8 bytes per sample,
//   4 u16 dimension, 6 u16 width, 8 u16 height, 10 u16 channels,
//   104 u32 colour-map type; 512 the row tables (run-length) or the rows,
//   channel by channel, the bottom row first.
struct SGIHeader {
    uint8_t storage = 0, bytesPerSample = 1;
    uint16_t dimension = 3, width = 2, height = 2, channels = 1;
    uint32_t colorMap = 0;
};
Bytes Header(const SGIHeader& h) {
    Bytes file(512);
    auto put16 = [&](size_t at, uint16_t v) { file[at] = uint8_t(v >> 8), file[at + 1] = uint8_t(v); };
    put16(0, 474);
    file[2] = h.storage;
    file[3] = h.bytesPerSample;
    put16(4, h.dimension);
    put16(6, h.width);
    put16(8, h.height);
    put16(10, h.channels);
    put16(104, uint16_t(h.colorMap >> 16));
    put16(106, uint16_t(h.colorMap));
    return file;
}
Bytes Append(Bytes file, const Bytes& more) {
    file.insert(file.end(), more.begin(), more.end());
    return file;
}
void AppendLong(Bytes& file, uint32_t v) { file.insert(file.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }

TEST(SGI, RowsComeFromTheBottomAndTheChannelsDecideTheShape) {
    TSGIGraphic sgi;
    // Height 3, one channel: file row 0 is the bottom row.
    LoadBytes(sgi, Append(Header({0, 1, 3, 1, 3, 1}), {10, 20, 30}));
    ExpectSamePixels(RGBPixels(sgi), {30, 30, 30, 20, 20, 20, 10, 10, 10}, 1);
    // The dimension does not change the shape: two dimensions and three
    // channels are an RGB picture, as ImageMagick decodes it (convert
    // d2.sgi txt:- gives (3,7,11) (4,8,12) / (1,5,9) (2,6,10); Pillow
    // refuses the file).
    Bytes planes;
    for (uint8_t i = 1; i <= 12; ++i) planes.push_back(i);
    LoadBytes(sgi, Append(Header({0, 1, 2, 2, 2, 3}), planes));
    ExpectSamePixels(RGBPixels(sgi), {3, 7, 11, 4, 8, 12, 1, 5, 9, 2, 6, 10}, 2);
    // Two channels are grey with alpha: the grey channel shows.
    LoadBytes(sgi, Append(Header({0, 1, 3, 1, 1, 2}), {77, 5}));
    EXPECT_EQ(sgi.PixelFormat(), TPixelFormat::pf8bit);
    ExpectSamePixels(RGBPixels(sgi), {77, 77, 77}, 1);
    // Four channels: red, green, blue and alpha planes.
    LoadBytes(sgi, Append(Header({0, 1, 3, 1, 1, 4}), {1, 2, 3, 4}));
    EXPECT_EQ(sgi.PixelFormat(), TPixelFormat::pf32bit);
    ExpectSamePixels(RGBPixels(sgi), {1, 2, 3}, 1);
    EXPECT_EQ(static_cast<const uint8_t*>(sgi.ScanLine(0))[3], 4);
}

TEST(SGI, ShortRunLengthRowsStayBlackAndLengthsAreBytes) {
    // Two rows of one channel; row 0 "3 samples 9, 8, 7", row 1 points past
    // the end of the file.
    Bytes file = Header({1, 1, 2, 3, 2, 1});
    AppendLong(file, 512 + 16);
    AppendLong(file, 100000);
    AppendLong(file, 5);
    AppendLong(file, 5);
    file = Append(file, {0x83, 9, 8, 7, 0});
    TSGIGraphic sgi;
    LoadBytes(sgi, file);
    ExpectSamePixels(RGBPixels(sgi), {0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 8, 8, 8, 7, 7, 7}, 3);
}

// Only another magic is refused by the reader; sample sizes and channel
// counts it cannot convert are refused by the colour manager, and every
// other header loads what its data hold.
TEST(SGI, HeadersRefusedOrLoaded) {
    const std::string invalid = "Cannot load image. Invalid or unexpected sgi, bw or rgb(a) image format.";
    const std::string depth = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
    const std::string count = "Sample count per pixel does not correspond to the given color scheme.";
    Bytes tables = Header({1, 1, 3, 100, 100, 4});
    AppendLong(tables, 512);  // far fewer table bytes than 100 x 4 x 8
    Bytes notSGI = Header({});
    notSGI[0] = 0;
    ExpectOutcomes<TSGIGraphic>({
        {"not SGI", notSGI, TOutcome::InvalidGraphic, invalid},
        {"zero width", Header({0, 1, 3, 0, 1, 1}), TOutcome::LoadsEmpty},
        {"beyond the ceiling", Header({0, 1, 3, 65535, 65535, 4}), TOutcome::InvalidGraphic,
         "Cannot load image. The sgi, bw or rgb(a) image is too large."},
        {"3 bytes per sample", Append(Header({0, 3, 3, 1, 1, 1}), {0, 0, 0}), TOutcome::ConversionError, depth},
        {"0 bytes per sample", Append(Header({0, 0, 3, 1, 1, 1}), {0}), TOutcome::ConversionError, depth},
        {"no channels", Append(Header({0, 1, 3, 1, 1, 0}), {0}), TOutcome::ConversionError, count},
        {"five channels", Append(Header({0, 1, 3, 1, 1, 5}), {1, 2, 3, 4, 5}), TOutcome::ConversionError, count},
        {"256 channels, low byte 0", Append(Header({0, 1, 3, 1, 1, 256}), {0}), TOutcome::ConversionError, count},
        {"dimension 4", Append(Header({0, 1, 4, 1, 1, 1}), {0}), TOutcome::Loads},
        {"dimension 0", Append(Header({0, 1, 0, 1, 1, 3}), {0}), TOutcome::Loads},
        {"a colour map", Append(Header({0, 1, 3, 1, 1, 1, 3}), {0}), TOutcome::Loads},
        {"row tables larger than the file", tables, TOutcome::Loads},
        {"plain rows far beyond the file", Append(Header({0, 2, 3, 9000, 9000, 4}), {1, 2, 3}), TOutcome::Loads},
    });
    TSGIGraphic sgi;
    EXPECT_THROW(LoadBytes(sgi, Bytes(100, 0)), EReadError);  // shorter than the header
}

// Both stages end at 100 %, also when the colour manager refuses the file.
TEST(SGI, StagesEndAtOneHundredPercentOnEveryPath) {
    for (uint8_t bytesPerSample : {1, 3}) {
        SCOPED_TRACE(int(bytesPerSample));
        std::vector<std::pair<TProgressStage, int>> ends;
        int starts = 0;
        TSGIGraphic sgi;
        sgi.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string&) {
            if (stage == TProgressStage::psStarting) ++starts;
            if (stage == TProgressStage::psEnding) ends.push_back({stage, percent});
        };
        const Bytes file = Append(Header({0, bytesPerSample, 3, 2, 2, 1}), Bytes(12, 7));
        if (bytesPerSample == 1) {
            LoadBytes(sgi, file);
        } else {
            EXPECT_THROW(LoadBytes(sgi, file), EColorConversionError);
        }
        EXPECT_EQ(size_t(starts), ends.size());
        for (const auto& end : ends) EXPECT_EQ(end.second, 100);
    }
}

}  // namespace
