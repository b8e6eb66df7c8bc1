// The image-data decoder on hand-built code streams: damaged and truncated
// data, the interlace order, indexes beyond the colour map.

#include <gtest/gtest.h>

#include <random>

#include "GIFException.h"
#include "GIFImageData.h"
#include "LZWTestSupport.h"

using namespace lzwtest;

namespace {

constexpr const char* Underrun = "Decoder bit buffer under-run";
constexpr const char* Premature = "Premature end of data";
constexpr const char* Damaged = "Invalid GIF data";

// Minimum code size 2: clear code 4, end code 5, first free entry 6.
CodeStream Literals(std::initializer_list<int> pixels) {
    CodeStream codes(2);
    codes.Clear();
    for (int p : pixels) codes.Code(p);
    return codes;
}

struct DamagedCase {
    const char* name;
    Bytes data;                  // image data; the frame is 4 x 2, fill index 9
    Bytes pixels;                // expected
    std::vector<std::string> warnings;
    bool cut = false;            // the stream ends in the data: no block follows it
};

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<DamagedCase> DamagedCases() {
    const Bytes all = {1, 2, 3, 0, 1, 2, 3, 0};
    std::vector<DamagedCase> cases;
    cases.push_back({"end code after the last pixel", Literals({1, 2, 3, 0, 1, 2, 3, 0}).End().ImageData(), all, {}});
    cases.push_back({"end code in sub-blocks of one byte", Reblock(Literals({1, 2, 3, 0, 1, 2, 3, 0}).End().ImageData(), 1),
                     all, {}});
    cases.push_back({"end code before the last pixel", Literals({1, 2}).End().ImageData(),
                     {1, 2, 9, 9, 9, 9, 9, 9}, {}});
    cases.push_back({"clear and end code after the last pixel",
                     Literals({1, 2, 3, 0, 1, 2, 3, 0}).Clear().End().ImageData(), all, {}});
    cases.push_back({"no end code before the terminator", Literals({1, 2, 3, 0, 1, 2, 3, 0}).ImageData(), all,
                     {Underrun}});
    // The 4 padding bits of the last byte read as one more code, pixel 0.
    cases.push_back({"terminator before the last pixel", Literals({1, 2, 3}).ImageData(),
                     {1, 2, 3, 0, 9, 9, 9, 9}, {Underrun}});
    // Entries 6 and 7 exist after 1, 2, 3; the width is 4 bits; 10 is beyond
    // the next free entry 8. A further sub-block of junk is skipped.
    cases.push_back({"code beyond the next free entry",
                     Concat(Bytes(Literals({1, 2, 3}).Code(10).ImageData(255, false)), {3, 0xFF, 0xFF, 0xFF, 0}),
                     {1, 2, 3, 9, 9, 9, 9, 9}, {Damaged}});
    // Taken as a pixel, the first code 6 would make entry 6 its own prefix
    // when 1 comes; decoding stops at that first code instead.
    cases.push_back({"table code straight after a clear code",
                     Literals({}).Raw(6, 3).Raw(1, 3).Raw(6, 3).Raw(5, 3).ImageData(),
                     {9, 9, 9, 9, 9, 9, 9, 9}, {Damaged}});
    cases.push_back({"pixel codes after the last pixel",
                     Concat(Bytes(Literals({1, 2, 3, 0, 1, 2, 3, 0, 1, 1}).End().ImageData(255, false)), {2, 7, 7, 0}),
                     all, {Damaged}});
    cases.push_back({"string running past the last pixel", Literals({1, 2, 3, 0, 1, 2, 3}).Code(6).End().ImageData(),
                     {1, 2, 3, 0, 1, 2, 3, 1}, {Damaged}});
    // Size byte 10 with the 2 bytes of clear, 1, 1, 2, 0 behind it.
    cases.push_back({"stream cut inside a sub-block", Concat({2, 10}, Literals({1, 1, 2, 0}).Packed()),
                     {1, 1, 2, 0, 9, 9, 9, 9}, {Premature}, true});
    // Clear, 1, 2 take 9 bits of 16: the padding reads as two pixels 0.
    cases.push_back({"stream cut before a size byte", Literals({1, 2}).ImageData(255, false),
                     {1, 2, 0, 0, 9, 9, 9, 9}, {}, true});
    cases.push_back({"no minimum code size byte", {}, {9, 9, 9, 9, 9, 9, 9, 9}, {}, true});
    return cases;
}

}  // namespace

TEST(LZWDecoder, DamagedAndTruncatedData) {
    for (const DamagedCase& c : DamagedCases()) {
        SCOPED_TRACE(c.name);
        // A trailer behind the data shows whether the next block is read in step.
        const Decoded d = DecodeOurs(c.cut ? c.data : Concat(c.data, {0x3B}), 4, 2, false, 9);
        EXPECT_EQ(d.pixels, c.pixels);
        EXPECT_EQ(d.warnings, c.warnings);
        EXPECT_EQ(d.position, static_cast<int64_t>(c.data.size()));
    }
}

