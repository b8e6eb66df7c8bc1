// The deflate decoder over zlib: data fed in small pieces across calls, the
// status it reports, streams reset per call, and clean-up that never raises.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "GraphicCompression.h"
#include "GraphicStrings.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lets inflate hand back what it has decoded so far, so a stream may be spread over many calls.
// The finish flush below suits a caller that passes the whole stream and enough room at once.
constexpr int32_t PartialFlush = Z_PARTIAL_FLUSH;
constexpr int32_t FinishFlush = Z_FINISH;

// Gives the same bytes for the same seed, so a failure can be repeated. In each 97 bytes the first
// 40 follow a period of 7 that deflate can match, and the other 57 are noise.
Bytes SampleData(size_t size, uint32_t seed) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps modulo 2^32. The noise takes the top byte because the low bits
        // of such a generator repeat after few steps.
        seed = seed * 1103515245u + 12345u;
        // Repeats now and then so the stream holds matches as well as literals.
        data[i] = (i % 97 < 40) ? uint8_t(i % 7) : uint8_t(seed >> 24);
    }
    return data;
}

// Packs data into one complete zlib stream with header and checksum.
Bytes Deflate(const Bytes& data) {
    // compressBound gives the worst-case length, so compress2 cannot run out of room. The same
    // variable is the capacity on the way in and the real length on the way out, which the resize
    // then cuts to.
    uLongf size = compressBound(uLong(data.size()));
    Bytes packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, data.data(), uLong(data.size()), 9), Z_OK);
    packed.resize(size);
    return packed;
}

// One deflate stream across many calls, as the PNG reader drives it: input in
// pieces of inPiece bytes, output space in pieces of outPiece bytes.
TEST(LZ77DecoderTest, DecodesAcrossCallsWithSmallPieces) {
    const Bytes data = SampleData(20000, 1);
    const Bytes packed = Deflate(data);
    // The pairs starve the decoder in turn on both sides, mostly on input, mostly on output, and
    // not at all.
    for (auto [inPiece, outPiece] : {std::pair{1, 1}, {7, 100}, {4096, 3}, {int(packed.size()), int(data.size())}}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << inPiece << " in, " << outPiece << " out");
        TLZ77Decoder decoder(PartialFlush, false);
        decoder.StartDecompression();
        Bytes output(data.size());
        // Both ends start at the beginning, so the first pass of the loop finds no input and no
        // room and hands over the first piece of each.
        const uint8_t* inEnd = packed.data();
        uint8_t* outEnd = output.data();
        void* source = const_cast<uint8_t*>(packed.data());
        void* dest = output.data();
        int calls = 0;
        // Status 0 means the stream goes on, 1 that it ended, and a negative value an error. The
        // limit on calls turns a decoder that makes no progress into a failed status check instead
        // of an endless loop.
        while (decoder.InflateStatus() == 0 && calls++ < 1000000) {
            // Like a reader, hand over more input or output space only when used up.
            if (source == inEnd)
                inEnd = std::min(inEnd + inPiece, packed.data() + packed.size());
            // Once all the output is handed out, outEnd stays at the end. Later calls may then
            // have no room at all and still have to take in the rest of the stream, such as its
            // checksum.
            if (dest == outEnd)
                outEnd = std::min(outEnd + outPiece, output.data() + output.size());
            const void* before = source;
            decoder.Decompress(source, dest, inEnd - static_cast<uint8_t*>(source),
                               outEnd - static_cast<uint8_t*>(dest));
            // The two counters must agree with how far the call moved the pointers, since a reader
            // may use either to decide when to refill.
            EXPECT_EQ(decoder.PendingInput(), inEnd - static_cast<uint8_t*>(source));
            EXPECT_EQ(decoder.FreeOutput(), outEnd - static_cast<uint8_t*>(dest));
            EXPECT_GE(source, before);
        }
        EXPECT_EQ(decoder.InflateStatus(), 1);
        EXPECT_EQ(output, data);
        // All input is consumed, including the checksum behind the last data byte.
        EXPECT_EQ(source, packed.data() + packed.size());
        decoder.FinishDecompression();
    }
}

TEST(LZ77DecoderTest, CallsAfterTheEndOfTheStreamDecodeNothing) {
    const Bytes data = SampleData(500, 2);
    Bytes packed = Deflate(data);
    TLZ77Decoder decoder(PartialFlush, false);
    decoder.StartDecompression();
    Bytes output(data.size());
    void* source = packed.data();
    void* dest = output.data();
    decoder.Decompress(source, dest, int64_t(packed.size()), int64_t(output.size()));
    ASSERT_EQ(decoder.InflateStatus(), 1);
    ASSERT_EQ(output, data);

    // A second valid stream, so that only the finished state of the decoder can keep it from being
    // decoded.
    Bytes more = Deflate(data);
    void* moreSource = more.data();
    void* moreDest = output.data();
    // The length 17 differs from the earlier sizes, so a pending count of 17 can only come from
    // this call. The free output stays 0 from the first call, which filled its buffer exactly.
    decoder.Decompress(moreSource, moreDest, 17, int64_t(output.size()));
    EXPECT_EQ(decoder.InflateStatus(), 1);
    EXPECT_EQ(moreSource, more.data());
    EXPECT_EQ(moreDest, output.data());
    EXPECT_EQ(decoder.PendingInput(), 17);
    EXPECT_EQ(decoder.FreeOutput(), 0) << "the output space of an ignored call is not taken";
}

