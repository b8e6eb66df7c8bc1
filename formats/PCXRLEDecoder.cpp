// ZSoft PCX run-length packets: a byte from $C0 up holds a repeat count in
// its low six bits and the next byte is the value; every other byte stands
// for itself.
//
// Away from the ends of the buffers, eight packed bytes are looked at in one
// word: the literal bytes before the first control byte are copied with one
// 8-byte store, and a run with one 8-byte store, or a 64-byte fill for runs
// of more than 8 (a run holds at most 63), the bytes written beyond the
// output so far being written again by what follows. Near the ends, packets
// are decoded one at a time, exactly.

#include <algorithm>
#include <bit>
#include <cstring>

#include "GraphicCompression.h"

namespace {

// Set at bit 7 of each byte of the word that has both top bits: a run's
// control byte.
constexpr uint64_t TopBits = 0x8080808080808080ull;
inline uint64_t ControlBytes(uint64_t word) { return word & (word << 1) & TopBits; }

// Room the fast loop needs: a word and a run's value ahead in the input,
// a word and a 64-byte fill ahead in the output.
constexpr ptrdiff_t InputMargin = 16;
constexpr ptrdiff_t OutputMargin = 72;

}  // namespace

void TPCXRLEDecoder::Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) {
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const uint8_t* const inEnd = in + std::max<int64_t>(packedSize, 0);
    uint8_t* out = static_cast<uint8_t*>(dest);
    uint8_t* const outEnd = out + std::max<int64_t>(unpackedSize, 0);

    const auto fill = [&](uint32_t count, uint8_t value) {
        const uint32_t written = static_cast<uint32_t>(std::min<int64_t>(count, outEnd - out));
        std::memset(out, value, written);
        out += written;
        pendingCount_ = count - written;
        pendingValue_ = value;
    };
    if (pendingCount_ > 0) fill(pendingCount_, pendingValue_);

    while (inEnd - in >= InputMargin && outEnd - out >= OutputMargin) {
        uint64_t word;
        std::memcpy(&word, in, sizeof word);
        std::memcpy(out, in, sizeof word);
        const uint64_t controls = ControlBytes(word);
        if (controls == 0) {
            in += 8;
            out += 8;
            continue;
        }
        const int literals = std::countr_zero(controls) >> 3;  // little-endian: byte 0 is the lowest
        const unsigned count = in[literals] & 0x3Fu;
        const uint8_t value = in[literals + 1];
        in += literals + 2;
        out += literals;
        // Most runs of a photograph are single bytes from $C0 up.
        if (count <= 8) {
            const uint64_t repeated = value * 0x0101010101010101ull;
            std::memcpy(out, &repeated, sizeof repeated);
        } else {
            std::memset(out, value, 64);
        }
        out += count;
    }
    while (out < outEnd && in < inEnd) {
        const uint8_t b = *in;
        if (b < 0xC0) {
            *out++ = b;
            ++in;
            continue;
        }
        // A run; its value byte may be in the next call's bytes.
        if (inEnd - in < 2) break;
        const uint8_t value = in[1];
        in += 2;
        fill(b & 0x3Fu, value);
    }
    source = const_cast<uint8_t*>(in);
    dest = out;
}
