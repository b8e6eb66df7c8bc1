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

TEST(SGI, RowsComeFromTheBottomAndDimensionDecidesTheShape) {
    TSGIGraphic sgi;
    // Height 3, one channel: file row 0 is the bottom row.
    LoadBytes(sgi, Append(Header({0, 1, 3, 1, 3, 1}), {10, 20, 30}));
    ExpectSamePixels(RGBPixels(sgi), {30, 30, 30, 20, 20, 20, 10, 10, 10}, 1);
    // Dimension 1 is a single row whatever the height field says.
    LoadBytes(sgi, Append(Header({0, 1, 1, 2, 500, 7}), {1, 2}));
    EXPECT_EQ(sgi.Height(), 1);
    ExpectSamePixels(RGBPixels(sgi), {1, 1, 1, 2, 2, 2}, 2);
    // Two channels are grey with alpha: the grey channel shows.
    LoadBytes(sgi, Append(Header({0, 1, 3, 1, 1, 2}), {77, 5}));
    EXPECT_EQ(sgi.PixelFormat(), TPixelFormat::pf8bit);
    ExpectSamePixels(RGBPixels(sgi), {77, 77, 77}, 1);
    // Five channels: the first four, red, green, blue and alpha.
    LoadBytes(sgi, Append(Header({0, 1, 3, 1, 1, 5}), {1, 2, 3, 4, 5}));
    EXPECT_EQ(sgi.PixelFormat(), TPixelFormat::pf32bit);
    ExpectSamePixels(RGBPixels(sgi), {1, 2, 3}, 1);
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

TEST(SGI, RefusedHeaders) {
    const std::string invalid = "Cannot load image. Invalid or unexpected sgi, bw or rgb(a) image format.";
    Bytes tables = Header({1, 1, 3, 100, 100, 4});
    AppendLong(tables, 512);  // far fewer table bytes than 100 x 4 x 8
    Bytes notSGI = Header({});
    notSGI[0] = 0;
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    };
    const Case cases[] = {
        {"not SGI", notSGI, invalid},
        {"3 bytes per sample", Append(Header({0, 3, 3, 1, 1, 1}), {0, 0, 0}), invalid},
        {"dimension 4", Append(Header({0, 1, 4, 1, 1, 1}), {0}), invalid},
        {"no channels", Append(Header({0, 1, 3, 1, 1, 0}), {0}), invalid},
        {"a colour map", Append(Header({0, 1, 3, 1, 1, 1, 3}), {0}), invalid},
        {"zero width", Header({0, 1, 3, 0, 1, 1}), invalid},
        {"row tables larger than the file", tables, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSGIGraphic sgi;
        try {
            LoadBytes(sgi, c.file);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    TSGIGraphic sgi;
    EXPECT_THROW(LoadBytes(sgi, Bytes(100, 0)), EReadError);  // shorter than the header
}

}  // namespace
