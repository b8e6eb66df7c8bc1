// Run decoding and the two row loops of the fax decoders.
//
// Leniencies: a strip that ends inside a row keeps the runs decoded so far
// (the rest of the row stays white); a Group 3 row cut short by an
// end-of-line code is white to its end; bad codes end a run early. Rows
// never bleed into each other: each starts white, at its own place in the
// buffer, and a run longer than its row is clipped.

#include <algorithm>
#include <array>
#include <cstring>

#include "CCITTDecoder.h"

namespace {

constexpr std::array<uint8_t, 256> MakeReversedBytes() {
    std::array<uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            if (v & (1u << bit)) r |= 0x80u >> bit;
        table[v] = static_cast<uint8_t>(r);
    }
    return table;
}
constexpr std::array<uint8_t, 256> ReversedBytes = MakeReversedBytes();

// Sets `count` bits of `row` from bit `start`, most significant bit first.
void SetBlack(uint8_t* row, uint32_t start, uint32_t count) {
    const uint32_t end = start + count;  // one past the last bit
    const uint32_t first = start / 8, last = (end - 1) / 8;
    const auto head = static_cast<uint8_t>(0xFFu >> (start % 8));
    const auto tail = static_cast<uint8_t>(0xFFu << (7 - (end - 1) % 8));
    if (first == last) {
        row[first] |= head & tail;
        return;
    }
    row[first] |= head;
    std::memset(row + first + 1, 0xFF, last - first - 1);
    row[last] |= tail;
}

}  // namespace

// ---------------------------------------------------------------- shared parts

uint64_t TCCITTDecoder::PrepareStrip(void* source, void* dest, int64_t packedSize, int64_t unpackedSize) {
    metUncompressedMode_ = false;
    rowsDecoded_ = 0;
    output_ = static_cast<uint8_t*>(dest);
    if (unpackedSize <= 0 || packedSize <= 0 || lineWidth_ == 0) return 0;
    if (reverseBitOrder_) {
        auto* bytes = static_cast<uint8_t*>(source);
        for (int64_t i = 0; i < packedSize; ++i) bytes[i] = ReversedBytes[bytes[i]];
    }
    return uint64_t(unpackedSize) / RowBytes();
}

uint8_t* TCCITTDecoder::BeginRow(uint64_t row) {
    uint8_t* start = output_ + row * RowBytes();
    std::memset(start, 0, size_t(RowBytes()));
    rowsDecoded_ = row + 1;
    return start;
}

int64_t TCCITTDecoder::DecodeRun(TBitReader& bits, const TStateArray& tree) const {
    int64_t sum = 0;
    int32_t node = 0;
    while (bits.HasBits()) {
        const TStateNode& here = tree[size_t(node)];
        const int32_t next = bits.Peek() ? here.One : here.Zero;
        // No such branch below an inner node: not a code. The run ends with
        // what was summed, and the bit is left for the next code.
        if (next == 0) return sum;
        bits.Consume();
        node = next;
        const TStateNode& reached = tree[size_t(node)];
        if (reached.Zero != 0 || reached.One != 0) continue;
        if (reached.Value < 0) return reached.Value;
        sum += reached.Value;
        if (reached.Value < 64) return sum;
        node = 0;  // a make-up code: its terminating code follows
    }
    return sum;
}

bool TCCITTDecoder::EntersUncompressedMode(TBitReader& bits) {
    unsigned kind = 0;
    for (int i = 0; i < 3 && bits.HasBits(); ++i) kind = kind << 1 | bits.Next();
    if (kind == 7) metUncompressedMode_ = true;
    return metUncompressedMode_;
}

uint32_t TCCITTDecoder::EmitRun(uint8_t* row, uint32_t position, int64_t run, bool white) const {
    const auto length = static_cast<uint32_t>(std::min<int64_t>(run, lineWidth_ - position));
    if (!white && length > 0) SetBlack(row, position, length);
    return position + length;
}

// ---------------------------------------------------------------- Group 3

void TCCITTFax3Decoder::SkipToLineStart(TBitReader& bits, bool endOfLineRead) {
    // Without an end-of-line code just read, first find the eleven zeros of
    // the next one; then skip any fill to the code's closing one bit.
    if (!endOfLineRead) {
        unsigned zeros = 0;
        while (zeros < 11 && bits.HasBits()) zeros = bits.Next() ? 0 : zeros + 1;
    }
    while (bits.HasBits() && bits.Next() == 0) {
    }
}

void TCCITTFax3Decoder::Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) {
    const uint64_t rows = PrepareStrip(source, dest, packedSize, unpackedSize);
    if (rows == 0) return;
    TBitReader bits(static_cast<const uint8_t*>(source), packedSize);
    bool endOfLineRead = false;
    for (uint64_t row = 0; row < rows && bits.HasBits(); ++row) {
        SkipToLineStart(bits, endOfLineRead);
        endOfLineRead = false;
        uint8_t* target = BeginRow(row);
        uint32_t position = 0;
        bool white = true;
        while (bits.HasBits()) {
            const int64_t run = white ? DecodeWhiteRun(bits) : DecodeBlackRun(bits);
            if (run >= 0) {
                position = EmitRun(target, position, run, white);
                if (position >= LineWidth()) break;
                white = !white;
                continue;
            }
            if (run == EndOfLine) endOfLineRead = true;
            else if (run == ExtensionCode && EntersUncompressedMode(bits)) return;
            break;  // an end-of-line or fill code ends the row
        }
    }
}

// ---------------------------------------------------------------- Modified Huffman

void TCCITTMHDecoder::Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) {
    const uint64_t rows = PrepareStrip(source, dest, packedSize, unpackedSize);
    TBitReader bits(static_cast<const uint8_t*>(source), std::max<int64_t>(packedSize, 0));
    uint64_t row = 0;
    uint32_t position = 0;
    bool white = true;
    uint8_t* target = rows > 0 && bits.HasBits() ? BeginRow(0) : nullptr;
    while (row < rows && bits.HasBits()) {
        const int64_t run = white ? DecodeWhiteRun(bits) : DecodeBlackRun(bits);
        if (run > 0) {
            position = EmitRun(target, position, run, white);
            if (position >= LineWidth()) {
                // The next row starts white, at the next byte or word.
                ++row;
                position = 0;
                white = true;
                if (AlignRowsToWords()) bits.AlignToWord();
                else bits.AlignToByte();
                if (row < rows && bits.HasBits()) target = BeginRow(row);
                continue;
            }
        } else if (run == ExtensionCode && EntersUncompressedMode(bits)) {
            return;
        }
        white = !white;
    }
}
