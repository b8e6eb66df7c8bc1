// The image-data decoder against giflib: well-formed streams of every code
// size, written by giflib's encoder or built code by code, decode to the
// same pixels in both.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "LZWTestSupport.h"

using namespace lzwtest;

namespace {

struct FirstFrame {
    size_t imageData = 0;  // offset of the minimum code size byte
    int width = 0, height = 0, colorCount = 0;
    bool interlaced = false;
};

// Walks a GIF file's blocks up to its first image descriptor.
FirstFrame FindFirstFrame(const Bytes& file) {
    auto u16 = [&](size_t at) { return file.at(at) | file.at(at + 1) << 8; };
    FirstFrame frame;
    size_t at = 13;
    if (file.at(10) & 0x80) {
        frame.colorCount = 2 << (file[10] & 7);
        at += 3 * frame.colorCount;
    }
    while (file.at(at) == 0x21) {
        at += 2;
        while (file.at(at) != 0) at += file[at] + 1;
        ++at;
    }
    EXPECT_EQ(file.at(at), 0x2C);
    frame.width = u16(at + 5);
    frame.height = u16(at + 7);
    const uint8_t packed = file.at(at + 9);
    frame.interlaced = packed & 0x40;
    at += 10;
    if (packed & 0x80) {
        frame.colorCount = 2 << (packed & 7);
        at += 3 * frame.colorCount;
    }
    frame.imageData = at;
    return frame;
}

}  // namespace

TEST(LZWReference, FilesOfOtherEncoders) {
    for (const char* name : {"magick-plasma-interlaced.gif", "magick-two-colours.gif", "gifsicle-16-colours.gif",
                             "gifsicle-64-colours-interlaced.gif"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(FIXTURE_DIR) + "/lzw/" + name, std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(file.empty());
        const FirstFrame frame = FindFirstFrame(file);
        Bytes reference;
        ASSERT_TRUE(DecodeWithGiflib(file, reference));

        TMemoryStream stream = StreamOf(file);
        stream.SetPosition(static_cast<int64_t>(frame.imageData));
        Bytes pixels(static_cast<size_t>(frame.width) * frame.height);
        std::vector<std::string> warnings;
        ReadImageData(stream, pixels.data(), frame.width, frame.height, frame.interlaced, 0, frame.colorCount,
                      [&](int, const std::string& message) { warnings.push_back(message); });
        EXPECT_EQ(pixels, reference);
        EXPECT_EQ(warnings, std::vector<std::string>{});
        // The next block follows: the trailer or another frame's blocks.
        uint8_t next = 0;
        ASSERT_EQ(stream.Read(&next, 1), 1);
        EXPECT_TRUE(next == 0x3B || next == 0x21 || next == 0x2C) << int(next);
    }
}

TEST(LZWReference, GiflibStreamsOfEveryCodeSize) {
    for (int bits = 2; bits <= 8; ++bits) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, interlaced " << interlaced);
            const int width = 61, height = 37;
            const Bytes pixels = RunnyPixels(size_t(width) * height, bits, 100 + bits);
            const Bytes data = EncodeWithGiflib(pixels, width, height, bits, interlaced);
            ASSERT_EQ(data[0], bits);
            ExpectSameAsGiflib(data, width, height, interlaced, &pixels);
            // The same codes in sub-blocks of one byte, so that codes span
            // several sub-blocks.
            ExpectSameAsGiflib(Reblock(data, 1), width, height, interlaced, &pixels);
        }
    }
}

TEST(LZWReference, LargeFramesFillTheTableMoreThanOnce) {
    // Code size 2 grows the codes from 3 to 12 bits before each clear.
    for (int bits : {2, 5, 8}) {
        SCOPED_TRACE(bits);
        const int width = 700, height = 300;
        const Bytes pixels = RunnyPixels(size_t(width) * height, bits, 7 * bits, 40);
        ExpectSameAsGiflib(EncodeWithGiflib(pixels, width, height, bits, true), width, height, true, &pixels);
    }
}

TEST(LZWReference, FullTableWithDeferredClear) {
    for (int minCodeSize : {2, 8}) {
        SCOPED_TRACE(minCodeSize);
        std::mt19937 random(minCodeSize);
        const int colors = 1 << minCodeSize;
        CodeStream codes(minCodeSize);
        Bytes expected;
        codes.Clear();
        // Literals only, until the table holds 4096 entries: each entry is
        // a pair of neighbouring literals.
        std::vector<Bytes> entries(4096);
        int previous = -1;
        while (codes.NextFree() < 4096) {
            const int pixel = random() % colors;
            if (previous >= 0) entries[codes.NextFree()] = {uint8_t(previous), uint8_t(pixel)};
            codes.Code(pixel);
            expected.push_back(uint8_t(pixel));
            previous = pixel;
        }
        ASSERT_EQ(codes.Width(), 12);
        // The encoder goes on without clearing: 12-bit codes, no new entries.
        for (int i = 0; i < 300; ++i) {
            const int code = i % 3 ? random() % colors : codes.ClearCode() + 2 + random() % (4096 - codes.ClearCode() - 2);
            codes.Code(code);
            if (code < colors)
                expected.push_back(uint8_t(code));
            else
                expected.insert(expected.end(), entries[code].begin(), entries[code].end());
        }
        codes.Clear();
        for (int i = 0; i < 50; ++i) {
            codes.Code(i % colors);
            expected.push_back(uint8_t(i % colors));
        }
        const Bytes data = codes.End().ImageData();
        ExpectSameAsGiflib(data, static_cast<int>(expected.size()), 1, false, &expected);
    }
}

TEST(LZWReference, ClearCodesInTheMiddleOfTheData) {
    CodeStream codes(4);
    Bytes expected;
    std::mt19937 random(4);
    for (int stretch = 0; stretch < 6; ++stretch) {
        codes.Clear();
        if (stretch == 3) codes.Clear();  // two in a row
        for (int i = 0; i < 37 * (stretch + 1); ++i) {
            const int pixel = random() % 16;
            codes.Code(pixel);
            expected.push_back(uint8_t(pixel));
        }
    }
    const Bytes data = codes.End().ImageData();
    ExpectSameAsGiflib(data, static_cast<int>(expected.size()) / 3, 3, false, &expected);
}

TEST(LZWReference, RepeatedStringCodes) {
    // A code equal to the next free entry: the previous string and its own
    // first pixel. Here: 3, then runs of 3 of length 2, 3, 4, 5.
    CodeStream codes(2);
    codes.Clear().Code(3).Code(6).Code(7).Code(8).Code(9).End();
    const Bytes expected(15, 3);
    ExpectSameAsGiflib(codes.ImageData(), 5, 3, false, &expected);
}
