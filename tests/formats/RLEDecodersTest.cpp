// The byte-oriented run-length decoders on hand-built packets: well-formed
// data, packets at the bounds and hostile counts. Every case decodes into a
// buffer prefilled with 0xEE and followed by a guard band, so untouched bytes
// and writes past the output show in the expected bytes; packed bytes past
// packedSize are "poison" that would show in the output if they were read.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "GraphicCompression.h"

namespace {

constexpr uint8_t Untouched = 0xEE;
constexpr size_t GuardBytes = 16;

using Bytes = std::vector<uint8_t>;
using DecoderFactory = std::function<std::unique_ptr<TDecoder>()>;

struct RunLengthCase {
    const char* name;
    DecoderFactory makeDecoder;
    Bytes packed;           // may hold poison past packedSize
    int64_t packedSize;     // -1: all of packed
    int64_t unpackedSize;   // in the decoder's units
    Bytes expected;         // the whole output buffer afterwards
    ptrdiff_t sourceMoved;  // how far source is moved
    ptrdiff_t destMoved = 0;  // how far dest is moved (PCX only)
};

template <class T>
DecoderFactory Make() {
    return [] { return std::make_unique<T>(); };
}

DecoderFactory MakeSGI(uint8_t bits) {
    return [bits] { return std::make_unique<TSGIRLEDecoder>(bits); };
}

Bytes E(size_t n) { return Bytes(n, Untouched); }

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::ostream& operator<<(std::ostream& os, const RunLengthCase& c) { return os << c.name; }

class RunLengthDecoderTest : public testing::TestWithParam<RunLengthCase> {};

TEST_P(RunLengthDecoderTest, DecodesWithinBothBounds) {
    const RunLengthCase& c = GetParam();
    Bytes packed = c.packed;
    Bytes output(c.expected.size() + GuardBytes, Untouched);
    void* source = packed.data();
    void* dest = output.data();
    const int64_t packedSize = c.packedSize < 0 ? int64_t(packed.size()) : c.packedSize;

    c.makeDecoder()->Decompress(source, dest, packedSize, c.unpackedSize);

    EXPECT_EQ(Bytes(output.begin(), output.begin() + c.expected.size()), c.expected);
    EXPECT_EQ(Bytes(output.begin() + c.expected.size(), output.end()), E(GuardBytes)) << "wrote past the output";
    EXPECT_EQ(static_cast<uint8_t*>(source) - packed.data(), c.sourceMoved);
    EXPECT_EQ(static_cast<uint8_t*>(dest) - output.data(), c.destMoved);
}

// clang-format off
const RunLengthCase Cases[] = {
    // PackBits: n >= 0 literal of n + 1, -127..-1 run of 1 - n, -128 nothing.
    {"PackBitsMixed", Make<TPackbitsRLEDecoder>(),
     {0x02, 'a', 'b', 'c', 0xFE, 'x', 0x80, 0x00, 'z'}, -1, 7, {'a', 'b', 'c', 'x', 'x', 'x', 'z'}, 0},
    {"PackBitsNoOperationOnly", Make<TPackbitsRLEDecoder>(), {0x80, 0x80}, -1, 3, E(3), 0},
    {"PackBitsLiteralPastInput", Make<TPackbitsRLEDecoder>(), {0x05, 1, 2}, -1, 6, Cat({1, 2}, E(4)), 0},
    {"PackBitsRunCutAtOutput", Make<TPackbitsRLEDecoder>(), {0xF9, 7, 0x00, 8}, -1, 3, {7, 7, 7}, 0},
    {"PackBitsLiteralCutAtOutput", Make<TPackbitsRLEDecoder>(), {0x03, 1, 2, 3, 4}, -1, 2, {1, 2}, 0},
    {"PackBitsStopsAtPackedSize", Make<TPackbitsRLEDecoder>(), {0x00, 5, 0xFD, 6}, 2, 5, Cat({5}, E(4)), 0},
    {"PackBitsRunValueMissing", Make<TPackbitsRLEDecoder>(), {0x00, 5, 0xFD, 6}, 3, 5, Cat({5}, E(4)), 0},
    {"PackBitsEmptyInput", Make<TPackbitsRLEDecoder>(), {0xFD, 6}, 0, 4, E(4), 0},

    // PCX: bytes from $C0 up hold a run length in their low six bits; both
    // pointers move past what was used and made.
    {"PCXRunsAndLiterals", Make<TPCXRLEDecoder>(),
     {0xC3, 9, 0x41, 0xC0, 0x55, 0xBF}, -1, 5, {9, 9, 9, 0x41, 0xBF}, 6, 5},
    {"PCXLongLiteralStretch", Make<TPCXRLEDecoder>(),
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xBF, 12, 0xC1, 0xC7}, -1, 13, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xBF, 12, 0xC7}, 14, 13},
    {"PCXLiteralsCutAtOutput", Make<TPCXRLEDecoder>(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -1, 9,
     {1, 2, 3, 4, 5, 6, 7, 8, 9}, 9, 9},
    {"PCXRunLongerThanOutput", Make<TPCXRLEDecoder>(), {0xFF, 1, 0xC2, 2}, -1, 10, Bytes(10, 1), 2, 10},
    {"PCXRunValueInTheNextBytes", Make<TPCXRLEDecoder>(), {0xC2, 4, 0xC3, 6}, 3, 8, Cat({4, 4}, E(6)), 2, 2},
    {"PCXEmptyInput", Make<TPCXRLEDecoder>(), {0xC3, 6}, 0, 2, E(2), 0, 0},

    // SGI, 8 bits: bit 7 copies, otherwise a run; count 0 ends.
    {"SGI8CopyRunEnd", MakeSGI(8),
     {0x82, 1, 2, 0x03, 7, 0x00, 0x81, 9}, -1, 8, Cat({1, 2, 7, 7, 7}, E(3)), 0},
    {"SGI8CopyPastInput", MakeSGI(8), {0x85, 1, 2}, -1, 5, Cat({1, 2}, E(3)), 0},
    {"SGI8RunLongerThanOutput", MakeSGI(8), {0x7F, 5, 0x00}, -1, 4, {5, 5, 5, 5}, 0},
    {"SGI8StopsAtPackedSize", MakeSGI(8), {0x02, 3, 0x02, 4, 0x00}, 2, 4, Cat({3, 3}, E(2)), 0},

    // SGI, 16 bits: big-endian control words and values, kept big-endian.
    {"SGI16CopyThenRun", MakeSGI(16),
     {0, 0x83, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0x03, 0x12, 0x34, 0, 0, 0, 0x01, 0x99, 0x99}, -1, 7,
     Cat({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34}, E(2)), 0},
    {"SGI16RunLongerThanOutput", MakeSGI(16), {0, 0x7F, 0xAB, 0xCD}, -1, 3, {0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD}, 0},
    {"SGI16CopyCutToWholeValues", MakeSGI(16), {0, 0x84, 1, 2, 3}, -1, 4, Cat({1, 2}, E(6)), 0},
    {"SGI16HalfControlWord", MakeSGI(16), {0, 0x02, 1, 2}, 1, 2, E(4), 0},

    // CUT: a 2-byte count (not used), packets, a 0 that ends the line.
    {"CUTLine", Make<TCUTRLEDecoder>(),
     {9, 9, 0x83, 5, 0x02, 1, 2, 0x00, 0x81, 6}, -1, 5, {5, 5, 5, 1, 2}, 8},
    {"CUTEmptyLine", Make<TCUTRLEDecoder>(), {9, 9, 0x00, 0x81, 6}, -1, 2, E(2), 3},
    {"CUTLineLongerThanOutputIsReadToItsEnd", Make<TCUTRLEDecoder>(),
     {9, 9, 0x8A, 7, 0x03, 1, 2, 3, 0x00, 0x81, 6}, -1, 4, {7, 7, 7, 7}, 9},
    {"CUTLiteralPastInput", Make<TCUTRLEDecoder>(), {9, 9, 0x05, 1, 2}, -1, 5, Cat({1, 2}, E(3)), 5},
    {"CUTNoTerminatorStopsAtPackedSize", Make<TCUTRLEDecoder>(),
     {9, 9, 0x82, 4, 0x81, 6}, 4, 4, Cat({4, 4}, E(2)), 4},
    {"CUTShorterThanItsCount", Make<TCUTRLEDecoder>(), {9, 9, 0x00}, 1, 2, E(2), 1},

    // Paint Shop Pro: below 128 a copy of that many, else a run of b - 128.
    {"PSPCopyRunAndEmptyPackets", Make<TPSPRLEDecoder>(),
     {0x03, 1, 2, 3, 0x84, 9, 0x00, 0x80, 5, 0x01, 8}, -1, 8, {1, 2, 3, 9, 9, 9, 9, 8}, 0},
    {"PSPCopyPastInput", Make<TPSPRLEDecoder>(), {0x7F, 1, 2}, -1, 4, Cat({1, 2}, E(2)), 0},
    {"PSPRunLongerThanOutput", Make<TPSPRLEDecoder>(), {0xFF, 3, 0x01, 4}, -1, 5, Bytes(5, 3), 0},
    {"PSPStopsAtPackedSize", Make<TPSPRLEDecoder>(), {0x82, 3, 0x82, 4}, 3, 4, Cat({3, 3}, E(2)), 0},

    // RLA: n >= 0 a run of n + 1, below 0 a copy of -n.
    {"RLARunsAndCopies", Make<TRLADecoder>(),
     {0xFF, 0x42, 0x00, 0x17, 0x02, 8, 0xFD, 1, 2, 3}, -1, 8, {0x42, 0x17, 8, 8, 8, 1, 2, 3}, 0},
    {"RLACopyPastInput", Make<TRLADecoder>(), {0x80, 1, 2}, -1, 4, Cat({1, 2}, E(2)), 0},
    {"RLARunLongerThanOutput", Make<TRLADecoder>(), {0x7F, 6}, -1, 3, {6, 6, 6}, 0},
    {"RLARunValueMissing", Make<TRLADecoder>(), {0x01, 6}, 1, 3, E(3), 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Packets, RunLengthDecoderTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<RunLengthCase>& info) { return info.param.name; });

