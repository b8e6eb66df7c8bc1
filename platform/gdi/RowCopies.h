#pragma once
// Source copies (SRCCOPY without a mask) between the common pixel layouts,
// a row at a time: 8-bit indexed, 24- and 32-bit sources onto 24- and 32-bit
// targets (and 8-bit onto 8-bit). They give the very pixel values of the
// engine's general per-pixel path; that path serves every other case.

#include <cstdint>
#include <vector>

#include "GdiObjects.h"

namespace gdi {

class RowCopier {
public:
    // `convert` turns a source pixel value into the target's; it is asked
    // for the 256 values of an indexed source once, here.
    template <class Convert>
    RowCopier(const Surface& source, const Surface& target, bool identity, Convert&& convert)
        : sourceBits_(source.bits), targetBits_(target.bits), identity_(identity) {
        if (sourceBits_ == 8) {
            table_.resize(256);
            for (uint32_t v = 0; v < 256; ++v) table_[v] = convert(v);
        }
    }

    // Whether the pair of layouts has a row copy.
    static bool Handles(const Surface& source, const Surface& target);

    // Copies the destination pixels [0, count) of `row` (starting at its
    // pixel `left`) from the source pixels `columns` names in `sourceRow`.
    void CopyRow(uint8_t* row, int left, const uint8_t* sourceRow, const int32_t* columns, int count) const;

private:
    int sourceBits_, targetBits_;
    bool identity_;
    std::vector<uint32_t> table_;
};

}  // namespace gdi
