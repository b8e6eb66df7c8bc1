// Photo CD's Huffman residuals: a 32-bit bit window over 2048-byte sectors,
// one to three code tables, and rows found by their sync marks.

#include "PCDDecoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ColorManager.h"

namespace {

constexpr int SectorSize = 2048;

struct TCodeEntry {
    uint32_t Code;  // left-aligned in 32 bits
    uint32_t Mask;  // the top Length bits set
    uint8_t Length;
    int8_t Residual;
};
using TCodeTable = std::vector<TCodeEntry>;

// The bytes of the stream in whole sectors, and the bit window over them.
class TBitInput {
public:
    explicit TBitInput(TStream& stream) : stream_(stream) {}

    uint8_t NextByte() {
        if (position_ == SectorSize) {
            stream_.ReadBuffer(sector_.data(), SectorSize);
            position_ = 0;
        }
        return sector_[position_++];
    }

    // Drops the top n bits (n at most 24) and refills the window below the
    // bits still valid.
    void ShiftBits(int n) {
        window_ <<= n;
        count_ -= n;
        while (count_ <= 24) {
            window_ |= uint32_t(NextByte()) << (24 - count_);
            count_ += 8;
        }
    }

    uint32_t Window() const { return window_; }
    bool AtSyncMark() const { return (window_ >> 8) == 0xFFFFFE; }

    // Moves on to the next sync mark: a byte at a time while twelve one bits
    // cannot yet be in place, then bit by bit.
    void SkipToSyncMark() {
        while ((window_ & 0x00FFF000) != 0x00FFF000) ShiftBits(8);
        while (!AtSyncMark()) ShiftBits(1);
    }

private:
    TStream& stream_;
    std::array<uint8_t, SectorSize> sector_{};
    int position_ = SectorSize;
    // Starts empty, as if 32 bits were in it: the first two shifts of 16 of
    // the synchronisation fill it.
    uint32_t window_ = 0;
    int count_ = 32;
};

// One code table, read byte by byte; false for a code longer than 16 bits.
bool ReadCodeTable(TBitInput& input, TCodeTable& table) {
    const int entries = input.NextByte() + 1;
    for (int i = 0; i < entries; ++i) {
        const int length = input.NextByte() + 1;
        const uint32_t high = input.NextByte();
        const uint32_t code = high << 24 | uint32_t(input.NextByte()) << 16;
        const auto residual = static_cast<int8_t>(input.NextByte());
        if (length > 16) return false;
        const uint32_t mask = ~uint32_t(0) << (32 - length);
        table.push_back({code, mask, static_cast<uint8_t>(length), residual});
    }
    return true;
}

const TCodeEntry* FindCode(const TCodeTable& table, uint32_t window) {
    for (const TCodeEntry& entry : table)
        if ((window & entry.Mask) == entry.Code) return &entry;
    return nullptr;
}

// The row being written: its next sample and the end of its plane.
struct TRowTarget {
    uint8_t* Next = nullptr;
    uint8_t* PlaneEnd = nullptr;
    const TCodeTable* Table = nullptr;
};

}  // namespace

void TPCDDecoder::Decompress(void*& source, void*&, int64_t packedSize, int64_t unpackedSize) {
    uint8_t* const* planes = static_cast<uint8_t* const*>(source);
    const int64_t width = std::max<int64_t>(packedSize, 0);
    const int64_t rows = std::max<int64_t>(unpackedSize, 0);
    const int64_t planeSize = width * rows;

    TBitInput input(stream_);
    std::array<TCodeTable, 3> tables;
    const int tableCount = width > 1536 ? 3 : 1;
    for (int t = 0; t < tableCount; ++t)
        if (!ReadCodeTable(input, tables[t])) return;

    input.ShiftBits(16);
    input.ShiftBits(16);
    input.SkipToSyncMark();

    TRowTarget row;
    for (;;) {
        if (input.AtSyncMark()) {
            input.ShiftBits(16);
            const int64_t number = (input.Window() >> 9) & 0x1FFF;
            if (number == rows) return;
            input.ShiftBits(8);
            const uint32_t plane = input.Window() >> 30;
            input.ShiftBits(16);
            if (plane == 1) Abort();
            row = TRowTarget{};
            if (number > rows) {
                input.SkipToSyncMark();
                continue;
            }
            const int index = plane == 0 ? 0 : int(plane) - 1;
            const int64_t line = plane == 0 ? number : number / 2;
            row.Next = planes[index] + line * width;
            row.PlaneEnd = planes[index] + planeSize;
            row.Table = tables[index].empty() ? nullptr : &tables[index];
            continue;
        }
        const TCodeEntry* entry = row.Table ? FindCode(*row.Table, input.Window()) : nullptr;
        if (entry == nullptr) {
            input.SkipToSyncMark();
            continue;
        }
        if (row.Next < row.PlaneEnd) {
            *row.Next = LimitToByte(*row.Next + entry->Residual);
            ++row.Next;
        }
        input.ShiftBits(entry->Length);
    }
}
