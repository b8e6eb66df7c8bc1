// The image-data encoders and the sub-block writer: exact bytes and code
// sequences, errors, the string table.

#include <gtest/gtest.h>

#include <numeric>

#include "GIFEncoders.h"
#include "GIFException.h"
#include "GIFImageData.h"
#include "GIFSubBlockWriter.h"
#include "LZWTestSupport.h"

using namespace lzwtest;

namespace {

constexpr TGIFCompressionKind BothKinds[] = {TGIFCompressionKind::gckLZW, TGIFCompressionKind::gckRunLength};

Bytes Encode(const Bytes& pixels, int width, int height, int bits, TGIFCompressionKind kind,
             bool interlaced = false, int colorCount = -1) {
    TMemoryStream stream;
    WriteImageData(stream, pixels.empty() ? nullptr : pixels.data(), width, height, interlaced,
                   colorCount < 0 ? 1 << bits : colorCount, bits, kind);
    return BytesOf(stream);
}

// Where the clear codes stand in a code sequence.
std::vector<size_t> ClearPositions(const std::vector<int>& codes, int clear) {
    std::vector<size_t> at;
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == clear) at.push_back(i);
    return at;
}

}  // namespace

TEST(Encoder, EmptyFrameIsTheEndCodeAlone) {
    const Bytes pixels(4, 0);
    for (TGIFCompressionKind kind : BothKinds) {
        // Code size 2; one sub-block holding the end code 5 at 3 bits; terminator.
        const Bytes expected = {0x02, 0x01, 0x05, 0x00};
        EXPECT_EQ(Encode({}, 2, 2, 2, kind), expected);
        EXPECT_EQ(Encode(pixels, 0, 2, 2, kind), expected);
        EXPECT_EQ(Encode(pixels, 2, 0, 2, kind), expected);
    }
}

TEST(Encoder, CodesFillingWholeSubBlocksEndWithTheTerminator) {
    // Run-length codes of pixels without equal neighbours at 8 bits stay 9
    // bits wide: 224 pixels with a clear and an end code make 2034 bits, 255
    // bytes; 450 pixels (one more clear) make 4077 bits, 510 bytes.
    for (auto [count, blocks] : std::vector<std::pair<int, size_t>>{{224, 1}, {450, 2}}) {
        Bytes pixels(count);
        for (int i = 0; i < count; ++i) pixels[i] = uint8_t(i % 2);
        const Bytes data = Encode(pixels, count, 1, 8, TGIFCompressionKind::gckRunLength);
        ASSERT_EQ(data.size(), 1 + blocks * 256 + 1);
        for (size_t k = 0; k < blocks; ++k) EXPECT_EQ(data[1 + k * 256], 255);
        EXPECT_EQ(data.back(), 0);
        EXPECT_EQ(DecodeOurs(data, count, 1).pixels, pixels);
    }
}

TEST(Encoder, OneOrTwoColoursUseCodeSizeTwo) {
    for (TGIFCompressionKind kind : BothKinds) {
        for (int bits : {0, 1}) {
            const Bytes data = Encode(Bytes{0, 0, 0, 0}, 2, 2, bits, kind, false, bits == 0 ? 1 : 2);
            EXPECT_EQ(data[0], 2);
            EXPECT_EQ(DecodeOurs(data, 2, 2).pixels, (Bytes{0, 0, 0, 0}));
        }
    }
}

TEST(Encoder, InterlacedRowsAreWrittenInPassOrder) {
    struct Case {
        int height;
        Bytes order;
    };
    for (const Case& c : {Case{2, {0, 1}}, Case{3, {0, 2, 1}}, Case{4, {0, 2, 1, 3}}, Case{6, {0, 4, 2, 1, 3, 5}}}) {
        for (TGIFCompressionKind kind : BothKinds) {
            SCOPED_TRACE(c.height);
            Bytes pixels;
            for (int y = 0; y < c.height; ++y) pixels.insert(pixels.end(), 3, uint8_t(y));
            // Read back without interlacing: the rows as they were stored.
            const Decoded d = DecodeOurs(Encode(pixels, 3, c.height, 3, kind, true), 3, c.height);
            for (int n = 0; n < c.height; ++n) EXPECT_EQ(d.pixels[3 * n], c.order[n]);
        }
    }
}