// Packets of every PackBits length, literal and run, each between two
// one-byte literals, decoded into a buffer with a guard band: a packet's
// bytes are copied in pieces whose sizes must add up exactly.
TEST(PackbitsRLEDecoderTest, PacketsOfEveryLengthComeOutExactly) {
    for (int length = 1; length <= 128; ++length)
        for (bool run : {false, true}) {
            SCOPED_TRACE(testing::Message() << (run ? "run of " : "literal of ") << length);
            Bytes packed = {0x00, 0xA1};
            Bytes expected = {0xA1};
            if (run) {
                packed.push_back(uint8_t(1 - length));
                packed.push_back(0x5C);
                expected.insert(expected.end(), size_t(length), 0x5C);
            } else {
                packed.push_back(uint8_t(length - 1));
                for (int i = 0; i < length; ++i) {
                    packed.push_back(uint8_t(i + 1));
                    expected.push_back(uint8_t(i + 1));
                }
            }
            packed.insert(packed.end(), {0x00, 0xB2});
            expected.push_back(0xB2);
            Bytes output(expected.size() + GuardBytes, Untouched);
            void* source = packed.data();
            void* dest = output.data();
            TPackbitsRLEDecoder().Decompress(source, dest, int64_t(packed.size()), int64_t(expected.size()));
            EXPECT_EQ(Bytes(output.begin(), output.begin() + expected.size()), expected);
            EXPECT_EQ(Bytes(output.begin() + expected.size(), output.end()), E(GuardBytes)) << "wrote past the output";
        }
}

