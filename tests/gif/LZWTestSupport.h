#pragma once
// Helpers of the image-data tests: hand-built code streams, a GIF file
// wrapped around one frame's image data, and giflib as the peer decoder and
// as an independent encoder.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Classes.h"
#include "GIFImageData.h"

namespace lzwtest {

using Bytes = std::vector<uint8_t>;

// Packs codes least significant bit first. Code() follows the decoder's
// width rule (one table entry per code after the first that follows a
// clear, wider codes once the next entry would not fit, at most 12 bits;
// for minimum code sizes 0 and 1 that is already after the first code);
// Raw() writes a code at any width, for damaged streams.
class CodeStream {
public:
    explicit CodeStream(int minCodeSize) : minCodeSize_(minCodeSize), clear_(1 << minCodeSize) { Reset(); }

    int ClearCode() const { return clear_; }
    int EndCode() const { return clear_ + 1; }
    int NextFree() const { return nextFree_; }
    int Width() const { return width_; }

    CodeStream& Clear() {
        Raw(clear_, width_);
        Reset();
        return *this;
    }
    CodeStream& End() { return Raw(clear_ + 1, width_); }
    CodeStream& Code(int code) {
        Raw(code, width_);
        if (!afterClear_ && nextFree_ < 4096) ++nextFree_;
        if (nextFree_ >= (1 << width_) && width_ < 12) ++width_;
        afterClear_ = false;
        return *this;
    }
    CodeStream& Raw(int code, int width) {
        for (int i = 0; i < width; ++i) {
            if (bitCount_ % 8 == 0) bytes_.push_back(0);
            if ((code >> i) & 1) bytes_.back() |= static_cast<uint8_t>(1 << (bitCount_ % 8));
            ++bitCount_;
        }
        return *this;
    }
    const Bytes& Packed() const { return bytes_; }

    // The minimum code size byte, the packed codes in sub-blocks of at most
    // `blockSize` bytes and (when asked) the terminator.
    Bytes ImageData(int blockSize = 255, bool terminator = true) const {
        Bytes out{static_cast<uint8_t>(minCodeSize_)};
        AppendSubBlocks(out, bytes_, blockSize);
        if (terminator) out.push_back(0);
        return out;
    }

    static void AppendSubBlocks(Bytes& out, const Bytes& payload, int blockSize) {
        for (size_t at = 0; at < payload.size(); at += blockSize) {
            const size_t n = std::min<size_t>(blockSize, payload.size() - at);
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), payload.begin() + at, payload.begin() + at + n);
        }
    }

private:
    void Reset() {
        width_ = minCodeSize_ + 1;
        nextFree_ = clear_ + 2;
        afterClear_ = true;
    }

    int minCodeSize_;
    int clear_;
    int width_ = 0;
    int nextFree_ = 0;
    bool afterClear_ = true;
    Bytes bytes_;
    int bitCount_ = 0;
};

// Image data re-cut into sub-blocks of `blockSize` bytes.
inline Bytes Reblock(const Bytes& imageData, int blockSize) {
    Bytes payload;
    size_t at = 1;
    while (at < imageData.size() && imageData[at] != 0) {
        const size_t n = imageData[at];
        payload.insert(payload.end(), imageData.begin() + at + 1, imageData.begin() + at + 1 + n);
        at += n + 1;
    }
    Bytes out{imageData[0]};
    CodeStream::AppendSubBlocks(out, payload, blockSize);
    out.push_back(0);
    return out;
}

// The codes of image data up to its end code, read by the width rule above.
inline std::vector<int> CodesOf(const Bytes& imageData) {
    const int minCodeSize = imageData.at(0);
    const int clear = 1 << minCodeSize;
    Bytes payload;
    for (size_t at = 1; at < imageData.size() && imageData[at] != 0; at += imageData[at] + 1)
        payload.insert(payload.end(), imageData.begin() + at + 1, imageData.begin() + at + 1 + imageData[at]);
    std::vector<int> codes;
    size_t bit = 0;
    int width = minCodeSize + 1, nextFree = clear + 2;
    bool afterClear = true;
    while (bit + width <= payload.size() * 8) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit) code |= ((payload[bit / 8] >> (bit % 8)) & 1) << i;
        codes.push_back(code);
        if (code == clear + 1) break;
        if (code == clear) {
            width = minCodeSize + 1;
            nextFree = clear + 2;
            afterClear = true;
            continue;
        }
        if (!afterClear && nextFree < 4096) ++nextFree;
        if (nextFree >= (1 << width) && width < 12) ++width;
        afterClear = false;
    }
    return codes;
}

inline TMemoryStream StreamOf(const Bytes& bytes) {
    TMemoryStream stream;
    if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    return stream;
}

