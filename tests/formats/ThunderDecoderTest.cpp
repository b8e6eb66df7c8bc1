// The ThunderScan decoder on hand-built code bytes, and a hand-built
// ThunderScan picture decoded by libtiff as well.

#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "GraphicFormats.h"
#include "LibtiffReference.h"
#include "ThunderDecoder.h"
#include "TiffBuilder.h"

namespace {

// Decodes into `rows` rows of `width` pixels.
Bytes Decode(Bytes packed, uint32_t width, size_t rows) {
    TThunderDecoder decoder(width);
    return DecodeWithGuard(decoder, std::move(packed), rows * ((width + 1) / 2));
}

TEST(ThunderDecoder, CodeKinds) {
    struct Case {
        const char* name;
        Bytes packed;
        uint32_t width;
        Bytes row;
    } cases[] = {
        {"a raw 5 and a run of one", {0xC5, 0x01}, 2, {0x55}},
        {"2-bit differences 0, -1 and no pixel", {0xC7, 0x4E}, 4, {0x77, 0x60}},
        {"3-bit differences -1 and 0 wrap below 0", {0xC0, 0xB8}, 4, {0x0F, 0xF0}},
        {"a run of 3 after one pixel", {0xC9, 0x03}, 4, {0x99, 0x99}},
        {"a run of 0 writes nothing", {0xC9, 0x00, 0xC2}, 2, {0x92}},
        {"an odd run leaves half a byte", {0xC1, 0x02}, 4, {0x11, 0x10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.packed, c.width, 1), c.row);
    }
}

TEST(ThunderDecoder, EachRowIsOnePictureRowAndStartsFromZero) {
    // Width 3: raw 5, run 2; then +1 from a fresh 0 and a run of 2.
    EXPECT_EQ(Decode({0xC5, 0x02, 0x5A, 0x02}, 3, 2), (Bytes{0x55, 0x50, 0x11, 0x10}));
}

TEST(ThunderDecoder, RunsAndDifferencesAreClippedAtTheRowEnd) {
    // Width 2: raw 3 then a run of 10; three differences of +1 in a row that
    // has room for two; then a raw 9 for the last row.
    EXPECT_EQ(Decode({0xC3, 0x0A, 0x55, 0xC9}, 2, 3), (Bytes{0x33, 0x12, 0x90}));
}

TEST(ThunderDecoder, AShortStripLeavesTheRestAsItWas) {
    EXPECT_EQ(Decode({0xC4}, 4, 2), (Bytes{0x40, 0xEE, 0xEE, 0xEE}));
}

TEST(ThunderDecoder, APictureDecodesAsLibtiffDecodesIt) {
    // Width 5, three rows: 3 3 3 3 3 / 7 7 6 5 5 / 1 3 6 0 0. No run ends a
    // row: libtiff writes nothing for a run that reaches the row's end.
    const Bytes strip = {0xC3, 0x03, 0xC3, 0xC7, 0x4E, 0xB8, 0x8C, 0x93, 0xC0, 0xC0};
    TiffBuilder file;
    file.Long(256, {5}).Long(257, {3}).Short(258, {4}).Short(259, {32809}).Short(262, {1});
    const Bytes bytes = file.Strips({strip}).Build();
    const LibtiffPicture reference = LibtiffRGBA(bytes);
    ASSERT_TRUE(reference.Ok);
    TMemoryStream stream = StreamOf(bytes);
    TTIFFGraphic picture;
    picture.LoadFromStream(stream);
    const int levels[3][5] = {{3, 3, 3, 3, 3}, {7, 7, 6, 5, 5}, {1, 3, 6, 0, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(BitmapPixel(picture, x, y).R, reference.At(x, y).R) << x << ", " << y;
            EXPECT_EQ(BitmapPixel(picture, x, y).R, levels[y][x] * 17) << x << ", " << y;
        }
}

}  // namespace
