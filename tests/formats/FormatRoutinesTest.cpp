// The byte-level routines shared by the readers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <vector>

#include "GraphicFormats.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(FormatRoutines, ByteSwaps) {
    Bytes words = {1, 2, 3, 4};
    // The second argument counts words, not bytes; for FlipLongs it counts 32-bit values.
    FlipWords(words.data(), 2);
    EXPECT_EQ(words, (Bytes{2, 1, 4, 3}));
    Bytes longs = {1, 2, 3, 4, 5, 6, 7, 8};
    FlipLongs(longs.data(), 2);
    EXPECT_EQ(longs, (Bytes{4, 3, 2, 1, 8, 7, 6, 5}));
    EXPECT_EQ(FlipLong(0x11223344u), 0x44332211u);
}

// The count is the number of pixels after the first, which is stored as it is. So 2 covers three
// samples: 200, then 200 + 100 = 300, which wraps to 44, then 45. A count of 0 changes nothing.
TEST(FormatRoutines, UndoDifferencingSumsEachChannelModulo256) {
    Bytes one = {200, 100, 1};
    UndoDifferencing1(one.data(), 2);
    EXPECT_EQ(one, (Bytes{200, 44, 45}));
    Bytes single = {7};
    UndoDifferencing1(single.data(), 0);
    EXPECT_EQ(single, Bytes{7});
    Bytes three = {1, 2, 3, 10, 20, 30, 1, 1, 1};
    UndoDifferencing3(three.data(), 2);
    EXPECT_EQ(three, (Bytes{1, 2, 3, 11, 22, 33, 12, 23, 34}));
    Bytes four = {1, 2, 3, 4, 255, 1, 1, 1};
    UndoDifferencing4(four.data(), 1);
    EXPECT_EQ(four, (Bytes{1, 2, 3, 4, 0, 3, 4, 5}));
}

// The plane is doubled in place. Row 0 becomes 10, (10+21+1)/2 = 16, 21, and 21 again, as the last
// column has no right neighbour to average with.
TEST(FormatRoutines, ExpandPlane2xOnTwoByTwo) {
    // Stride 4, room for 4 rows; row 0 = 10 21, row 1 = 30 41.
    Bytes plane(16, 0xEE);
    plane[0] = 10, plane[1] = 21, plane[4] = 30, plane[5] = 41;
    ExpandPlane2x(2, 2, 4, plane.data());
    EXPECT_EQ(Bytes(plane.begin(), plane.begin() + 4), (Bytes{10, 16, 21, 21}));
    EXPECT_EQ(Bytes(plane.begin() + 8, plane.begin() + 12), (Bytes{30, 36, 41, 41}));
    // Row 1 averages rows 0 and 2: (10+30+1)/2, (10+21+30+41+2)/4, (21+41+1)/2 twice.
    EXPECT_EQ(Bytes(plane.begin() + 4, plane.begin() + 8), (Bytes{20, 26, 31, 31}));
    // The last row has no row below it and repeats row 2.
    EXPECT_EQ(Bytes(plane.begin() + 12, plane.end()), (Bytes{30, 36, 41, 41}));
}

// Source row 1 starts at offset 7, where target row 1 goes too, so it must be moved to row 2
// before the averages are written over it.
TEST(FormatRoutines, ExpandPlane2xWiderThanTheRowsAbove) {
    // 3 x 2 in a stride of 7: the source rows sit inside the target rows.
    Bytes plane(28, 0);
    const Bytes row0 = {0, 100, 200}, row1 = {50, 50, 50};
    std::copy(row0.begin(), row0.end(), plane.begin());
    std::copy(row1.begin(), row1.end(), plane.begin() + 7);
    ExpandPlane2x(3, 2, 7, plane.data());
    EXPECT_EQ(Bytes(plane.begin(), plane.begin() + 6), (Bytes{0, 50, 100, 150, 200, 200}));
    EXPECT_EQ(Bytes(plane.begin() + 14, plane.begin() + 20), (Bytes{50, 50, 50, 50, 50, 50}));
    // Between the rows, even columns average two samples and odd ones four: (0+50+1)/2 = 25, then
    // (0+100+50+50+2)/4 = 50. The last column averages two again, (200+50+1)/2 = 125.
    EXPECT_EQ(Bytes(plane.begin() + 7, plane.begin() + 13), (Bytes{25, 50, 75, 100, 125, 125}));
    EXPECT_EQ(Bytes(plane.begin() + 21, plane.begin() + 27), (Bytes{50, 50, 50, 50, 50, 50}));
}

TEST(FormatRoutines, GraphicErrorsAreInvalidGraphic) {
    EXPECT_THROW(RaiseGraphicError("x"), EInvalidGraphic);
    try {
        RaiseGraphicErrorFmt("Attempt to register %s twice.", {"tga"});
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Attempt to register tga twice.");
    }
}

