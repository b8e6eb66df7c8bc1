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

int64_t TCCITTDecoder::WalkTree(TBitReader& bits, const TStateArray& tree, int64_t sum) {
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

// ---------------------------------------------------------------- Group 3

void TCCITTFax3Decoder::SkipToLineStart(TBitReader& bits, bool endOfLineRead) {
    // Without an end-of-line code just read, first find the eleven zeros of
    // the next one; then skip any fill to the code's closing one bit. The
    // usual case, fill and the code within the next 32 bits, in one step.
    if (bits.HasWindow()) {
        const uint32_t window = bits.Window(32);
        const unsigned zeros = window == 0 ? 32 : unsigned(__builtin_clz(window));
        if (zeros < 32 && (endOfLineRead || zeros >= 11)) {
            bits.Skip(zeros + 1);
            return;
        }
    }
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
        const TRowEnd end = DecodeRow(bits, BeginRow(row));
        if (end == TRowEnd::UncompressedMode) return;
        endOfLineRead = end == TRowEnd::EndOfLine;
    }
}

namespace {

// The next bits of a strip in a register, the first bit highest, refilled
// eight bytes at a time while eight remain; a copy of the reader's position
// that no write to a row can change.
class TBitAccumulator {
public:
    TBitAccumulator(const uint8_t* data, int64_t bytes, int64_t position)
        : data_(data), end_(data + bytes), next_(data + (position >> 3)), start_(position) {
        Refill();
        if (held_ > 0) Drop(unsigned(position & 7));
    }
    // Room for the longest code: at least 16 bits held, or none to come.
    bool Ready() {
        if (held_ < 16) Refill();
        return held_ >= 16;
    }
    uint32_t Top(unsigned count) const { return uint32_t(bits_ >> (64 - count)); }
    void Drop(unsigned count) {
        bits_ <<= count;
        held_ -= count;
    }
    int64_t Position() const { return loaded_ ? (next_ - data_) * 8 - held_ : start_; }

private:
    void Refill() {
        if (end_ - next_ < 8) return;
        uint64_t word;
        std::memcpy(&word, next_, 8);
        bits_ |= __builtin_bswap64(word) >> held_;
        const unsigned bytes = (63 - held_) >> 3;
        next_ += bytes;
        held_ += 8 * bytes;
        loaded_ = true;
    }

    const uint8_t* data_;
    const uint8_t* end_;
    const uint8_t* next_;
    int64_t start_;  // the position while nothing was loaded
    uint64_t bits_ = 0;
    unsigned held_ = 0;
    bool loaded_ = false;
};

}  // namespace

TCCITTFax3Decoder::TRowEnd TCCITTFax3Decoder::DecodeRow(TBitReader& bits, uint8_t* row) {
    const TRunEntry* white = WhiteRuns().Entries.data();
    const TRunEntry* black = BlackRuns().Entries.data();
    const uint32_t width = LineWidth();
    TBitAccumulator acc(bits.Data(), (bits.Size() + 7) / 8, bits.Position());
    // A run from the accumulator; near the end of the data, the rest walks
    // the tree bit by bit.
    auto run = [&](const TRunEntry* entries, unsigned firstBits, unsigned secondBits,
                   const TStateArray& tree) __attribute__((always_inline)) {
        int64_t sum = 0;
        while (acc.Ready()) {
            TRunEntry entry = entries[acc.Top(firstBits)];
            if (entry.Kind == TRunEntry::Longer) {
                acc.Drop(entry.Length);
                entry = entries[size_t(entry.Value) + acc.Top(secondBits)];
            }
            acc.Drop(entry.Length);
            switch (entry.Kind) {
                case TRunEntry::Terminating: return sum + entry.Value;
                case TRunEntry::MakeUp: sum += entry.Value; break;
                case TRunEntry::Control: return int64_t(entry.Value);
                default: return sum;  // no code
            }
        }
        TBitReader tail = bits;
        tail.SetPosition(acc.Position());
        sum = WalkTree(tail, tree, sum);
        acc = TBitAccumulator(bits.Data(), (bits.Size() + 7) / 8, tail.Position());
        return sum;
    };
    auto dataLeft = [&] { return acc.Position() < bits.Size(); };

    uint32_t position = 0;
    TRowEnd result = TRowEnd::OtherCode;
    // A white run, then a black one, until the row is full or a control
    // code ends it.
    while (dataLeft()) {
        const int64_t whiteRun = run(white, WhiteFirstBits, WhiteSecondBits, WhiteStates());
        if (whiteRun < 0) {
            if (whiteRun == EndOfLine) result = TRowEnd::EndOfLine;
            else if (whiteRun == ExtensionCode) result = TRowEnd::UncompressedMode;
            break;
        }
        position += uint32_t(std::min<int64_t>(whiteRun, width - position));
        if (position >= width) {
            result = TRowEnd::Complete;
            break;
        }
        if (!dataLeft()) break;
        const int64_t blackRun = run(black, BlackFirstBits, BlackSecondBits, BlackStates());
        if (blackRun < 0) {
            if (blackRun == EndOfLine) result = TRowEnd::EndOfLine;
            else if (blackRun == ExtensionCode) result = TRowEnd::UncompressedMode;
            break;
        }
        const auto length = uint32_t(std::min<int64_t>(blackRun, width - position));
        if (length > 0) SetBlack(row, position, length);
        position += length;
        if (position >= width) {
            result = TRowEnd::Complete;
            break;
        }
    }
    bits.SetPosition(acc.Position());
    if (result == TRowEnd::UncompressedMode && !EntersUncompressedMode(bits)) result = TRowEnd::OtherCode;
    return result;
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
