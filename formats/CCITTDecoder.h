#pragma once
// The CCITT fax decoders of the TIFF reader: one-dimensional ITU-T T.4
// coding, as Group 3 (TIFF compression 3, rows introduced by end-of-line
// codes) and as Modified Huffman (compression 2, rows byte-aligned, and
// 32771, rows aligned to 16-bit words). Rows come out as 1-bit pixels,
// white 0 and black 1, most significant bit first, each row starting at its
// own multiple of (line width + 7) div 8 bytes in the strip buffer.
//
// Neither decoder moves source or dest. With reversed bit order the packed
// bytes are bit-reversed in place in the caller's buffer first. Each row is
// cleared to white when its decoding begins (rows the data never reaches
// are not touched: RowsDecoded tells how many were), then each run is
// clipped at its row's end and written only inside the buffer; bad codes end a run early, so corrupt
// data gives wrong rows, never an error. The optional uncompressed mode is
// not decoded: decoding stops where it begins and MetUncompressedMode says
// so, for the reader to refuse the picture.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "GraphicCompression.h"

class TCCITTDecoder : public TDecoder {
public:
    // codingOptions is the T4Options value, kept for the caller; the
    // decoders read one-dimensional data whatever it says.
    TCCITTDecoder(uint32_t codingOptions, bool reverseBitOrder, bool alignRowsToWords, uint32_t lineWidth);
    std::string ClassName() const override { return "TCCITTDecoder"; }
    void Compress(const void*, void*, uint32_t, uint32_t&) override {}

    uint32_t CodingOptions() const { return codingOptions_; }
    uint32_t LineWidth() const { return lineWidth_; }
    bool MetUncompressedMode() const { return metUncompressedMode_; }
    // Rows of the last strip that decoding began; the rows after them were
    // not touched.
    uint64_t RowsDecoded() const { return rowsDecoded_; }
    uint64_t OutputRowBytes() const { return RowBytes(); }

protected:
    // A node of a code tree: the nodes for a 0 and a 1 bit (0: no branch;
    // the root, node 0, is never a branch target) and, at a leaf, the run
    // length or one of the control values below.
    struct TStateNode {
        int32_t Zero = 0;
        int32_t One = 0;
        int32_t Value = 0;
    };
    using TStateArray = std::vector<TStateNode>;
    static constexpr int32_t EndOfLine = -1;
    static constexpr int32_t FillCode = -2;
    static constexpr int32_t ExtensionCode = -3;  // 000000001, followed by three bits

    // The packed bits of one strip, most significant bit of each byte first.
    class TBitReader {
    public:
        TBitReader(const uint8_t* data, int64_t size) : data_(data), bits_(size * 8) {}
        bool HasBits() const { return position_ < bits_; }
        unsigned Peek() const { return (data_[position_ >> 3] >> (7 - (position_ & 7))) & 1u; }
        void Consume() { ++position_; }
        unsigned Next() {
            const unsigned b = Peek();
            Consume();
            return b;
        }
        // At least eight whole bytes are left, so that Window can be read.
        bool HasWindow() const { return position_ <= WindowLimit(); }
        // The last position from which a window and, after up to 16 more
        // bits, a second one can still be read.
        int64_t WindowLimit() const { return bits_ - 80; }
        int64_t Position() const { return position_; }
        void SetPosition(int64_t position) { position_ = position; }
        int64_t Size() const { return bits_; }
        const uint8_t* Data() const { return data_; }
        // The next `count` bits (1 to 32) as a number, first bit highest.
        uint32_t Window(unsigned count) const { return WindowAt(data_, position_, count); }
        static uint32_t WindowAt(const uint8_t* data, int64_t position, unsigned count) {
            uint64_t word;
            std::memcpy(&word, data + (position >> 3), 8);
            word = __builtin_bswap64(word) << (position & 7);
            return uint32_t(word >> (64 - count));
        }
        void Skip(unsigned count) { position_ += count; }
        // The rest of a partly read byte is dropped.
        void AlignToByte() { position_ = (position_ + 7) & ~int64_t(7); }
        // The next code starts at an even offset from the start of the data.
        void AlignToWord() {
            AlignToByte();
            if ((position_ >> 3) & 1) position_ += 8;
        }