// Output used up before the end: the next call goes on where the stream stopped.
TEST(LZ77DecoderTest, FullOutputLeavesTheStreamWhereItStopped) {
    const Bytes data = SampleData(3000, 3);
    Bytes packed = Deflate(data);
    TLZ77Decoder decoder(PartialFlush, false);
    decoder.StartDecompression();
    // The 3000 bytes are split over two separate buffers, so the second call has to reach back to
    // earlier output through the decoder's own window, not through the memory before dest.
    Bytes first(1000), rest(2000);
    void* source = packed.data();
    void* dest = first.data();
    decoder.Decompress(source, dest, int64_t(packed.size()), int64_t(first.size()));
    EXPECT_EQ(decoder.InflateStatus(), 0);
    EXPECT_EQ(decoder.FreeOutput(), 0);
    EXPECT_EQ(dest, first.data() + first.size());
    EXPECT_GT(decoder.PendingInput(), 0);

    // Only dest is replaced. The source pointer stays where the first call left it, and the
    // pending count is exactly the input that remains from there.
    dest = rest.data();
    decoder.Decompress(source, dest, decoder.PendingInput(), int64_t(rest.size()));
    EXPECT_EQ(decoder.InflateStatus(), 1);
    EXPECT_EQ(decoder.PendingInput(), 0);
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(first, data);
}

// TIFF strips: each a stream of its own through one decoder; a corrupt strip
// does not spoil the next one.
TEST(LZ77DecoderTest, ResetEachCallDecodesEveryStrip) {
    const Bytes stripA = SampleData(800, 4), stripB = SampleData(1200, 5);
    Bytes packedA = Deflate(stripA), packedB = Deflate(stripB);
    Bytes corrupt = packedB;
    // The low four bits of the first byte name the method, and only 8 means deflate; 0xFF gives
    // 15.
    corrupt[0] = 0xFF;  // not a zlib header

    // With the reset flag each Decompress begins a new stream, so one StartDecompression serves
    // all strips.
    TLZ77Decoder decoder(PartialFlush, true);
    decoder.StartDecompression();
    struct Strip {
        Bytes* packed;
        const Bytes* expected;
        bool good;
    };
    // The corrupt strip stands between two good ones: the last strip shows that neither the ended
    // stream nor the error status carries over.
    for (const Strip& strip : {Strip{&packedA, &stripA, true}, Strip{&corrupt, &stripB, false},
                               Strip{&packedB, &stripB, true}}) {
        Bytes output(strip.expected->size());
        void* source = strip.packed->data();
        void* dest = output.data();
        decoder.Decompress(source, dest, int64_t(strip.packed->size()), int64_t(output.size()));
        if (strip.good) {
            EXPECT_EQ(decoder.InflateStatus(), 1);
            EXPECT_EQ(output, *strip.expected);
        } else {
            EXPECT_LT(decoder.InflateStatus(), 0);
        }
    }
    decoder.FinishDecompression();
}

