// The image-data decoder on frames large enough for its fast loop (more than
// a few thousand pixels): strings copied from their earlier place in the
// frame, the entry about to be made among them, codes gathered across
// sub-blocks of any size, and the careful path taking over mid-frame for
// clear codes, damaged data, pixels outside the colour map and the end of
// the data.

#include <gtest/gtest.h>

#include <random>

#include "GIFInterlace.h"
#include "LZWTestSupport.h"

using namespace lzwtest;

namespace {

constexpr const char* Underrun = "Decoder bit buffer under-run";
constexpr const char* Premature = "Premature end of data";
constexpr const char* Damaged = "Invalid GIF data";
constexpr const char* OutsideMap = "Invalid color index";

constexpr int Width = 320, Height = 203;  // a last interlace pass that is cut short

// The index of the first pixel where the two differ, or -1 (a readable
// failure where a whole frame would print 65000 values).
long FirstDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return -2;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

Bytes OneColour(size_t count) { return Bytes(count, 5); }

Bytes Noise(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes pixels(count);
    for (auto& p : pixels) p = static_cast<uint8_t>(random());
    return pixels;
}

Bytes WithTrailer(Bytes data) {
    data.push_back(0x3B);
    return data;
}

// A well-formed code stream of random codes, up to its end code: pixels,
// entries already in the table (often the newest ones, whose strings were
// written just before), the entry about to be made, clear codes now and
// then, and a full table kept for a while before its clear. Also the pixels
// it stands for.
struct TRandomStream {
    CodeStream codes;
    Bytes pixels;
};

TRandomStream RandomCodeStream(int minCodeSize, unsigned seed, size_t pixelCount) {
    std::mt19937 random(seed);
    const int colors = 1 << minCodeSize, firstEntry = colors + 2;
    CodeStream codes(minCodeSize);
    std::vector<Bytes> strings(4096);
    Bytes pixels;
    Bytes previous;  // empty right after a clear
    codes.Clear();
    while (pixels.size() < pixelCount) {
        const int nextFree = codes.NextFree();
        const int roll = static_cast<int>(random() % 1000);
        if ((nextFree == 4096 && roll < 3) || random() % 8000 == 0) {
            codes.Clear();
            previous.clear();
            continue;
        }
        int code;
        if (previous.empty() || roll < 150 || nextFree == firstEntry) {
            code = static_cast<int>(random() % colors);
        } else if (roll < 350 && nextFree < 4096) {
            code = nextFree;
        } else if (roll < 650) {
            code = std::max(firstEntry, nextFree - 1 - static_cast<int>(random() % 8));
        } else {
            code = firstEntry + static_cast<int>(random() % (nextFree - firstEntry));
        }
        Bytes string;
        if (code < colors) string = {static_cast<uint8_t>(code)};
        else if (code == nextFree) (string = previous).push_back(previous[0]);
        else string = strings[code];
        if (!previous.empty() && nextFree < 4096) (strings[nextFree] = previous).push_back(string[0]);
        codes.Code(code);
        pixels.insert(pixels.end(), string.begin(), string.end());
        previous = string;
    }
    return {codes, pixels};
}

// Our decode of the frame, rows put back in stream order.
Bytes InStreamOrder(const Bytes& pixels, int width, int height, bool interlaced) {
    if (!interlaced) return pixels;
    Bytes stream(pixels.size());
    for (int row = 0; row < height; ++row)
        std::copy_n(pixels.begin() + size_t(row) * width, width,
                    stream.begin() + size_t(InterlacedStreamIndex(row, height)) * width);
    return stream;
}

}  // namespace

TEST(LZWLargeFrame, GiflibPicturesInSubBlocksOfAnySize) {
    const size_t count = size_t(Width) * Height;
    struct Case {
        const char* name;
        Bytes pixels;
        int bits;
        bool interlaced;
    };
    // One colour makes every code the entry about to be made, with strings
    // up to thousands of pixels; noise makes short strings and many pixel
    // codes; runs are in between.
    const std::vector<Case> cases = {
        {"one colour", OneColour(count), 8, false},
        {"runs, 2 bits", RunnyPixels(count, 2, 1, 40), 2, false},
        {"runs, 8 bits, interlaced", RunnyPixels(count, 8, 2, 40), 8, true},
        {"noise", Noise(count, 3), 8, false},
    };
    for (const Case& c : cases) {
        const Bytes data = EncodeWithGiflib(c.pixels, Width, Height, c.bits, c.interlaced);
        for (int blockSize : {255, 1, 37}) {
            SCOPED_TRACE(testing::Message() << c.name << ", sub-blocks of " << blockSize);
            const Bytes blocked = blockSize == 255 ? data : Reblock(data, blockSize);
            Bytes reference;
            ASSERT_TRUE(DecodeWithGiflib(WrapInGIF(blocked, Width, Height, c.interlaced), reference));
            const Decoded ours = DecodeOurs(WithTrailer(blocked), Width, Height, c.interlaced);
            EXPECT_EQ(FirstDifference(ours.pixels, reference), -1);
            EXPECT_EQ(FirstDifference(ours.pixels, c.pixels), -1);
            EXPECT_EQ(ours.warnings, std::vector<std::string>{});
            EXPECT_EQ(ours.position, static_cast<int64_t>(blocked.size()));
        }
    }
}