    private:
        const uint8_t* data_;
        int64_t bits_;
        int64_t position_ = 0;  // in bits from the start
    };

    // What the next bits give: a code of Length bits; or, for bits that
    // begin no code, the Length bits of the longest beginning of one (the
    // bit after is left for the next code); or, for the first bits of a
    // longer code, the Length bits looked up and where its second table
    // starts, to be looked up with the bits after them.
    struct TRunEntry {
        enum TKind : uint8_t { NoCode, Terminating, MakeUp, Control, Longer };
        int16_t Value = 0;
        uint8_t Length = 0;
        TKind Kind = NoCode;
    };
    // The codes of one colour in two levels, so that the first, which holds
    // the short codes of most runs, stays small: windows of FirstBits bits,
    // then second tables of SecondBits bits, all in Entries.
    struct TRunTable {
        unsigned FirstBits = 0;
        unsigned SecondBits = 0;
        std::vector<TRunEntry> Entries;
    };

    // Clears the output, reverses the input bits when asked and answers how
    // many whole rows the output holds (0 when nothing is to be decoded).
    uint64_t PrepareStrip(void* source, void* dest, int64_t packedSize, int64_t unpackedSize);
    // A run of the colour whose tree and table are given: the sum of any
    // make-up codes and one terminating code, or a negative control value.
    // Data that ends inside a code gives what was summed so far. Codes are
    // looked up a window of bits at a time; the last bytes of the data, too
    // few for a window, walk the tree bit by bit.
    static int64_t DecodeRun(TBitReader& bits, const TStateArray& tree, const TRunTable& table) {
        int64_t position = bits.Position();
        const int64_t run = RunAt(bits, position, tree, table.Entries.data(), table.FirstBits, table.SecondBits);
        bits.SetPosition(position);
        return run;
    }
    // The tree walked bit by bit from the root, `sum` already summed.
    static int64_t WalkTree(TBitReader& bits, const TStateArray& tree, int64_t sum);
    // DecodeRun on a bit position of the caller's own, which, unlike the
    // reader, no write to a row can change, so that it stays in a register.
    static int64_t RunAt(const TBitReader& bits, int64_t& position, const TStateArray& tree, const TRunEntry* entries,
                         unsigned firstBits, unsigned secondBits) {
        const uint8_t* data = bits.Data();
        const int64_t limit = bits.WindowLimit();
        int64_t sum = 0;
        while (position <= limit) {
            TRunEntry entry = entries[TBitReader::WindowAt(data, position, firstBits)];
            if (entry.Kind == TRunEntry::Longer) {
                position += entry.Length;
                entry = entries[size_t(entry.Value) + TBitReader::WindowAt(data, position, secondBits)];
            }
            position += entry.Length;
            switch (entry.Kind) {
                case TRunEntry::Terminating: return sum + entry.Value;
                case TRunEntry::MakeUp: sum += entry.Value; break;
                case TRunEntry::Control: return entry.Value;
                default: return sum;  // no code
            }
        }
        TBitReader tail = bits;
        tail.SetPosition(position);
        sum = WalkTree(tail, tree, sum);
        position = tail.Position();
        return sum;
    }
    int64_t DecodeWhiteRun(TBitReader& bits) const { return DecodeRun(bits, whiteStates_, whiteTable_); }
    int64_t DecodeBlackRun(TBitReader& bits) const { return DecodeRun(bits, blackStates_, blackTable_); }
    // After an extension code: True when it enters the uncompressed mode.
    bool EntersUncompressedMode(TBitReader& bits);
    // Paints `run` pixels of the colour from `position` of `row`, clipped at
    // the line width; returns the new position.
    uint32_t EmitRun(uint8_t* row, uint32_t position, int64_t run, bool white) const {
        const auto length = static_cast<uint32_t>(std::min<int64_t>(run, lineWidth_ - position));
        if (!white && length > 0) SetBlack(row, position, length);
        return position + length;
    }
    // Sets `count` bits of `row` from bit `start`, most significant bit first.
    static void SetBlack(uint8_t* row, uint32_t start, uint32_t count) {
        const uint32_t end = start + count;  // one past the last bit
        const uint32_t first = start / 8, last = (end - 1) / 8;
        const auto head = static_cast<uint8_t>(0xFFu >> (start % 8));
        const auto tail = static_cast<uint8_t>(0xFFu << (7 - (end - 1) % 8));
        if (first == last) {
            row[first] |= head & tail;
            return;
        }
        row[first] |= head;
        for (uint32_t i = first + 1; i < last; ++i) row[i] = 0xFF;
        row[last] |= tail;
    }

