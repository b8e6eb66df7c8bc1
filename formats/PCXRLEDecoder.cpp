// ZSoft PCX run-length packets: a byte from $C0 up holds a repeat count in
// its low six bits and the next byte is the value; every other byte stands
// for itself. Stretches of such literal bytes are found eight at a time and
// copied in one block.

#include <algorithm>
#include <cstring>

#include "GraphicCompression.h"

namespace {

// Set where a byte of the word has both top bits: a run's control byte.
constexpr uint64_t TopBits = 0x8080808080808080ull;
inline bool HoldsControlByte(uint64_t word) { return (word & (word << 1) & TopBits) != 0; }

// The bytes from `in` up to the first control byte or `end`.
const uint8_t* EndOfLiterals(const uint8_t* in, const uint8_t* end) {
    while (end - in >= 8) {
        uint64_t word;
        std::memcpy(&word, in, sizeof word);
        if (HoldsControlByte(word)) break;
        in += 8;
    }
    while (in < end && *in < 0xC0) ++in;
    return in;
}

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
    while (out < outEnd && in < inEnd) {
        const uint8_t* literals = in;
        in = EndOfLiterals(in, in + std::min(inEnd - in, outEnd - out));
        std::memcpy(out, literals, size_t(in - literals));
        out += in - literals;
        if (out == outEnd || in == inEnd) break;
        // A run; its value byte may be in the next call's bytes.
        if (inEnd - in < 2) break;
        const uint32_t count = in[0] & 0x3Fu;
        const uint8_t value = in[1];
        in += 2;
        fill(count, value);
    }
    source = const_cast<uint8_t*>(in);
    dest = out;
}
