#pragma once
// Small helpers of the colour manager's tests: rows of 16-bit words as bytes,
// one call of ConvertLine on prepared planes, palette entries read back.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <span>
#include <vector>

#include "ColorManager.h"

namespace color_test {

using Bytes = std::vector<uint8_t>;

// 16-bit values as bytes in the machine's order, as a row holds them.
inline Bytes Words(std::initializer_list<uint16_t> values) {
    Bytes bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// Converts `count` pixels from one buffer per plane into a target row of
// `targetBytes` bytes that starts filled with `fill`.
inline Bytes Convert(TColorManager& manager, const std::vector<Bytes>& planes, size_t targetBytes, uint32_t count,
                     uint8_t mask = 0xFF, uint8_t fill = 0xEE) {
    std::vector<const void*> pointers;
    for (const Bytes& plane : planes) pointers.push_back(plane.data());
    Bytes target(targetBytes, fill);
    manager.ConvertLine(pointers, std::span<uint8_t>(target), count, mask);
    return target;
}

struct Entry {
    uint8_t red, green, blue;
    bool operator==(const Entry&) const = default;
};
inline void PrintTo(const Entry& e, std::ostream* os) {
    *os << "(" << int(e.red) << ", " << int(e.green) << ", " << int(e.blue) << ")";
}

// The entries of a palette; the handle is freed.
inline std::vector<Entry> EntriesOf(HPALETTE palette) {
    PALETTEENTRY raw[256] = {};
    const UINT count = GetPaletteEntries(palette, 0, 256, raw);
    std::vector<Entry> entries;
    for (UINT i = 0; i < count; ++i) entries.push_back({raw[i].peRed, raw[i].peGreen, raw[i].peBlue});
    DeleteObject(palette);
    return entries;
}

}  // namespace color_test