    // The table widths: the longest white code has 12 bits, the longest
    // black one 13; most runs take one look in the first level.
    static constexpr unsigned WhiteFirstBits = 9, WhiteSecondBits = 3;
    static constexpr unsigned BlackFirstBits = 8, BlackSecondBits = 5;

    uint8_t* Output() const { return output_; }
    const TStateArray& WhiteStates() const { return whiteStates_; }
    const TRunTable& WhiteRuns() const { return whiteTable_; }
    const TRunTable& BlackRuns() const { return blackTable_; }
    const TStateArray& BlackStates() const { return blackStates_; }
    uint64_t RowBytes() const { return (uint64_t(lineWidth_) + 7) / 8; }
    bool AlignRowsToWords() const { return alignRowsToWords_; }

private:
    static void InsertCode(TStateArray& tree, uint32_t code, unsigned bitLength, int32_t value);
    static TStateArray WhiteTree();
    static TStateArray BlackTree();
    static TRunTable TableOf(const TStateArray& tree, unsigned firstBits, unsigned secondBits);
    static void FillEntries(const TStateArray& tree, int32_t start, unsigned bits, TRunEntry* entries,
                            std::vector<int32_t>* longer);
    // Built once, from the trees.
    static const TRunTable& WhiteTable();
    static const TRunTable& BlackTable();


    uint32_t codingOptions_;
    bool reverseBitOrder_;
    bool alignRowsToWords_;
    uint32_t lineWidth_;
    TStateArray whiteStates_;
    TStateArray blackStates_;
    const TRunTable& whiteTable_;
    const TRunTable& blackTable_;
    uint8_t* output_ = nullptr;
    bool metUncompressedMode_ = false;

protected:
    // Clears row `row` to white and counts it as decoded; answers its start.
    uint8_t* BeginRow(uint64_t row);

private:
    uint64_t rowsDecoded_ = 0;
};

// Group 3 one-dimensional data: each row follows an end-of-line code.
class TCCITTFax3Decoder : public TCCITTDecoder {
public:
    using TCCITTDecoder::TCCITTDecoder;
    std::string ClassName() const override { return "TCCITTFax3Decoder"; }
    void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) override;

private:
    static void SkipToLineStart(TBitReader& bits, bool endOfLineRead);
    enum class TRowEnd { Complete, EndOfLine, OtherCode, UncompressedMode };
    // The runs of one row, from the reader's position.
    TRowEnd DecodeRow(TBitReader& bits, uint8_t* row);
};

// Modified Huffman data: no end-of-line codes, a row ends at the line width
// and the next one starts at the next byte (or word) of the packed data.
class TCCITTMHDecoder : public TCCITTDecoder {
public:
    using TCCITTDecoder::TCCITTDecoder;
    std::string ClassName() const override { return "TCCITTMHDecoder"; }
    void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) override;
};