// The arguments are left, above and upper left, and p is left + above - upper left. The order in
// ties matters because the encoder chose its predictor by the same rule.
TEST(FormatRoutines, PaethPrefersLeftThenAboveThenUpperLeft) {
    EXPECT_EQ(PredictPaeth(10, 10, 10), 10);   // all tie: left
    EXPECT_EQ(PredictPaeth(10, 20, 10), 20);   // p = 20: above exact
    EXPECT_EQ(PredictPaeth(20, 10, 10), 20);   // p = 20: left exact
    EXPECT_EQ(PredictPaeth(10, 20, 30), 10);   // p = 0: left closest
    EXPECT_EQ(PredictPaeth(100, 50, 60), 100); // p = 90: left 10, above 40, upper left 30
    EXPECT_EQ(PredictPaeth(50, 60, 55), 55);   // p = 55: upper left exact
    EXPECT_EQ(PredictPaeth(40, 10, 30), 10);   // p = 20: above and upper left both 10 away: above
}

// The row filters as the PNG standard gives them, byte by byte, against the
// reader's pixel-at-a-time unfiltering, on noise and on flat runs (where
// the Paeth distances tie), for every pixel distance.
TEST(FormatRoutines, UnfilterRowMatchesTheFiltersByteByByte) {
    // A fixed start value makes the noise repeatable. It must not be zero, since shifts and
    // exclusive-ors would then give zero for good.
    uint32_t noise = 88172645u;
    auto next = [&] {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return static_cast<uint8_t>(noise);
    };
    // Distances run from one byte up to eight, the size of four 16-bit samples. Filter 5 lies
    // beyond the defined ones: the predictor below stays 0, so the row has to come back unchanged.
    for (size_t bpp = 1; bpp <= 8; ++bpp)
        for (uint8_t filter = 0; filter <= 5; ++filter)
            for (bool flat : {false, true}) {
                SCOPED_TRACE(std::to_string(bpp) + " bytes, filter " + std::to_string(filter));
                const size_t length = bpp * 37;  // stored rows are whole pixels
                Bytes above(length), row(length);
                for (size_t i = 0; i < length; ++i) {
                    // The flat row above holds runs of 11 equal bytes, 0, then 40, then 80, so
                    // that neighbours are often equal and distances tie.
                    above[i] = flat ? uint8_t(i / 11 * 40) : next();
                    row[i] = flat ? uint8_t(i % 3) : next();
                }
                Bytes expected = row;
                for (size_t i = 0; i < length; ++i) {
                    // The left neighbour comes from the bytes already decoded, not from the stored
                    // row, so the loop must run from left to right. The first pixel has no left
                    // neighbours, and zeros stand in for them.
                    const int a = i >= bpp ? expected[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
                    int predictor = 0;
                    if (filter == 1) predictor = a;
                    if (filter == 2) predictor = b;
                    // The sum is formed in int, so it does not wrap at 256 before it is halved:
                    // 255 and 255 give 255.
                    if (filter == 3) predictor = (a + b) / 2;
                    if (filter == 4) {
                        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    }
                    expected[i] = static_cast<uint8_t>(expected[i] + predictor);
                }
                UnfilterRow(filter, row.data(), above.data(), bpp, length);
                EXPECT_EQ(row, expected);
            }
}

}  // namespace

namespace {

TEST(FormatRoutines, CheckImageSizeRefusesEmptyAndOversizedPictures) {
    struct Case {
        uint64_t width, height;
        unsigned bits;
        const char* message;  // nullptr: accepted
    };
    // The ceiling is 16384 x 16384 x 4 bytes, or 2^30. A width of 2^31 at one bit needs only 2^28
    // bytes and is still refused, as it does not fit a signed 32-bit size. In the last case a
    // plain 64-bit product would wrap around to a tiny value, so the check must not rely on one.
    const Case cases[] = {
        {1, 1, 1, nullptr},
        {16384, 16384, 32, nullptr},  // exactly the ceiling
        {16385, 16384, 32, "Cannot load image. The PCX image is too large."},
        {0, 10, 8, "Cannot load image. Invalid or unexpected PCX image format."},
        {10, 0, 8, "Cannot load image. Invalid or unexpected PCX image format."},
        {uint64_t(1) << 31, 1, 1, "Cannot load image. The PCX image is too large."},
        {UINT64_MAX, UINT64_MAX, 32, "Cannot load image. The PCX image is too large."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.bits);
        if (c.message == nullptr) {
            EXPECT_NO_THROW(CheckImageSize(c.width, c.height, c.bits, "PCX"));
            continue;
        }
        try {
            CheckImageSize(c.width, c.height, c.bits, "PCX");
            ADD_FAILURE() << "accepted";
        } catch (const EInvalidGraphic& e) {
            // The text is compared because both refusals raise the same class; only the message
            // tells an empty picture from one that is too large.
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

}  // namespace