TEST(Encoder, LZWClearsWhenCode4094HasBeenAssigned) {
    const Bytes pixels = RunnyPixels(60000, 8, 5, 2);
    const Bytes data = Encode(pixels, 300, 200, 8, TGIFCompressionKind::gckLZW);
    const std::vector<int> codes = CodesOf(data);
    const std::vector<size_t> clears = ClearPositions(codes, 256);
    // 3838 codes after the first clear assign 258 to 4094; the next code is
    // followed by the clear, at 12 bits, and the widths start again at 9.
    ASSERT_GE(clears.size(), 2u);
    EXPECT_EQ(clears[0], 0u);
    EXPECT_EQ(clears[1], 3839u);
    EXPECT_EQ(codes.back(), 257);
    EXPECT_EQ(DecodeOurs(data, 300, 200).pixels, pixels);
}

TEST(Encoder, RunLengthSingleColourIsRunsOfGrowingLength) {
    // Clear 4, the pixel, then runs 2 to 5 (codes 6 to 9), the last 5 as 9 again, end.
    const Bytes data = Encode(Bytes(20, 1), 20, 1, 2, TGIFCompressionKind::gckRunLength);
    EXPECT_EQ(CodesOf(data), (std::vector<int>{4, 1, 6, 7, 8, 9, 9, 5}));

    // A frame larger than one stretch of runs 1 to 4085 (8.3 million
    // pixels): a clear code when the stretch is used up, only the pixel and
    // run codes in between.
    const Bytes large(3000 * 3000, 3);
    const Bytes encoded = Encode(large, 3000, 3000, 3, TGIFCompressionKind::gckRunLength);
    const std::vector<int> codes = CodesOf(encoded);
    // The clear code after the run comes from restoring the plain limit.
    EXPECT_EQ(ClearPositions(codes, 8), (std::vector<size_t>{0, 4086, codes.size() - 2}));
    for (size_t i = 1; i + 1 < codes.size(); ++i) {
        if (codes[i] == 8 || codes[i - 1] == 8) continue;
        EXPECT_TRUE(codes[i] == 3 || codes[i] >= 10) << i;
    }
    EXPECT_EQ(DecodeOurs(encoded, 3000, 3000).pixels, large);
    Bytes reference;
    ASSERT_TRUE(DecodeWithGiflib(WrapInGIF(encoded, 3000, 3000, false, 3), reference));
    EXPECT_EQ(reference, large);
}

TEST(Encoder, RunLengthWithoutRunsClearsAtItsLimit) {
    struct Case {
        int bits;
        size_t codesPerClear;
    };
    for (const Case& c : {Case{2, 9}, Case{3, 9}, Case{4, 14}, Case{8, 254}}) {
        SCOPED_TRACE(c.bits);
        Bytes pixels(2000);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 2);
        const std::vector<int> codes = CodesOf(Encode(pixels, 2000, 1, c.bits, TGIFCompressionKind::gckRunLength));
        const std::vector<size_t> clears = ClearPositions(codes, 1 << c.bits);
        ASSERT_GT(clears.size(), 3u);
        for (size_t k = 1; k < clears.size(); ++k) EXPECT_EQ(clears[k] - clears[k - 1], c.codesPerClear + 1);
        EXPECT_EQ(codes.size(), pixels.size() + clears.size() + 1);
    }
}

TEST(Encoder, PixelOutsideTheColourTableFails) {
    for (TGIFCompressionKind kind : BothKinds) {
        for (size_t at : {size_t(0), size_t(1500)}) {
            SCOPED_TRACE(at);
            Bytes pixels = RunnyPixels(2000, 2, 9);
            for (uint8_t& p : pixels) p %= 3;
            pixels[at] = 3;  // colour count 3
            TMemoryStream stream;
            try {
                WriteImageData(stream, pixels.data(), 2000, 1, false, 3, 2, kind);
                ADD_FAILURE() << "no exception";
            } catch (const GIFException& e) {
                EXPECT_STREQ(e.what(), "Color not in color table");
            }
            // What was coded stays in the stream as whole sub-blocks, with
            // no terminator after them.
            const Bytes written = BytesOf(stream);
            size_t next = 1;
            while (next < written.size()) {
                ASSERT_NE(written[next], 0);
                next += written[next] + 1;
            }
            EXPECT_EQ(next, written.size());
        }
    }
}

TEST(Encoder, TargetWriteErrorPassesThrough) {
    struct FullStream : TMemoryStream {
        int64_t Write(const void*, int64_t) override { return 0; }
    } stream;
    const Bytes pixels = RunnyPixels(5000, 8, 3);
    EXPECT_THROW(WriteImageData(stream, pixels.data(), 100, 50, false, 256, 8, TGIFCompressionKind::gckLZW),
                 EWriteError);
}