TEST(LZWDecoder, EveryMinimumCodeSizeBelowTwelveDecodes) {
    // Literals and repeated strings through every code width up to 12 bits
    // (or as far as the table goes): a width one step off garbles the rest.
    for (int size = 0; size <= 11; ++size) {
        SCOPED_TRACE(size);
        std::mt19937 random(size);
        const int colors = std::min(1 << size, 256);
        CodeStream codes(size);
        codes.Clear();
        Bytes expected;
        int previous = -1;
        for (int i = 0; i < 3000; ++i) {
            if (previous >= 0 && i % 5 == 0 && codes.NextFree() < 4096) {
                // The entry about to be made: the previous pixel twice.
                codes.Code(codes.NextFree());
                expected.insert(expected.end(), {uint8_t(previous), uint8_t(previous)});
                previous = -1;  // the last string is now two pixels long
                continue;
            }
            const int pixel = int(random() % colors);
            codes.Code(pixel);
            expected.push_back(uint8_t(pixel));
            previous = pixel;
        }
        const Decoded d = DecodeOurs(codes.End().ImageData(), int(expected.size()), 1);
        EXPECT_EQ(d.pixels, expected);
        EXPECT_EQ(d.warnings, std::vector<std::string>{});
        if (size == 1) {
            Bytes reference;
            ASSERT_TRUE(DecodeWithGiflib(WrapInGIF(codes.ImageData(), int(expected.size()), 1, false, 1), reference));
            EXPECT_EQ(reference, expected);
        }
    }
}

TEST(LZWDecoder, RefusesMinimumCodeSizesOfTwelveAndAbove) {
    for (int size : {12, 13, 255}) {
        SCOPED_TRACE(size);
        const Bytes data = {static_cast<uint8_t>(size), 2, 0x44, 0x01, 0};
        try {
            DecodeOurs(data, 1, 1);
            ADD_FAILURE() << "no exception";
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), Damaged);
        }
    }
}

TEST(LZWDecoder, ZeroSizedFrameReadsThroughItsData) {
    // Only an end code: nothing to say. A pixel that has no place is surplus
    // data; either way the next block is read in step.
    for (const Bytes& data : {Literals({}).End().ImageData(), Literals({1}).End().ImageData()}) {
        const Decoded d = DecodeOurs(Concat(data, {0x3B}), 0, 5);
        EXPECT_EQ(d.warnings.size(), data == Literals({}).End().ImageData() ? 0u : 1u);
        EXPECT_EQ(d.position, static_cast<int64_t>(data.size()));
    }
}

TEST(LZWDecoder, InterlacedRowsGoToTheirPlaces) {
    struct Case {
        int height;
        std::vector<int> rows;  // the row filled by the n-th row of the data
    };
    const std::vector<Case> cases = {{1, {0}},
                                     {2, {0, 1}},
                                     {3, {0, 2, 1}},
                                     {5, {0, 4, 2, 1, 3}},
                                     {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
                                     {12, {0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9, 11}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // Two pixels per row, each the row's place in the data.
        CodeStream codes(4);
        codes.Clear();
        for (int n = 0; n < c.height; ++n) codes.Code(n).Code(n);
        const Decoded d = DecodeOurs(codes.End().ImageData(), 2, c.height, true);
        for (int n = 0; n < c.height; ++n) {
            EXPECT_EQ(d.pixels[2 * c.rows[n]], n);
            EXPECT_EQ(d.pixels[2 * c.rows[n] + 1], n);
        }
        EXPECT_TRUE(d.warnings.empty());
    }
}

TEST(LZWDecoder, ShortInterlacedDataLeavesLaterPassesAtTheFillIndex) {
    // Rows 0 and 4 (pass 1 and 2) of 6 arrive, then the end code.
    CodeStream codes(3);
    codes.Clear().Code(1).Code(2).End();
    const Decoded d = DecodeOurs(codes.ImageData(), 1, 6, true, 7);
    EXPECT_EQ(d.pixels, (Bytes{1, 7, 7, 7, 2, 7}));
}

TEST(LZWDecoder, IndexesBeyondTheColourMapBecomeZero) {
    // Code size 8 with a map of 4 colours; 200 is the transparent fill index.
    CodeStream codes(8);
    codes.Clear();
    for (int p : {0, 3, 4, 200, 255, 1}) codes.Code(p);
    const Bytes data = codes.End().ImageData();

    Decoded d = DecodeOurs(data, 7, 1, false, 200, 4);
    EXPECT_EQ(d.pixels, (Bytes{0, 3, 0, 200, 0, 1, 200}));
    EXPECT_EQ(d.warnings, std::vector<std::string>{"Invalid color index"});

    d = DecodeOurs(data, 7, 1, false, 200, 256);
    EXPECT_EQ(d.pixels, (Bytes{0, 3, 4, 200, 255, 1, 200}));
    EXPECT_TRUE(d.warnings.empty());
}

TEST(LZWDecoder, RandomDataStaysInsideTheFrameAndTheStream) {
    // Whatever the bytes, decoding stays in the buffer (checked by the
    // sanitizer builds), ends, and leaves the stream inside its bounds.
    std::mt19937 random(20261221);
    for (int round = 0; round < 3000; ++round) {
        const int width = 1 + random() % 40;
        const int height = 1 + random() % 40;
        Bytes data{static_cast<uint8_t>(2 + random() % 7)};
        const int blocks = random() % 6;
        for (int b = 0; b < blocks; ++b) {
            const int size = 1 + random() % 255;
            data.push_back(static_cast<uint8_t>(size));
            for (int i = 0; i < size; ++i) data.push_back(static_cast<uint8_t>(random()));
        }
        if (random() % 2) data.push_back(0);
        if (random() % 4 == 0) data.resize(random() % data.size());
        const Decoded d = DecodeOurs(data, width, height, random() % 2, 0, 1 + random() % 256);
        ASSERT_LE(d.position, static_cast<int64_t>(data.size()));
        ASSERT_EQ(d.pixels.size(), static_cast<size_t>(width) * height);
    }
}