TEST(LZWLargeFrame, RandomCodeStreamsMatchGiflib) {
    for (int minCodeSize : {2, 5, 8}) {
        for (unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "code size " << minCodeSize << ", seed " << seed);
            TRandomStream stream = RandomCodeStream(minCodeSize, seed, 60000);
            const Bytes data = stream.codes.End().ImageData();
            const int width = static_cast<int>(stream.pixels.size());
            Bytes reference;
            ASSERT_TRUE(DecodeWithGiflib(WrapInGIF(data, width, 1, false), reference));
            ASSERT_EQ(FirstDifference(reference, stream.pixels), -1);
            const Decoded ours = DecodeOurs(WithTrailer(data), width, 1);
            EXPECT_EQ(FirstDifference(ours.pixels, stream.pixels), -1);
            EXPECT_EQ(ours.warnings, std::vector<std::string>{});
            EXPECT_EQ(ours.position, static_cast<int64_t>(data.size()));
        }
    }
}

TEST(LZWLargeFrame, DataEndingEarlyLeavesTheRestAtTheFillIndex) {
    // The pixels decoded are the picture's first ones in stream order; all
    // after them are the fill index, which no pixel of the picture has.
    const uint8_t fill = 200;
    const size_t count = size_t(Width) * Height;
    const Bytes pixels = RunnyPixels(count, 4, 9, 30);
    for (bool interlaced : {false, true}) {
        const Bytes data = EncodeWithGiflib(pixels, Width, Height, 4, interlaced);
        const Bytes streamPixels = InStreamOrder(pixels, Width, Height, interlaced);
        const Bytes payload(data.begin(), data.end() - 1);  // without the terminator
        // 5/6 of the data: in the last interlace pass.
        const size_t cut = payload.size() * 5 / 6;
        struct Case {
            const char* name;
            Bytes data;
            std::vector<std::string> warnings;
        };
        // Cut at a sub-block's size byte, so that it reads as a terminator;
        // cut inside a sub-block, with the stream ending there.
        Bytes atTerminator(payload.begin(), payload.begin() + cut - (cut - 1) % 256);
        atTerminator.push_back(0);
        const std::vector<Case> cases = {
            {"terminator in the middle", atTerminator, {Underrun}},
            {"stream cut in a sub-block", Bytes(payload.begin(), payload.begin() + cut), {Premature}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", interlaced " << interlaced);
            const Decoded ours = DecodeOurs(c.data, Width, Height, interlaced, fill);
            const Bytes decoded = InStreamOrder(ours.pixels, Width, Height, interlaced);
            size_t reached = 0;
            while (reached < count && decoded[reached] == streamPixels[reached]) ++reached;
            EXPECT_GT(reached, count / 2);
            EXPECT_LT(reached, count);
            EXPECT_EQ(FirstDifference(Bytes(decoded.begin() + reached, decoded.end()), Bytes(count - reached, fill)),
                      -1);
            EXPECT_EQ(ours.warnings, c.warnings);
            EXPECT_EQ(ours.position, static_cast<int64_t>(c.data.size()));
        }
    }
}

TEST(LZWLargeFrame, DamagedCodeMidFrameEndsTheDecode) {
    // Valid random codes for some 30000 pixels, then a code the table does
    // not hold, more data and the terminator: the decode stops at the
    // damaged code and skips the rest.
    struct Case {
        const char* name;
        bool clearFirst;  // the table filled to 3000 entries and cleared before the damaged code
        int fromNextFree;
    };
    const std::vector<Case> cases = {
        {"code beyond the next free entry", false, 1},
        {"the entry about to be made before a clear", true, 0},
        {"an entry made before a clear", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRandomStream stream = RandomCodeStream(8, 7, 30000);
        CodeStream& codes = stream.codes;
        int damaged = codes.NextFree() + c.fromNextFree;
        if (c.clearFirst) {
            std::mt19937 random(3);
            auto pixel = [&] {
                const auto p = static_cast<uint8_t>(random());
                codes.Code(p);
                stream.pixels.push_back(p);
            };
            codes.Clear();
            while (codes.NextFree() < 3000) pixel();
            damaged = codes.NextFree() + c.fromNextFree;
            codes.Clear();
            // Codes of 12 bits again, the table below the damaged code.
            while (codes.NextFree() < 2100) pixel();
        }
        ASSERT_LT(damaged, 1 << codes.Width());
        ASSERT_GT(damaged, codes.NextFree());
        // Enough data behind it for the fast loop to read it.
        codes.Raw(damaged, codes.Width());
        for (int i = 0; i < 40; ++i) codes.Raw(7, codes.Width());
        codes.End();
        const Bytes data = codes.ImageData();
        const int width = 60000;
        const Decoded ours = DecodeOurs(WithTrailer(data), width, 1, false, 9);
        Bytes expected = stream.pixels;
        expected.resize(width, 9);
        EXPECT_EQ(FirstDifference(ours.pixels, expected), -1);
        EXPECT_EQ(ours.warnings, std::vector<std::string>{Damaged});
        EXPECT_EQ(ours.position, static_cast<int64_t>(data.size()));
    }
}

TEST(LZWLargeFrame, PixelsOutsideTheColourMapBecomeZeroWhereverCopied) {
    // A map of 48 colours and pixels inside it, but for runs of 50 and of
    // the fill index 60 in the middle of the frame: the 50s and the strings
    // copied from them become 0, the fill index stays.
    const size_t count = size_t(Width) * Height;
    Bytes pixels = RunnyPixels(count, 5, 11, 20);
    for (size_t i = count / 2; i < count / 2 + 300; ++i) pixels[i] = i % 100 < 50 ? 50 : 60;
    const Bytes data = EncodeWithGiflib(pixels, Width, Height, 6, false);
    Bytes expected = pixels;
    for (auto& p : expected)
        if (p == 50) p = 0;
    const Decoded ours = DecodeOurs(data, Width, Height, false, 60, 48);
    EXPECT_EQ(FirstDifference(ours.pixels, expected), -1);
    EXPECT_EQ(ours.warnings, std::vector<std::string>{OutsideMap});
}
