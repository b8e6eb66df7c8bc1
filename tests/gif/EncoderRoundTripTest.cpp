// The encoders' output read back by giflib and by our decoder: both give the
// pixels that were written.

#include <gtest/gtest.h>

#include "GIFImageData.h"
#include "LZWTestSupport.h"

using namespace lzwtest;

namespace {

void ExpectRoundTrip(const Bytes& pixels, int width, int height, int bits, int colorCount, bool interlaced,
                     TGIFCompressionKind kind) {
    TMemoryStream stream;
    WriteImageData(stream, pixels.data(), width, height, interlaced, colorCount, bits, kind);
    const Bytes data = BytesOf(stream);
    ASSERT_EQ(data.back(), 0);

    Bytes reference;
    ASSERT_TRUE(DecodeWithGiflib(WrapInGIF(data, width, height, interlaced, bits < 2 ? 2 : bits), reference));
    EXPECT_EQ(reference, pixels);
    Bytes withTrailer = data;
    withTrailer.push_back(0x3B);
    const Decoded ours = DecodeOurs(withTrailer, width, height, interlaced, 0, colorCount);
    EXPECT_EQ(ours.pixels, pixels);
    EXPECT_TRUE(ours.warnings.empty());
    EXPECT_EQ(ours.position, static_cast<int64_t>(data.size()));
}

constexpr TGIFCompressionKind BothKinds[] = {TGIFCompressionKind::gckLZW, TGIFCompressionKind::gckRunLength};

}  // namespace

TEST(EncoderRoundTrip, EveryCodeSizeBothLayouts) {
    for (TGIFCompressionKind kind : BothKinds) {
        for (int bits = 1; bits <= 8; ++bits) {
            for (bool interlaced : {false, true}) {
                SCOPED_TRACE(testing::Message() << "kind " << int(kind) << ", " << bits << " bits, interlaced "
                                                << interlaced);
                const int width = 53, height = 29;
                ExpectRoundTrip(RunnyPixels(size_t(width) * height, bits, bits), width, height, bits, 1 << bits,
                                interlaced, kind);
            }
        }
    }
}

TEST(EncoderRoundTrip, ColourCountsBelowAPowerOfTwo) {
    for (TGIFCompressionKind kind : BothKinds) {
        for (int count : {1, 3, 5, 129}) {
            SCOPED_TRACE(count);
            Bytes pixels = RunnyPixels(40 * 40, 8, count);
            for (uint8_t& p : pixels) p %= count;
            int bits = 1;
            while ((1 << bits) < count) ++bits;
            ExpectRoundTrip(pixels, 40, 40, bits, count, false, kind);
        }
    }
}

TEST(EncoderRoundTrip, LargeFramesOfRunsAndNoise) {
    // Noise fills the LZW table many times; long runs of a few colours send
    // the run-length encoder through its table of runs and its restarts.
    struct Case {
        int bits;
        int longestRun;
    };
    for (TGIFCompressionKind kind : BothKinds) {
        for (const Case& c : {Case{8, 1}, Case{8, 300}, Case{2, 5000}, Case{4, 60}}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << ", " << c.bits << " bits, runs " << c.longestRun);
            const int width = 640, height = 480;
            ExpectRoundTrip(RunnyPixels(size_t(width) * height, c.bits, 31 + c.longestRun, c.longestRun), width,
                            height, c.bits, 1 << c.bits, c.longestRun == 60, kind);
        }
    }
}

TEST(EncoderRoundTrip, RunsOfOnePixelBetweenOthers) {
    // The same pixel's runs again and again, split by single other pixels:
    // the runs already in the decoder's table are reused.
    Bytes pixels;
    for (int i = 0; pixels.size() < 200000; ++i) {
        pixels.insert(pixels.end(), 1 + (i * 37) % 900, 5);
        pixels.push_back(static_cast<uint8_t>(i % 5));
    }
    pixels.resize(200000);
    for (TGIFCompressionKind kind : BothKinds) ExpectRoundTrip(pixels, 500, 400, 3, 8, false, kind);
}

TEST(EncoderRoundTrip, RunLongerThanTheCodesLeftBeforeAClear) {
    // A first run of 1 + 2 + ... + 252 pixels leaves runs up to 252 in the
    // decoder's table; the next run of that pixel would need more repeats of
    // the longest one than the stretch has codes left, so it starts afresh
    // after a clear code.
    const int width = 1000, height = 1000;
    Bytes pixels(size_t(width) * height, 5);
    pixels[252 * 253 / 2] = 7;
    ExpectRoundTrip(pixels, width, height, 8, 256, false, TGIFCompressionKind::gckRunLength);
}