// A whole stream per call goes through libdeflate when it fits the output;
// one that does not, or that is cut short, keeps what inflate gives of it.
TEST(LZ77DecoderTest, ResetEachCallKeepsWhatALongerOrCutStreamGives) {
    const Bytes data = SampleData(5000, 6);
    Bytes packed = Deflate(data);
    packed.insert(packed.end(), {1, 2, 3});  // bytes after the stream
    // Half of the length, trailing bytes included, still ends well inside the stream, so the cut
    // copy lacks its end and its checksum.
    Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
    TLZ77Decoder decoder(PartialFlush, true);
    decoder.StartDecompression();
    struct Case {
        const char* name;
        Bytes* packed;
        size_t room;
        int32_t status;
        // Input left after the call, where -1 means unchecked: how far inflate has read when the
        // output fills up depends on its internal buffering.
        int64_t pending;
    } cases[] = {
        {"whole stream", &packed, data.size() + 10, 1, 3},
        {"longer than the output", &packed, 3000, 0, -1},
        {"cut short", &cut, data.size(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes output(c.room, 0xEE);
        void* source = c.packed->data();
        void* dest = output.data();
        decoder.Decompress(source, dest, int64_t(c.packed->size()), int64_t(output.size()));
        EXPECT_EQ(decoder.InflateStatus(), c.status);
        if (c.pending >= 0) {
            EXPECT_EQ(decoder.PendingInput(), c.pending);
        }
        // Measured from the movement of dest, as the cut stream yields an amount that is not known
        // beforehand. For the whole stream it is 5000 of 5010 bytes, leaving 10 free.
        const size_t produced = static_cast<uint8_t*>(dest) - output.data();
        EXPECT_GT(produced, 0u);
        EXPECT_EQ(decoder.FreeOutput(), int64_t(c.room - produced));
        EXPECT_EQ(static_cast<uint8_t*>(source) - c.packed->data(), int64_t(c.packed->size()) - decoder.PendingInput());
        // Only the produced part is compared; what was decoded before the stop must be a correct
        // beginning of the data.
        EXPECT_TRUE(std::equal(output.begin(), output.begin() + produced, data.begin()));
    }
    decoder.FinishDecompression();
}

TEST(LZ77DecoderTest, CorruptStreamLeavesANegativeStatusForGood) {
    const Bytes data = SampleData(2000, 6);
    Bytes packed = Deflate(data);
    // The damage starts behind the two-byte zlib header, which stays valid, so the error arises
    // further on in the stream.
    for (size_t i = 10; i < 40; ++i)
        packed[i] ^= 0x5A;
    TLZ77Decoder decoder(PartialFlush, false);
    decoder.StartDecompression();
    Bytes output(data.size());
    void* source = packed.data();
    void* dest = output.data();
    decoder.Decompress(source, dest, int64_t(packed.size()), int64_t(output.size()));
    const int32_t status = decoder.InflateStatus();
    ASSERT_LT(status, 0);

    // Fresh pointers to the start of the same input. Without the reset flag the error sticks: the
    // call must neither move them nor change the status.
    void* again = packed.data();
    void* againDest = output.data();
    decoder.Decompress(again, againDest, int64_t(packed.size()), int64_t(output.size()));
    EXPECT_EQ(decoder.InflateStatus(), status);
    EXPECT_EQ(again, packed.data());
    EXPECT_EQ(againDest, output.data());
}

// Paint Shop Pro channels: the finish flush, one call for the whole channel.
TEST(LZ77DecoderTest, FinishFlushDecodesAChannelInOneCall) {
    const Bytes data = SampleData(4096, 7);
    Bytes packed = Deflate(data);
    // With the finish flush inflate expects to reach the end in this call, so the whole input and
    // room for the whole output are passed together.
    TLZ77Decoder decoder(FinishFlush, false);
    decoder.StartDecompression();
    Bytes output(data.size());
    void* source = packed.data();
    void* dest = output.data();
    decoder.Decompress(source, dest, int64_t(packed.size()), int64_t(output.size()));
    EXPECT_EQ(decoder.InflateStatus(), 1);
    EXPECT_EQ(output, data);
    decoder.FinishDecompression();
}

TEST(LZ77DecoderTest, DecompressBeforeStartFailsThroughTheStatus) {
    // Both modes are tried, as the flag selects a different way through Decompress. Either way the
    // error shows in the status, no pointer moves, and all input counts as pending.
    for (bool reset : {false, true}) {
        Bytes packed = Deflate(SampleData(100, 8));
        Bytes output(100);
        void* source = packed.data();
        void* dest = output.data();
        TLZ77Decoder decoder(PartialFlush, reset);
        EXPECT_NO_THROW(decoder.Decompress(source, dest, int64_t(packed.size()), 100));
        EXPECT_LT(decoder.InflateStatus(), 0);
        EXPECT_EQ(source, packed.data());
        EXPECT_EQ(decoder.PendingInput(), int64_t(packed.size()));
    }
}

// Clean-up runs on failure paths, where raising would hide the real error.
TEST(LZ77DecoderTest, FinishNeverRaises) {
    TLZ77Decoder neverStarted(PartialFlush, false);
    EXPECT_NO_THROW(neverStarted.FinishDecompression());

    // Start and finish need not be paired: the second finish meets a stream that is already
    // released.
    TLZ77Decoder twice(PartialFlush, true);
    twice.StartDecompression();
    twice.FinishDecompression();
    EXPECT_NO_THROW(twice.FinishDecompression());
}

// The handler for EInvalidGraphic stands first, so it would also catch a compression error derived
// from that class and fail the test.
TEST(GraphicCompressionTest, CompressionErrorIsNotAnInvalidPicture) {
    try {
        RaiseCompressionError(GraphicStrings::LZ77Error);
        FAIL() << "nothing raised";
    } catch (const EInvalidGraphic&) {
        FAIL() << "must not be an invalid-picture error";
    } catch (const EGraphicCompression& e) {
        EXPECT_STREQ(e.what(), "LZ77 decompression error.");
    }
}

}  // namespace
