#pragma once
// The image-data encoders: the code stream of one frame, written as the LZW
// minimum code size, data sub-blocks and their terminator. TLZWEncoder finds
// repeated strings through a hash table; TRLEEncoder sends only runs, in
// codes that every GIF decoder reads alike, and keeps no table at all.

#include <cstdint>
#include <memory>

#include "Classes.h"
#include "GIFSubBlockWriter.h"

// The string table of the LZW encoder: 8009 slots (a prime), each holding a
// key (prefix code << 8 | pixel, 20 bits) in its upper 20 bits and the code of
// that string in its lower 12; all bits set marks an empty slot.
class THashTable : public TObject {
public:
    static constexpr int SlotCount = 8009;

    THashTable();
    std::string ClassName() const override { return "THashTable"; }

    void ClearSlots();
    void AddCode(uint32_t key, int code);
    // The code stored for the key, or -1.
    int FindCode(uint32_t key) const;

private:
    std::unique_ptr<uint32_t[]> slots_;
};

// The encoder base: the arguments of one Encode, the bit packing of codes and
// the walk over the pixels (row after row, or in the four interlace passes).
class TGIFEncoder : public TObject {
public:
    std::string ClassName() const override { return "TGIFEncoder"; }

    // Writes the minimum code size, the codes of all pixels in sub-blocks and
    // the terminator. A pixel at or above colorCount raises GIFException
    // "Color not in color table"; what was written stays, without terminator.
    void Encode(TStream& stream, int bitsPerPixel, int width, int height, bool interlaced,
                const uint8_t* data, int colorCount);

protected:
    virtual void EmitCode(int code);
    virtual void ResetTable();
    virtual void EncodePixels() = 0;

    // The pixel under the walk, checked against the colour count; moves on
    // and tells in `more` whether another pixel follows.
    int TakePixel(bool& more);

    int colorCount_ = 0;
    int bitsPerPixel_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool interlaced_ = false;
    const uint8_t* data_ = nullptr;
    TGIFWriter* writer_ = nullptr;
    uint32_t accumulator_ = 0;
    int bitCount_ = 0;
    bool justCleared_ = false;
    int codeWidth_ = 0;
    int initialCodeWidth_ = 0;
    int largestCode_ = 0;
    int clearCode_ = 0;
    int endCode_ = 0;
    int firstFreeCode_ = 0;

private:
    bool AdvancePixel();

    const uint8_t* pixel_ = nullptr;
    int64_t pixelsLeft_ = 0;  // in the row when interlaced, in the frame otherwise
    int row_ = 0;
    int pass_ = 0;
};

class TLZWEncoder : public TGIFEncoder {
public:
    std::string ClassName() const override { return "TLZWEncoder"; }

protected:
    void EmitCode(int code) override;
    void ResetTable() override;
    void EncodePixels() override;

private:
    int nextFreeCode_ = 0;
    std::unique_ptr<THashTable> table_;  // only during EncodePixels
};

class TRLEEncoder : public TGIFEncoder {
public:
    std::string ClassName() const override { return "TRLEEncoder"; }

    // The codes that send a run of `count` pixels right after a clear code,
    // with stretches of at most `longest` codes between clears.
    static int64_t RunCodeCost(int64_t count, int64_t longest);
    static int64_t IntegerSquareRoot(int64_t x);

protected:
    void ResetTable() override;
    void EncodePixels() override;

private:
    void EmitCounted(int code);
    void LiftClearLimit() { clearLimit_ = codeBudget_; }
    void RestoreClearLimit();
    void FlushRun(int64_t count);
    void FlushRunAfterClear(int64_t count);
    void FlushRunPlainOrRestart(int64_t count);
    void FlushRunFromTable(int64_t count);

    int codeBudget_ = 0;        // codes allowed between two clear codes
    int widthBumpAtClear_ = 0;
    int clearLimitAtClear_ = 0;
    int runPixel_ = -1;
    int runTableLength_ = 0;    // longest run of runTablePixel_ the decoder's table holds
    int runTablePixel_ = -1;
    int codesSinceClear_ = 0;
    int clearLimit_ = 0;
    int nextWidthBump_ = 0;
};
