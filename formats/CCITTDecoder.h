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

#include <cstdint>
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
        TBitReader(const uint8_t* data, int64_t size) : data_(data), size_(size) {}
        bool HasBits() const { return byte_ < size_; }
        unsigned Peek() const { return (data_[byte_] >> (7 - bit_)) & 1u; }
        void Consume() {
            if (++bit_ == 8) {
                bit_ = 0;
                ++byte_;
            }
        }
        unsigned Next() {
            const unsigned b = Peek();
            Consume();
            return b;
        }
        // The rest of a partly read byte is dropped.
        void AlignToByte() {
            if (bit_ != 0) {
                bit_ = 0;
                ++byte_;
            }
        }
        // The next code starts at an even offset from the start of the data.
        void AlignToWord() {
            AlignToByte();
            byte_ += byte_ & 1;
        }

    private:
        const uint8_t* data_;
        int64_t size_;
        int64_t byte_ = 0;
        unsigned bit_ = 0;
    };

    // Clears the output, reverses the input bits when asked and answers how
    // many whole rows the output holds (0 when nothing is to be decoded).
    uint64_t PrepareStrip(void* source, void* dest, int64_t packedSize, int64_t unpackedSize);
    // A run of the colour whose tree is given: the sum of any make-up codes
    // and one terminating code, or a negative control value. Data that ends
    // inside a code gives what was summed so far.
    int64_t DecodeRun(TBitReader& bits, const TStateArray& tree) const;
    int64_t DecodeWhiteRun(TBitReader& bits) const { return DecodeRun(bits, whiteStates_); }
    int64_t DecodeBlackRun(TBitReader& bits) const { return DecodeRun(bits, blackStates_); }
    // After an extension code: True when it enters the uncompressed mode.
    bool EntersUncompressedMode(TBitReader& bits);
    // Paints `run` pixels of the colour from `position` of `row`, clipped at
    // the line width; returns the new position.
    uint32_t EmitRun(uint8_t* row, uint32_t position, int64_t run, bool white) const;

    uint8_t* Output() const { return output_; }
    uint64_t RowBytes() const { return (uint64_t(lineWidth_) + 7) / 8; }
    bool AlignRowsToWords() const { return alignRowsToWords_; }

private:
    static void InsertCode(TStateArray& tree, uint32_t code, unsigned bitLength, int32_t value);
    void BuildCodeTrees();

    uint32_t codingOptions_;
    bool reverseBitOrder_;
    bool alignRowsToWords_;
    uint32_t lineWidth_;
    TStateArray whiteStates_;
    TStateArray blackStates_;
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
};

// Modified Huffman data: no end-of-line codes, a row ends at the line width
// and the next one starts at the next byte (or word) of the packed data.
class TCCITTMHDecoder : public TCCITTDecoder {
public:
    using TCCITTDecoder::TCCITTDecoder;
    std::string ClassName() const override { return "TCCITTMHDecoder"; }
    void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) override;
};