// A CUT picture is decoded line after line from one buffer: each call must
// leave source at the next line's count.
// A run cut at the end of one row's output goes on at the start of the
// next call, and a control byte left unread is read with the next bytes.
TEST(PCXRLEDecoderTest, RowsDecodeAcrossCalls) {
    TPCXRLEDecoder decoder;
    Bytes packed{0xC5, 7, 1, 0xC2};
    Bytes row(3, Untouched);
    void* source = packed.data();
    void* dest = row.data();
    decoder.Decompress(source, dest, int64_t(packed.size()), 3);
    EXPECT_EQ(row, (Bytes{7, 7, 7}));
    EXPECT_EQ(static_cast<uint8_t*>(source) - packed.data(), 2);
    dest = row.data();
    decoder.Decompress(source, dest, 2, 3);
    EXPECT_EQ(row, (Bytes{7, 7, 1}));
    EXPECT_EQ(static_cast<uint8_t*>(source) - packed.data(), 3) << "the run's control byte waits for its value";
    Bytes more{0xC2, 9};
    source = more.data();
    dest = row.data();
    decoder.Decompress(source, dest, 2, 3);
    EXPECT_EQ(static_cast<uint8_t*>(dest) - row.data(), 2);
    EXPECT_EQ(row, (Bytes{9, 9, 1}));
}

