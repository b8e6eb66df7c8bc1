// Truevision Targa run-length packets, decoded and encoded. A packet is a
// control byte c holding (c and $7F) + 1 pixels: with bit 7 set one pixel
// follows and repeats, otherwise that many pixels follow as they stand.

#include <algorithm>
#include <cstring>

#include "GraphicCompression.h"

namespace {

constexpr uint32_t MaxPacketPixels = 128;

// Writes count copies of one pixel: a block fill for single bytes, otherwise
// the pixel once and then block copies that double the filled stretch.
void FillPixels(uint8_t* out, const uint8_t* pixel, int pixelBytes, int64_t count) {
    if (count <= 0)
        return;
    if (pixelBytes == 1) {
        std::memset(out, pixel[0], static_cast<size_t>(count));
        return;
    }
    const int64_t total = count * pixelBytes;
    std::memcpy(out, pixel, static_cast<size_t>(pixelBytes));
    int64_t done = pixelBytes;
    while (done < total) {
        const int64_t chunk = std::min(done, total - done);
        std::memcpy(out + done, out, static_cast<size_t>(chunk));
        done += chunk;
    }
}

bool SamePixel(const uint8_t* a, const uint8_t* b, int pixelBytes) {
    return std::memcmp(a, b, static_cast<size_t>(pixelBytes)) == 0;
}

// Pixels before the first one that equals its successor (so 0 when the
// first starts a run); with no such pixel all but the last, or 1 when only
// one is left. Never more than one packet holds.
uint32_t CountLiteralPixels(const uint8_t* pixels, uint32_t left, int pixelBytes) {
    if (left == 1)
        return 1;
    const uint32_t limit = std::min(left - 1, MaxPacketPixels);
    for (uint32_t i = 0; i < limit; ++i)
        if (SamePixel(pixels + i * pixelBytes, pixels + (i + 1) * pixelBytes, pixelBytes))
            return i;
    return limit;
}

// Pixels from the first on that equal the first, at least 1, at most one packet.
uint32_t CountRepeatedPixels(const uint8_t* pixels, uint32_t left, int pixelBytes) {
    const uint32_t limit = std::min(left, MaxPacketPixels);
    uint32_t count = 1;
    while (count < limit && SamePixel(pixels, pixels + count * pixelBytes, pixelBytes))
        ++count;
    return count;
}

}  // namespace

int TargaPixelBytes(int32_t pixelDepth) {
    switch (pixelDepth) {
        case 8: return 1;
        case 15:
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        default: return 0;
    }
}

TTargaRLEDecoder::TTargaRLEDecoder(int32_t pixelDepth)
    : pixelDepth_(pixelDepth), pixelBytes_(TargaPixelBytes(pixelDepth)) {}

void TTargaRLEDecoder::Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) {
    if (pixelBytes_ == 0)
        return;
    const int pixelBytes = pixelBytes_;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const uint8_t* const inEnd = in + std::max<int64_t>(packedSize, 0);
    uint8_t* out = static_cast<uint8_t*>(dest);
    int64_t wanted = std::max<int64_t>(unpackedSize, 0);

    while (wanted > 0) {
        if (pendingCount_ == 0) {
            if (in == inEnd)
                break;
            const uint8_t control = *in;
            const bool isRun = (control & 0x80) != 0;
            if (isRun) {
                // A run whose pixel is not all there stays unread for the next call.
                if (inEnd - in < 1 + pixelBytes)
                    break;
                std::memcpy(pendingPixel_, in + 1, static_cast<size_t>(pixelBytes));
                in += 1 + pixelBytes;
            } else {
                ++in;
            }
            pendingIsRun_ = isRun;
            pendingCount_ = (control & 0x7Fu) + 1;
        }
        int64_t count = std::min<int64_t>(pendingCount_, wanted);
        if (pendingIsRun_) {
            FillPixels(out, pendingPixel_, pixelBytes, count);
        } else {
            count = std::min<int64_t>(count, (inEnd - in) / pixelBytes);
            if (count == 0)
                break;
            const size_t bytes = static_cast<size_t>(count * pixelBytes);
            std::memcpy(out, in, bytes);
            in += bytes;
        }
        out += count * pixelBytes;
        wanted -= count;
        pendingCount_ -= static_cast<uint32_t>(count);
    }
    source = const_cast<uint8_t*>(in);
}

void TTargaRLEDecoder::Compress(const void* source, void* dest, uint32_t count, uint32_t& bytesStored) {
    bytesStored = 0;
    const int pixelBytes = pixelBytes_;
    if (pixelBytes == 0)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint8_t* out = static_cast<uint8_t*>(dest);
    uint32_t left = count;
    while (left > 0) {
        const uint32_t literal = CountLiteralPixels(in, left, pixelBytes);
        if (literal > 0) {
            const size_t bytes = size_t(literal) * pixelBytes;
            *out++ = static_cast<uint8_t>(literal - 1);
            std::memcpy(out, in, bytes);
            out += bytes;
            in += bytes;
            left -= literal;
            bytesStored += static_cast<uint32_t>(bytes) + 1;
        } else {
            // The first pixel equals the next, so this run holds at least two.
            const uint32_t run = CountRepeatedPixels(in, left, pixelBytes);
            *out++ = static_cast<uint8_t>((run - 1) | 0x80);
            std::memcpy(out, in, static_cast<size_t>(pixelBytes));
            out += pixelBytes;
            in += size_t(run) * pixelBytes;
            left -= run;
            bytesStored += static_cast<uint32_t>(pixelBytes) + 1;
        }
    }
}