TEST(SubBlockWriter, PacksFullSubBlocksAndNoEmptyOne) {
    struct Case {
        std::vector<int> writes;  // counts written one after another
        std::vector<int> blocks;  // sizes of the sub-blocks that result
    };
    const std::vector<Case> cases = {{{510}, {255, 255}},
                                     {{256}, {255, 1}},
                                     {{100, 155, 1}, {255, 1}},
                                     {{255, 0}, {255}},
                                     {{0}, {}}};
    for (const Case& c : cases) {
        TMemoryStream target;
        {
            TGIFWriter writer(target);
            uint8_t next = 0;
            for (int count : c.writes) {
                Bytes bytes(count);
                for (auto& b : bytes) b = next++;
                EXPECT_EQ(writer.Write(bytes.data(), count), count);
            }
        }  // the destructor writes what is pending
        const Bytes written = BytesOf(target);
        std::vector<int> blocks;
        uint8_t expectedByte = 0;
        for (size_t at = 0; at < written.size(); at += written[at] + 1) {
            blocks.push_back(written[at]);
            for (int i = 1; i <= written[at]; ++i) EXPECT_EQ(written[at + i], expectedByte++);
        }
        EXPECT_EQ(blocks, c.blocks);
    }
}

TEST(SubBlockWriter, CanBeNeitherReadNorPositioned) {
    TMemoryStream target;
    TGIFStream plain(target);
    TGIFWriter writer(target);
    uint8_t byte = 0;
    for (TStream* stream : {static_cast<TStream*>(&plain), static_cast<TStream*>(&writer)}) {
        try {
            stream->Read(&byte, 1);
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Invalid stream operation");
        }
        EXPECT_THROW(stream->Seek(0, TSeekOrigin::soBeginning), Exception);
    }
    EXPECT_THROW(plain.Write(&byte, 1), Exception);
    EXPECT_EQ(target.Size(), 0);
}

TEST(HashTable, FindsWhatWasAddedUntilCleared) {
    THashTable table;
    for (uint32_t prefix = 0; prefix < 4000; prefix += 7) table.AddCode(prefix << 8 | (prefix & 0xFF), prefix);
    for (uint32_t prefix = 0; prefix < 4000; prefix += 7)
        EXPECT_EQ(table.FindCode(prefix << 8 | (prefix & 0xFF)), static_cast<int>(prefix));
    EXPECT_EQ(table.FindCode(1 << 8 | 2), -1);
    table.ClearSlots();
    EXPECT_EQ(table.FindCode(7 << 8 | 7), -1);
}

TEST(HashTable, ProbingEndsWhenItsPathIsFull) {
    // Probing doubles the slot modulo 8009, which visits 4004 slots; keys
    // whose slots lie on one such path can fill it completely.
    std::vector<bool> onPath(THashTable::SlotCount, false);
    for (int slot = 1, n = 0; n < 4004; ++n, slot = slot * 2 % THashTable::SlotCount) onPath[slot] = true;
    THashTable table;
    int added = 0;
    uint32_t absent = 0;
    for (uint32_t key = 0; key < (1u << 20) && (added < 4004 || !absent); ++key) {
        const int slot = static_cast<int>((key ^ (key >> 4)) % THashTable::SlotCount);
        if (!onPath[slot]) continue;
        if (added < 4004) {
            table.AddCode(key, added++ & 0xFFF);
        } else {
            absent = key;
        }
    }
    ASSERT_EQ(added, 4004);
    EXPECT_EQ(table.FindCode(absent), -1);
    table.AddCode(absent, 1);  // returns, without a place for it
    EXPECT_EQ(table.FindCode(absent), -1);
}

TEST(RunLengthArithmetic, SquareRootAndRunCost) {
    for (auto [x, root] : std::vector<std::pair<int64_t, int64_t>>{
             {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {15, 3}, {16, 4}, {17, 4}, {1000000, 1000}, {999999, 999}})
        EXPECT_EQ(TRLEEncoder::IntegerSquareRoot(x), root) << x;
    // Runs 1 + 2 + 3 + 4 = 10: four codes; 11 needs a fifth; stretches of at
    // most 3 codes (runs 1 + 2 + 3 = 6 each).
    EXPECT_EQ(TRLEEncoder::RunCodeCost(10, 100), 4);
    EXPECT_EQ(TRLEEncoder::RunCodeCost(11, 100), 5);
    EXPECT_EQ(TRLEEncoder::RunCodeCost(13, 3), 3 + 3 + 1);
}