inline Bytes BytesOf(TMemoryStream& stream) {
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// What ReadImageData gave: the pixels, the warnings and where it left the stream.
struct Decoded {
    Bytes pixels;
    std::vector<std::string> warnings;
    int64_t position = 0;
};

inline Decoded DecodeOurs(const Bytes& imageData, int width, int height, bool interlaced = false,
                          uint8_t fillIndex = 0, int colorCount = 256) {
    TMemoryStream stream = StreamOf(imageData);
    Decoded result;
    result.pixels.assign(static_cast<size_t>(width) * height, 0xEE);
    ReadImageData(stream, result.pixels.empty() ? nullptr : result.pixels.data(), width, height, interlaced,
                  fillIndex, colorCount,
                  [&](int severity, const std::string& message) {
                      if (severity == 1) result.warnings.push_back(message);
                  });
    result.position = stream.Position();
    return result;
}

// A GIF89a file of one frame at (0, 0) around the image data, with a global
// colour table of 2^tableBits grey entries.
inline Bytes WrapInGIF(const Bytes& imageData, int width, int height, bool interlaced, int tableBits = 8) {
    Bytes file = {'G', 'I', 'F', '8', '9', 'a'};
    auto put16 = [&](int v) {
        file.push_back(static_cast<uint8_t>(v & 0xFF));
        file.push_back(static_cast<uint8_t>(v >> 8));
    };
    put16(width);
    put16(height);
    file.push_back(static_cast<uint8_t>(0x80 | 0x70 | (tableBits - 1)));
    file.push_back(0);
    file.push_back(0);
    for (int i = 0; i < (1 << tableBits); ++i)
        for (int c = 0; c < 3; ++c) file.push_back(static_cast<uint8_t>(i));
    file.push_back(0x2C);
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    file.push_back(interlaced ? 0x40 : 0x00);
    file.insert(file.end(), imageData.begin(), imageData.end());
    file.push_back(0x3B);
    return file;
}

struct ByteSource {
    const Bytes* bytes;
    size_t at = 0;
};

inline int ReadFromSource(GifFileType* gif, GifByteType* buffer, int count) {
    auto* source = static_cast<ByteSource*>(gif->UserData);
    const size_t n = std::min<size_t>(count, source->bytes->size() - source->at);
    std::memcpy(buffer, source->bytes->data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

// The first frame's pixels as giflib's DGifSlurp decodes them (rows top to
// bottom); false when giflib refuses the file.
inline bool DecodeWithGiflib(const Bytes& file, Bytes& pixels) {
    ByteSource source{&file};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadFromSource, &error);
    if (!gif) return false;
    const bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    if (ok) {
        const SavedImage& image = gif->SavedImages[0];
        const size_t n = static_cast<size_t>(image.ImageDesc.Width) * image.ImageDesc.Height;
        pixels.assign(image.RasterBits, image.RasterBits + n);
    }
    DGifCloseFile(gif, &error);
    return ok;
}

inline int WriteToBytes(GifFileType* gif, const GifByteType* buffer, int count) {
    static_cast<Bytes*>(gif->UserData)->insert(static_cast<Bytes*>(gif->UserData)->end(), buffer, buffer + count);
    return count;
}

// giflib's encoding of one frame (rows top to bottom, indexes below
// 2^bits), cut out of the file it writes: the frame's image data alone.
inline Bytes EncodeWithGiflib(const Bytes& pixels, int width, int height, int bits, bool interlaced) {
    Bytes file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, WriteToBytes, &error);
    std::vector<GifColorType> colors(static_cast<size_t>(1) << bits);
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(i), static_cast<GifByteType>(i)};
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
    EGifPutScreenDesc(gif, width, height, bits, 0, map);
    EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
    // giflib takes the rows in the order they are stored.
    static constexpr int first[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    std::vector<GifPixelType> line(width);
    auto putRow = [&](int y) {
        std::memcpy(line.data(), pixels.data() + static_cast<size_t>(y) * width, width);
        EGifPutLine(gif, line.data(), width);
    };
    if (interlaced) {
        for (int pass = 0; pass < 4; ++pass)
            for (int y = first[pass]; y < height; y += step[pass]) putRow(y);
    } else {
        for (int y = 0; y < height; ++y) putRow(y);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    // Header 13, global table 3 * 2^bits, image descriptor 10; trailer 1.
    const size_t start = 13 + 3 * colors.size() + 10;
    return Bytes(file.begin() + start, file.end() - 1);
}

// Pixels below 2^bits with runs of random length, as pictures have them.
inline Bytes RunnyPixels(size_t count, int bits, unsigned seed, int longestRun = 12) {
    std::mt19937 random(seed);
    Bytes pixels;
    pixels.reserve(count);
    while (pixels.size() < count) {
        const auto value = static_cast<uint8_t>(random() & ((1u << bits) - 1));
        const size_t run = 1 + random() % longestRun;
        for (size_t i = 0; i < run && pixels.size() < count; ++i) pixels.push_back(value);
    }
    return pixels;
}

// Decodes the image data with both decoders and expects the same pixels (and
// `expected`, when given), no warning, and the stream left right after the
// data.
inline void ExpectSameAsGiflib(const Bytes& imageData, int width, int height, bool interlaced, const Bytes* expected) {
    Bytes reference;
    ASSERT_TRUE(DecodeWithGiflib(WrapInGIF(imageData, width, height, interlaced), reference));
    Bytes withTrailer = imageData;
    withTrailer.push_back(0x3B);
    const Decoded ours = DecodeOurs(withTrailer, width, height, interlaced);
    EXPECT_EQ(ours.pixels, reference);
    if (expected) {
        EXPECT_EQ(ours.pixels, *expected);
    }
    EXPECT_EQ(ours.warnings, std::vector<std::string>{});
    EXPECT_EQ(ours.position, static_cast<int64_t>(imageData.size()));
}

}  // namespace lzwtest
