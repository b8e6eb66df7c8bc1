// The byte-oriented run-length schemes: PackBits, SGI, Dr. Halo CUT,
// Paint Shop Pro and Alias/Wavefront RLA. Each loop keeps the bytes left on
// both sides and cuts every packet at them, so no count in a file can move a
// read past the packed bytes or a write past the output buffer.

#include <algorithm>
#include <cstring>

#include "GraphicCompression.h"

namespace {

// PackBits packets are at most 128 bytes: copied in 16-byte pieces, the
// last one overlapping the one before, they cost no call and no dispatch on
// the size, as memcpy and memset would for each packet. (The other schemes'
// packets are left to the library: measured, these were no faster there.)
void CopyShort(uint8_t* out, const uint8_t* in, size_t count) {
    if (count >= 16) {
        for (size_t i = 0; i + 16 < count; i += 16) std::memcpy(out + i, in + i, 16);
        std::memcpy(out + count - 16, in + count - 16, 16);
    } else if (count >= 8) {
        std::memcpy(out, in, 8);
        std::memcpy(out + count - 8, in + count - 8, 8);
    } else if (count >= 4) {
        std::memcpy(out, in, 4);
        std::memcpy(out + count - 4, in + count - 4, 4);
    } else {
        for (size_t i = 0; i < count; ++i) out[i] = in[i];
    }
}

void FillShort(uint8_t* out, uint8_t value, size_t count) {
    if (count < 16) {
        for (size_t i = 0; i < count; ++i) out[i] = value;
        return;
    }
    uint8_t piece[16];
    std::memset(piece, value, 16);
    for (size_t i = 0; i + 16 < count; i += 16) std::memcpy(out + i, piece, 16);
    std::memcpy(out + count - 16, piece, 16);
}

// The two sides of one Decompress call, with what is left of each.
struct Cursor {
    const uint8_t* in;
    int64_t inLeft;
    uint8_t* out;
    int64_t outLeft;

    Cursor(void* source, void* dest, int64_t packedSize, int64_t outputBytes)
        : in(static_cast<const uint8_t*>(source)),
          inLeft(std::max<int64_t>(packedSize, 0)),
          out(static_cast<uint8_t*>(dest)),
          outLeft(std::max<int64_t>(outputBytes, 0)) {}

    uint8_t Next() {
        --inLeft;
        return *in++;
    }

    // Writes count copies of the next packed byte, cut to the output left;
    // Short: count is at most 128.
    template <bool Short = false>
    void Run(int64_t count) {
        const uint8_t value = Next();
        count = std::min(count, outLeft);
        if constexpr (Short) FillShort(out, value, static_cast<size_t>(count));
        else std::memset(out, value, static_cast<size_t>(count));
        out += count;
        outLeft -= count;
    }

    // Copies the next count packed bytes, cut to both sides.
    template <bool Short = false>
    void Copy(int64_t count) {
        count = std::min({count, inLeft, outLeft});
        if constexpr (Short) CopyShort(out, in, static_cast<size_t>(count));
        else std::memcpy(out, in, static_cast<size_t>(count));
        in += count;
        inLeft -= count;
        out += count;
        outLeft -= count;
    }
};

void DecodeSGIBytes(Cursor& c) {
    while (c.inLeft > 0 && c.outLeft > 0) {
        const uint8_t control = c.Next();
        const int count = control & 0x7F;
        if (count == 0)
            break;
        if (control & 0x80) {
            c.Copy(count);
        } else {
            if (c.inLeft == 0)
                break;
            c.Run(count);
        }
    }
}

// 16-bit units, most significant byte first in input and output alike;
// outLeft still counts bytes, so a unit is written only when both fit.
void DecodeSGIWords(Cursor& c) {
    while (c.inLeft >= 2 && c.outLeft >= 2) {
        const uint8_t control = c.in[1];  // the low byte holds count and kind
        c.in += 2;
        c.inLeft -= 2;
        const int64_t count = control & 0x7F;
        if (count == 0)
            break;
        if (control & 0x80) {
            const int64_t units = std::min({count, c.inLeft / 2, c.outLeft / 2});
            c.Copy(units * 2);
        } else {
            if (c.inLeft < 2)
                break;
            const uint8_t high = c.in[0];
            const uint8_t low = c.in[1];
            c.in += 2;
            c.inLeft -= 2;
            const int64_t units = std::min(count, c.outLeft / 2);
            uint8_t* out = c.out;
            for (int64_t i = 0; i < units; ++i, out += 2) {
                out[0] = high;
                out[1] = low;
            }
            c.out = out;
            c.outLeft -= units * 2;
        }
    }
}

}  // namespace

void TPackbitsRLEDecoder::Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) {
    Cursor c(source, dest, packedSize, unpackedSize);
    while (c.inLeft > 0 && c.outLeft > 0) {
        const auto n = static_cast<int8_t>(c.Next());
        if (n >= 0) {
            c.Copy<true>(n + 1);
        } else if (n != -128) {
            if (c.inLeft == 0)
                break;
            c.Run<true>(1 - n);
        }
    }
}

void TSGIRLEDecoder::Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) {
    const bool bytes = sampleBits_ == 8;
    const int64_t samples = std::max<int64_t>(unpackedSize, 0);
    Cursor c(source, dest, packedSize, bytes ? samples : samples * 2);
    if (bytes)
        DecodeSGIBytes(c);
    else
        DecodeSGIWords(c);
}

void TCUTRLEDecoder::Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) {
    Cursor c(source, dest, packedSize, unpackedSize);
    const int64_t skipped = std::min<int64_t>(2, c.inLeft);
    c.in += skipped;
    c.inLeft -= skipped;
    // The line is read to its terminating 0 even when the output is full, so
    // that source ends at the start of the next line.
    while (c.inLeft > 0) {
        const uint8_t control = c.Next();
        if (control == 0)
            break;
        const int64_t count = control & 0x7F;
        if (control & 0x80) {
            if (c.inLeft == 0)
                break;
            c.Run(count);
        } else {
            const int64_t present = std::min(count, c.inLeft);
            const int64_t written = std::min(present, c.outLeft);
            std::memcpy(c.out, c.in, static_cast<size_t>(written));
            c.out += written;
            c.outLeft -= written;
            c.in += present;
            c.inLeft -= present;
        }
    }
    source = const_cast<uint8_t*>(c.in);
}

void TPSPRLEDecoder::Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) {
    Cursor c(source, dest, packedSize, unpackedSize);
    while (c.inLeft > 0 && c.outLeft > 0) {
        const uint8_t b = c.Next();
        if (b < 128) {
            c.Copy(b);
        } else {
            if (c.inLeft == 0)
                break;
            c.Run(b - 128);
        }
    }
}

void TRLADecoder::Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) {
    Cursor c(source, dest, packedSize, unpackedSize);
    while (c.inLeft > 0 && c.outLeft > 0) {
        const auto n = static_cast<int8_t>(c.Next());
        if (n >= 0) {
            if (c.inLeft == 0)
                break;
            c.Run(n + 1);
        } else {
            c.Copy(-n);
        }
    }
}
