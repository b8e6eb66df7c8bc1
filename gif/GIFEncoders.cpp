// The encoder base, the LZW string table and WriteImageData.

#include "GIFEncoders.h"

#include <cstring>

#include "GIFException.h"
#include "GIFImageData.h"

// ---------------------------------------------------------------- THashTable

namespace {

// Each probe doubles the slot modulo the prime, which visits only half of
// the slots (2 has order 4004 modulo 8009), and a table of up to 4089
// entries can fill all of them: a probe never goes further than this.
constexpr int ProbeLimit = THashTable::SlotCount;

// Folding the key onto itself lets the prefix code and the pixel both shape the slot. Prefix 256
// with pixel 5 is key 0x10005; the fold gives 0x11005, or 69637, and the slot is 5565.
inline int HashSlot(uint32_t key) { return static_cast<int>((key ^ (key >> 4)) % THashTable::SlotCount); }

// Subtracting SlotCount - slot and wrapping is doubling modulo 8009: 5565 leads to 3121, and 3
// leads to 6. Slot 0 would double to itself, so it steps to 8008 instead.
inline int NextSlot(int slot) {
    const int displacement = slot == 0 ? 1 : THashTable::SlotCount - slot;
    slot -= displacement;
    return slot < 0 ? slot + THashTable::SlotCount : slot;
}

constexpr uint32_t EmptySlot = 0xFFFFFFFF;
// Only the key bits are compared, so key 0xFFFFF would pass for empty. Prefix codes end at 4094,
// which keeps keys at or below 0xFFEFF.
inline bool IsEmpty(uint32_t slot) { return (slot >> 12) == (EmptySlot >> 12); }

}  // namespace

THashTable::THashTable() : slots_(new uint32_t[SlotCount]) { ClearSlots(); }

void THashTable::ClearSlots() { std::memset(slots_.get(), 0xFF, SlotCount * sizeof(uint32_t)); }

// Duplicates are not looked for: the LZW encoder adds a key only after FindCode has returned -1
// for it.
void THashTable::AddCode(uint32_t key, int code) {
    int slot = HashSlot(key);
    for (int probe = 0; probe < ProbeLimit; ++probe) {
        if (IsEmpty(slots_[slot])) {
            slots_[slot] = (key << 12) | (static_cast<uint32_t>(code) & 0xFFF);
            return;
        }
        slot = NextSlot(slot);
    }
    // No free slot on this key's path: the string is simply never matched,
    // which costs compression and nothing else.
}

int THashTable::FindCode(uint32_t key) const {
    int slot = HashSlot(key);
    for (int probe = 0; probe < ProbeLimit; ++probe) {
        const uint32_t value = slots_[slot];
        // An empty slot proves the key absent, since AddCode would have used it. This holds
        // because entries are never removed singly, only all at once.
        if (IsEmpty(value)) return -1;
        if ((value >> 12) == key) return static_cast<int>(value & 0xFFF);
        slot = NextSlot(slot);
    }
    return -1;
}

// ---------------------------------------------------------------- TGIFEncoder

void TGIFEncoder::Encode(TStream& stream, int bitsPerPixel, int width, int height, bool interlaced,
                         const uint8_t* data, int colorCount) {
    colorCount_ = colorCount;
    // One bit per pixel is written as code size 2, the smallest GIF allows: the clear code is then
    // 4, the end code 5 and the first free code 6.
    bitsPerPixel_ = bitsPerPixel < 2 ? 2 : bitsPerPixel;
    width_ = width;
    height_ = height;
    interlaced_ = interlaced;
    data_ = data;
    initialCodeWidth_ = bitsPerPixel_ + 1;

    const auto codeSize = static_cast<uint8_t>(bitsPerPixel_);
    stream.Write(&codeSize, 1);

    codeWidth_ = initialCodeWidth_;
    largestCode_ = (1 << codeWidth_) - 1;
    clearCode_ = 1 << (codeWidth_ - 1);
    endCode_ = clearCode_ + 1;
    firstFreeCode_ = clearCode_ + 2;
    accumulator_ = 0;
    bitCount_ = 0;
    pixel_ = data;
    pixelsLeft_ = interlaced ? width : int64_t(width) * height;
    row_ = 0;
    pass_ = 0;

    // When a pixel fails, the writer's destructor still hands on the pending
    // sub-block; no terminator follows.
    TGIFWriter writer(stream);
    writer_ = &writer;
    // Without pixels the code stream consists of the end code alone.
    if (data && width > 0 && height > 0) EncodePixels();
    EmitCode(endCode_);
    writer.FlushBlock();
    writer_ = nullptr;

    const uint8_t terminator = 0;
    stream.Write(&terminator, 1);
}

// Codes are packed from the lowest bit up. At width 3, codes 4, 1 and 5 give 4 + 8 + 320 = 0x14C:
// byte 0x4C goes out and one bit, a 1, waits for the next code.
void TGIFEncoder::EmitCode(int code) {
    const auto value = static_cast<uint32_t>(code);
    accumulator_ = bitCount_ > 0 ? (accumulator_ & ((1u << bitCount_) - 1)) | (value << bitCount_) : value;
    bitCount_ += codeWidth_;
    while (bitCount_ >= 8) {
        writer_->WriteByte(static_cast<uint8_t>(accumulator_));
        accumulator_ >>= 8;
        bitCount_ -= 8;
    }
    // No code follows the end code, so its leftover bits go out in a byte padded with zeros.
    if (code == endCode_ && bitCount_ > 0) {
        writer_->WriteByte(static_cast<uint8_t>(accumulator_));
        accumulator_ = 0;
        bitCount_ = 0;
    }
}

void TGIFEncoder::ResetTable() {
    // Set before the clear code is emitted, because TLZWEncoder::EmitCode reads it to return to
    // the initial width after sending that code at the old one.
    justCleared_ = true;
    EmitCode(clearCode_);
}

int TGIFEncoder::TakePixel(bool& more) {
    const int pixel = *pixel_;
    if (pixel >= colorCount_) RaiseGIFError(gif_messages::ColorNotInColorTable);
    // Step first, then advance: at the end of an interlaced row AdvancePixel replaces the pointer
    // with the start of another row.
    ++pixel_;
    more = AdvancePixel();
    return pixel;
}

// Interlaced rows come in four passes, and a pass with no row in a low image is skipped. Height 5
// gives rows 0, 4, 2, 1, 3.
bool TGIFEncoder::AdvancePixel() {
    if (--pixelsLeft_ > 0) return true;
    if (!interlaced_) return false;
    static constexpr int PassStep[4] = {8, 8, 4, 2};
    static constexpr int PassFirstRow[4] = {0, 4, 2, 1};
    pixelsLeft_ = width_;
    row_ += PassStep[pass_];
    while (row_ >= height_ && pass_ < 3) row_ = PassFirstRow[++pass_];
    if (row_ >= height_) return false;
    pixel_ = data_ + int64_t(row_) * width_;
    return true;
}

// ---------------------------------------------------------------- WriteImageData

void WriteImageData(TStream& stream, const uint8_t* pixels, int width, int height, bool interlaced,
                    int colorCount, int bitsPerPixel, TGIFCompressionKind compression) {
    std::unique_ptr<TGIFEncoder> encoder;
    // Any other compression kind takes the LZW encoder.
    if (compression == TGIFCompressionKind::gckRunLength)
        encoder = std::make_unique<TRLEEncoder>();
    else
        encoder = std::make_unique<TLZWEncoder>();
    encoder->Encode(stream, bitsPerPixel, width, height, interlaced, pixels, colorCount);
}
