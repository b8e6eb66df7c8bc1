/*
 * Copies one row of pixels between 8-, 24- and 32-bit layouts, with a tight loop for each pair.
 * Handles must have accepted the two surfaces before CopyRow is used, and the caller has already
 * clipped the columns, as no bounds are checked here.
 */
#include "RowCopies.h"

#include <cstring>

namespace gdi {

namespace {

inline void Store24(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
}

// Goes through memcpy, as a byte pointer into a row carries no promise of alignment.
inline void Store32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

inline uint32_t Load24(const uint8_t* at) { return at[0] | (at[1] << 8) | (uint32_t(at[2]) << 16); }

inline uint32_t Load32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

}  // namespace

bool RowCopier::Handles(const Surface& source, const Surface& target) {
    // Monochrome surfaces follow the text and background colour rules and stay with the per-pixel
    // loop.
    if (source.monochrome || target.monochrome) return false;
    const int s = source.bits, t = target.bits;
    if (s == 8) return t == 8 || t == 24 || t == 32;
    return (s == 24 || s == 32) && (t == 24 || t == 32);
}

void RowCopier::CopyRow(uint8_t* row, int left, const uint8_t* sourceRow, const int32_t* columns, int count) const {
    // Filled only for 8-bit sources, so just the three cases starting with 8 may read it.
    const uint32_t* table = table_.data();
    // Source and target depth form one number: 8 onto 24 bits is 8 * 100 + 24 = 824.
    switch (sourceBits_ * 100 + targetBits_) {
        case 808: {
            uint8_t* out = row + left;
            for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(table[sourceRow[columns[i]]]);
            break;
        }
        case 824: {
            uint8_t* out = row + int64_t(left) * 3;
            for (int i = 0; i < count; ++i) Store24(out + 3 * i, table[sourceRow[columns[i]]]);
            break;
        }
        case 832: {
            uint8_t* out = row + int64_t(left) * 4;
            for (int i = 0; i < count; ++i) Store32(out + 4 * i, table[sourceRow[columns[i]]]);
            break;
        }
        case 2424: {
            uint8_t* out = row + int64_t(left) * 3;
            // Each entry of columns is an absolute source pixel, so stretching and mirroring need
            // nothing more here.
            for (int i = 0; i < count; ++i) std::memcpy(out + 3 * i, sourceRow + 3 * int64_t(columns[i]), 3);
            break;
        }
        case 2432: {
            // The colour of the source, with the fourth byte clear.
            uint8_t* out = row + int64_t(left) * 4;
            for (int i = 0; i < count; ++i) Store32(out + 4 * i, Load24(sourceRow + 3 * int64_t(columns[i])));
            break;
        }
        case 3224: {
            uint8_t* out = row + int64_t(left) * 3;
            // Takes the first three of every four source bytes and drops the fourth.
            for (int i = 0; i < count; ++i) std::memcpy(out + 3 * i, sourceRow + 4 * int64_t(columns[i]), 3);
            break;
        }
        case 3232: {
            // A copy keeps the fourth byte; a conversion clears it.
            uint8_t* out = row + int64_t(left) * 4;
            const uint32_t keep = identity_ ? 0xFFFFFFFFu : 0x00FFFFFFu;
            for (int i = 0; i < count; ++i) Store32(out + 4 * i, Load32(sourceRow + 4 * int64_t(columns[i])) & keep);
            break;
        }
        // Pairs that Handles refuses write nothing.
        default:
            break;
    }
}

}  // namespace gdi