// Long packet streams go through the word-at-a-time path: decoded in rows
// of several sizes from chunks of several sizes, they give what a plain
// packet-by-packet reading of the whole stream gives.
TEST(PCXRLEDecoderTest, LongStreamsInRowsAndChunksMatchAPlainReading) {
    uint32_t seed = 7;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    Bytes packed;
    while (packed.size() < 100000) {
        const unsigned kind = next() % 8;
        if (kind < 5) packed.push_back(uint8_t(next() % 0xC0));      // literal
        else if (kind < 7) packed.insert(packed.end(), {0xC1, uint8_t(0xC0 + next() % 64)});  // a byte from $C0 up
        else packed.insert(packed.end(), {uint8_t(0xC0 | next() % 64), uint8_t(next())});    // a run
    }
    Bytes expected;
    for (size_t i = 0; i + 1 < packed.size();) {
        if (packed[i] < 0xC0) expected.push_back(packed[i++]);
        else expected.insert(expected.end(), packed[i] & 0x3F, packed[i + 1]), i += 2;
    }
    for (const auto& [rowSize, chunkSize] : {std::pair<size_t, size_t>{18000, 65537}, {100, 70}, {7, 1000}, {999, 17}}) {
        SCOPED_TRACE(std::to_string(rowSize) + " " + std::to_string(chunkSize));
        TPCXRLEDecoder decoder;
        Bytes output;
        Bytes row(rowSize);
        size_t offset = 0;  // of the chunk's first byte not yet decoded
        size_t chunkEnd = 0;
        while (output.size() < expected.size()) {
            uint8_t* out = row.data();
            while (out < row.data() + rowSize) {
                void* source = packed.data() + offset;
                void* dest = out;
                decoder.Decompress(source, dest, int64_t(chunkEnd - offset), row.data() + rowSize - out);
                offset = size_t(static_cast<uint8_t*>(source) - packed.data());
                out = static_cast<uint8_t*>(dest);
                if (out == row.data() + rowSize || chunkEnd == packed.size()) break;
                chunkEnd = std::min(packed.size(), chunkEnd + chunkSize);
            }
            output.insert(output.end(), row.data(), out);
            if (out < row.data() + rowSize) break;
        }
        output.resize(std::min(output.size(), expected.size()));
        ASSERT_EQ(output.size(), expected.size());
        EXPECT_TRUE(output == expected);
    }
}

TEST(CUTRLEDecoderTest, ConsecutiveLinesFromOneBuffer) {
    Bytes packed = {4, 0, 0x82, 1, 0x00,  // line 0: 1, 1
                    3, 0, 0x01, 2, 0x00,  // line 1: 2
                    2, 0, 0x00};          // line 2: empty
    TCUTRLEDecoder decoder;
    Bytes rows(3 * 2, Untouched);
    void* source = packed.data();
    for (int row = 0; row < 3; ++row) {
        void* dest = rows.data() + row * 2;
        const int64_t left = packed.data() + packed.size() - static_cast<uint8_t*>(source);
        decoder.Decompress(source, dest, left, 2);
    }
    EXPECT_EQ(rows, (Bytes{1, 1, 2, Untouched, Untouched, Untouched}));
    EXPECT_EQ(source, packed.data() + packed.size());
}

}  // namespace
