// ThunderScan codes, one row at a time.

#include "ThunderDecoder.h"

namespace {

// The differences of the 2-bit and 3-bit codes; the code that writes no
// pixel is marked by NoPixel.
constexpr int NoPixel = 99;
constexpr int TwoBitDifference[4] = {0, 1, NoPixel, -1};
// Indexed by the code's bits read as a signed three-bit number, so 5 gives -3 and 7 gives -1; 4,
// which would be -4, is the code that writes nothing.
constexpr int ThreeBitDifference[8] = {0, 1, 2, 3, NoPixel, -3, -2, -1};

// The pixels of one output row, written left to right.
class TRowWriter {
public:
    TRowWriter(uint8_t* row, uint32_t width) : row_(row), width_(width) {}
    bool Full() const { return count_ >= width_; }
    uint8_t Last() const { return last_; }

    void Put(int value) {
        if (Full()) return;
        // Keeping four bits makes differences wrap around: 15 + 1 becomes 0, and 0 - 1 becomes 15.
        last_ = static_cast<uint8_t>(value & 0x0F);
        uint8_t& byte = row_[count_ / 2];
        // The first pixel of a byte clears the low half, so a row of odd width ends with a zero
        // half whatever the buffer held.
        if (count_ & 1) byte = static_cast<uint8_t>((byte & 0xF0) | last_);
        else byte = static_cast<uint8_t>(last_ << 4);
        ++count_;
    }
    void Repeat(unsigned times) {
        for (unsigned i = 0; i < times && !Full(); ++i) Put(last_);
    }
    void PutDifference(int difference) {
        if (difference != NoPixel) Put(last_ + difference);
    }

private:
    uint8_t* row_;
    uint32_t width_;
    uint32_t count_ = 0;
    uint8_t last_ = 0;
};

}  // namespace

void TThunderDecoder::Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) {
    // Widened before adding 1, so that the largest 32-bit width cannot wrap to 0; 5 pixels take 3
    // bytes.
    const uint64_t rowBytes = (uint64_t(rowWidth_) + 1) / 2;
    if (rowBytes == 0 || unpackedSize <= 0) return;
    // Rounds down, so bytes at the end that do not make a whole row stay untouched.
    const uint64_t rows = uint64_t(unpackedSize) / rowBytes;
    const auto* in = static_cast<const uint8_t*>(source);
    const uint8_t* const end = in + (packedSize > 0 ? packedSize : 0);
    auto* out = static_cast<uint8_t*>(dest);
    for (uint64_t row = 0; row < rows && in < end; ++row) {
        TRowWriter writer(out + row * rowBytes, rowWidth_);
        while (in < end && !writer.Full()) {
            const uint8_t code = *in++;
            switch (code >> 6) {
                case 0:
                    writer.Repeat(code & 0x3F);
                    break;
                case 1:
                    // The highest pair comes first: after a pixel of 7, 0x5B holds 1, NoPixel and
                    // -1, and writes 8 and 7.
                    for (int shift = 4; shift >= 0; shift -= 2) writer.PutDifference(TwoBitDifference[(code >> shift) & 3]);
                    break;
                case 2:
                    writer.PutDifference(ThreeBitDifference[(code >> 3) & 7]);
                    writer.PutDifference(ThreeBitDifference[code & 7]);
                    break;
                default:
                    writer.Put(code & 0x0F);
                    break;
            }
        }
    }
}
