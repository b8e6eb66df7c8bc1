// Targa run-length packets: decoding hand-built packets (also hostile ones
// and packets that cross rows), the encoder's exact packets and encoded rows
// decoded back.

#include <gtest/gtest.h>

#include <vector>

#include "GraphicCompression.h"

namespace {

// Fills each output buffer before a call, so a byte that the decoder or encoder skipped still
// reads 0xEE afterwards. The packets built by hand for decoding keep clear of this value; a pixel
// byte of 0xEE could not be told from a skipped one.
constexpr uint8_t Untouched = 0xEE;
constexpr size_t GuardBytes = 16;

using Bytes = std::vector<uint8_t>;

Bytes E(size_t n) { return Bytes(n, Untouched); }

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Repeat(const Bytes& pixel, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

struct TargaCase {
    const char* name;
    int32_t depth;
    Bytes packed;  // may hold poison past packedSize
    int64_t packedSize;  // -1: all of packed
    // Counted in pixels, while expected is in bytes: Literal24 asks for 2 pixels and expects 6
    // bytes.
    int64_t pixels;
    Bytes expected;  // the whole output buffer afterwards
    // Counts the header byte as well as the pixel data: RunThenLiteral8 uses 2 bytes for its run
    // and 3 for its literal, so 5. It is 0 when not even the first packet can be used, as in
    // RunPixelIncompleteIsLeftUnread, where the header has to stay unread together with its
    // partial pixel.
    ptrdiff_t sourceMoved;
};

std::ostream& operator<<(std::ostream& os, const TargaCase& c) { return os << c.name; }

class TargaDecodeTest : public testing::TestWithParam<TargaCase> {};

TEST_P(TargaDecodeTest, DecodesWithinBothBounds) {
    const TargaCase& c = GetParam();
    // The case is const, while Decompress takes a plain void* and moves it, so each run decodes
    // from a copy.
    Bytes packed = c.packed;
    Bytes output(c.expected.size() + GuardBytes, Untouched);
    void* source = packed.data();
    void* dest = output.data();
    TTargaRLEDecoder decoder(c.depth);
    // Any negative packedSize means the whole vector; 0 is a real size, used by EmptyInput to show
    // that nothing is read although bytes are there.
    decoder.Decompress(source, dest, c.packedSize < 0 ? int64_t(packed.size()) : c.packedSize, c.pixels);

    EXPECT_EQ(Bytes(output.begin(), output.begin() + c.expected.size()), c.expected);
    EXPECT_EQ(Bytes(output.begin() + c.expected.size(), output.end()), E(GuardBytes)) << "wrote past the output";
    // For LiteralPastInputCopiesWholePixels this is 1 header byte plus two whole pixels of 3
    // bytes, so 7; the eighth byte begins a third pixel and must stay unread.
    EXPECT_EQ(static_cast<uint8_t*>(source) - packed.data(), c.sourceMoved);
    EXPECT_EQ(dest, output.data());
}

// clang-format off
const TargaCase DecodeCases[] = {
    {"Run24", 24, {0x82, 1, 2, 3}, -1, 3, Repeat({1, 2, 3}, 3), 4},
    {"Literal24", 24, {0x01, 1, 2, 3, 4, 5, 6}, -1, 2, {1, 2, 3, 4, 5, 6}, 7},
    {"UnsupportedDepth", 12, {0x82, 1, 2}, -1, 2, E(4), 0},
    {"RunThenLiteral8", 8, {0x83, 5, 0x01, 6, 7}, -1, 6, {5, 5, 5, 5, 6, 7}, 5},
    {"Run15", 15, {0x81, 0x34, 0x12}, -1, 2, {0x34, 0x12, 0x34, 0x12}, 3},
    {"Literal16", 16, {0x00, 0xAA, 0xBB}, -1, 1, {0xAA, 0xBB}, 3},
    {"Run32", 32, {0x82, 1, 2, 3, 4}, -1, 3, Repeat({1, 2, 3, 4}, 3), 5},
    {"RunLongerThanOutput", 24, {0xFF, 1, 2, 3}, -1, 2, Repeat({1, 2, 3}, 2), 4},
    {"LiteralPastInputCopiesWholePixels", 24, {0x03, 1, 2, 3, 4, 5, 6, 7}, -1, 4, Cat({1, 2, 3, 4, 5, 6}, E(6)), 7},
    {"RunPixelIncompleteIsLeftUnread", 24, {0x80, 1, 2}, -1, 2, E(6), 0},
    {"EmptyInput", 24, {0x80, 1, 2, 3}, 0, 1, E(3), 0},
    {"StopsAtPackedSize", 8, {0x00, 5, 0x81, 6}, 2, 4, Cat({5}, E(3)), 2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Packets, TargaDecodeTest, testing::ValuesIn(DecodeCases),
                         [](const testing::TestParamInfo<TargaCase>& info) { return info.param.name; });

// Decodes rows of width pixels from one buffer the way the Targa reader does:
// each row starts at the first packed byte the previous one left unused.
Bytes DecodeRows(TTargaRLEDecoder& decoder, Bytes packed, int rows, int width, int pixelBytes) {
    // The rows lie end to end and the guard stands behind the last one, so there is no gap between
    // rows that would catch a write past an inner row.
    Bytes image(size_t(rows) * width * pixelBytes + GuardBytes, Untouched);
    void* source = packed.data();
    for (int row = 0; row < rows; ++row) {
        void* dest = image.data() + size_t(row) * width * pixelBytes;
        // Measured again for each row from where source now stands. Passing the full size each
        // time would let the decoder read past the vector from the second row on.
        const int64_t left = packed.data() + packed.size() - static_cast<uint8_t*>(source);
        decoder.Decompress(source, dest, left, width);
    }
    EXPECT_EQ(Bytes(image.end() - GuardBytes, image.end()), E(GuardBytes));
    return Bytes(image.begin(), image.end() - GuardBytes);
}

// 0x84 is a run of five pixels. The first row takes two, after which source is already past the
// run's value, so the decoder itself has to keep the value and the three pixels still owed for the
// next two calls. That is why one decoder object must serve all rows of an image.
TEST(TargaRLEDecoderTest, RunCrossingRowsGoesOnInTheNextRow) {
    TTargaRLEDecoder decoder(24);
    // Five pixels 1,2,3, then one literal pixel 9,9,9, on rows of two pixels.
    const Bytes image = DecodeRows(decoder, {0x84, 1, 2, 3, 0x00, 9, 9, 9}, 3, 2, 3);
    EXPECT_EQ(image, Cat(Repeat({1, 2, 3}, 5), {9, 9, 9}));
}

TEST(TargaRLEDecoderTest, LiteralCrossingRowsGoesOnInTheNextRow) {
    TTargaRLEDecoder decoder(8);
    const Bytes image = DecodeRows(decoder, {0x04, 1, 2, 3, 4, 5, 0x81, 7}, 3, 3, 1);
    // The literal of five fills row 0 and two pixels of row 1. The run of two 7s then gives one
    // pixel to row 1 and one to row 2. By row 2 no packed bytes are left, yet the pending 7 must
    // still be written; the last two bytes stay untouched.
    EXPECT_EQ(image, (Bytes{1, 2, 3, 4, 5, 7, 7, Untouched, Untouched}));
}

// The reader reads a fixed amount per row; a literal cut by the end of that
// read goes on from the bytes of the next read.
TEST(TargaRLEDecoderTest, LiteralCutByTheReadGoesOnWithTheNextRead) {
    TTargaRLEDecoder decoder(24);
    Bytes first = {0x02, 1, 2, 3, 4, 5};  // three pixels announced, one and a part read
    Bytes output(9 + GuardBytes, Untouched);
    void* source = first.data();
    void* dest = output.data();
    decoder.Decompress(source, dest, int64_t(first.size()), 3);
    // One header byte and one whole pixel are used, and the bytes 4 and 5 are left. The rest of
    // the test depends on this, because the second buffer begins with those two bytes again.
    ASSERT_EQ(static_cast<uint8_t*>(source) - first.data(), 4);

    Bytes second = {4, 5, 6, 7, 8, 9};  // re-read from the first unused byte
    source = second.data();
    // Decompress leaves dest where it was, so the caller steps over the one pixel already written.
    dest = output.data() + 3;
    // No header stands in front of these bytes: the decoder must remember that two literal pixels
    // are still due. If it forgot, it would take the leading 4 for the header of a five-pixel
    // literal.
    decoder.Decompress(source, dest, int64_t(second.size()), 2);
    EXPECT_EQ(output, Cat({1, 2, 3, 4, 5, 6, 7, 8, 9}, E(GuardBytes)));
    EXPECT_EQ(source, second.data() + second.size());
}

struct EncodeCase {
    const char* name;
    int32_t depth;
    Bytes pixels;
    Bytes expected;
};

std::ostream& operator<<(std::ostream& os, const EncodeCase& c) { return os << c.name; }

class TargaEncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(TargaEncodeTest, WritesTheExpectedPackets) {
    const EncodeCase& c = GetParam();
    // Adding 1 before the division gives 15-bit pixels two bytes, and leaves 8, 16, 24 and 32 bits
    // at 1, 2, 3 and 4.
    const int pixelBytes = (c.depth + 1) / 8;
    Bytes out(2 * c.pixels.size() + GuardBytes, Untouched);
    // A start value other than 0 shows an encoder that adds to stored or leaves it unset.
    uint32_t stored = 12345;
    TTargaRLEDecoder(c.depth).Compress(c.pixels.data(), out.data(), uint32_t(c.pixels.size() / pixelBytes), stored);
    // Must stop the test on a mismatch, since the next line uses stored as a range into out.
    ASSERT_EQ(stored, c.expected.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + stored), c.expected);
}

// Pixel i is the number i as a 16-bit word, low byte first, so no two neighbours are equal and no
// run can form. The high byte is needed for counts above 256, where the low byte starts again at
// 0.
Bytes DistinctWords(int count) {
    Bytes pixels;
    for (int i = 0; i < count; ++i) {
        pixels.push_back(uint8_t(i));
        pixels.push_back(uint8_t(i >> 8));
    }
    return pixels;
}

// The packets expected for 300 distinct 16-bit pixels. After two full packets 44 pixels remain,
// and they split into 43 and 1 because the encoder gives the last distinct pixel its own literal.
// The headers are 127, 127, 42 and 0.
Bytes LongLiteralPackets() {
    const Bytes pixels = DistinctWords(300);
    Bytes out;
    size_t at = 0;
    for (int length : {128, 128, 43, 1}) {
        out.push_back(uint8_t(length - 1));
        out.insert(out.end(), pixels.begin() + at, pixels.begin() + at + 2 * length);
        // Steps in bytes, two for each pixel.
        at += 2 * length;
    }
    return out;
}

// clang-format off
const EncodeCase EncodeCases[] = {
    {"RunOf130SplitsAt128", 24, Repeat({1, 2, 3}, 130), {0xFF, 1, 2, 3, 0x81, 1, 2, 3}},
    {"SinglePixelIsALiteral", 8, {9}, {0x00, 9}},
    {"RunThenLastPixel", 16, {1, 2, 1, 2, 3, 4}, {0x81, 1, 2, 0x00, 3, 4}},
    {"LastDistinctPixelGetsItsOwnLiteral", 8, {1, 2, 3}, {0x01, 1, 2, 0x00, 3}},
    {"LiteralThenRun", 32, Cat({5, 5, 5, 6}, Repeat({7, 7, 7, 7}, 3)), {0x00, 5, 5, 5, 6, 0x82, 7, 7, 7, 7}},
    {"PixelsDifferingInOneByteAreDistinct", 24, {1, 2, 3, 1, 2, 4}, {0x00, 1, 2, 3, 0x00, 1, 2, 4}},
    {"LongLiteralSplitsAt128", 16, DistinctWords(300), LongLiteralPackets()},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Packets, TargaEncodeTest, testing::ValuesIn(EncodeCases),
                         [](const testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

// Rows that mix runs and literals of every length; a small alphabet makes
// short runs frequent.
Bytes MixedRow(int pixels, int pixelBytes, uint32_t seed) {
    Bytes row;
    while (int(row.size()) < pixels * pixelBytes) {
        // A fixed linear congruential step, so a given seed yields the same row on each run and a
        // failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        // Stretches of 1 to 200 pixels, so some can exceed the 128 pixels that one packet holds.
        const int length = 1 + int((seed >> 16) % 200);
        const int value = int((seed >> 8) % 4);
        // Tests the size before each pixel but not inside one, so the last stretch is cut at a
        // pixel boundary and the row comes out exactly pixels * pixelBytes long. Stretches above 3
        // repeat one pixel; shorter ones change from pixel to pixel.
        for (int i = 0; i < length && int(row.size()) < pixels * pixelBytes; ++i)
            for (int b = 0; b < pixelBytes; ++b)
                row.push_back(uint8_t(length > 3 ? value : (value + i + b) % 4));
    }
    return row;
}

// Every period-th pixel is 1s and the rest are 2s. Period 2 has no equal neighbours and makes long
// literals; period 3 gives 1 2 2 1 2 2, a lone pixel before each run of two.
Bytes Alternating(int pixels, int pixelBytes, int period) {
    Bytes row;
    for (int i = 0; i < pixels; ++i)
        for (int b = 0; b < pixelBytes; ++b)
            row.push_back(uint8_t((i % period == 0) ? 1 : 2));
    return row;
}

TEST(TargaRLEEncoderTest, EncodedRowsDecodeBackWithinTwiceTheRowSize) {
    for (int depth : {8, 15, 16, 24, 32}) {
        const int pixelBytes = (depth + 1) / 8;
        const Bytes rows[] = {MixedRow(1000, pixelBytes, 7u), MixedRow(257, pixelBytes, 99u),
                              Alternating(301, pixelBytes, 3),  // A B B A B B: literals of one
                              Alternating(300, pixelBytes, 2), Repeat(Bytes(pixelBytes, 4), 1000)};
        for (const Bytes& row : rows) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << ", " << row.size() / pixelBytes << " pixels");
            const uint32_t pixels = uint32_t(row.size() / pixelBytes);
            // A new coder for each row, so no unfinished packet can pass from one row to the next.
            TTargaRLEDecoder coder(depth);
            Bytes packed(2 * row.size() + GuardBytes, Untouched);
            uint32_t stored = 0;
            coder.Compress(row.data(), packed.data(), pixels, stored);
            // The bound is reached by a one-pixel literal at 8 bits, which takes a header and a
            // data byte for one byte of input.
            ASSERT_LE(stored, 2 * row.size());
            ASSERT_EQ(Bytes(packed.begin() + 2 * row.size(), packed.end()), E(GuardBytes));

            Bytes decoded(row.size(), Untouched);
            void* source = packed.data();
            void* dest = decoded.data();
            coder.Decompress(source, dest, stored, pixels);
            EXPECT_EQ(decoded, row);
            // Source must end exactly behind the last packet, which shows that the encoder wrote
            // no packet the decoder did not need.
            EXPECT_EQ(static_cast<uint8_t*>(source) - packed.data(), ptrdiff_t(stored));
        }
    }
}

}  // namespace
