#pragma once
// Reading and writing one pixel of any surface layout, and turning colours
// into a surface's own pixel values and back.

#include <array>
#include <cstdint>
#include <memory>

#include "GdiObjects.h"

namespace gdi {

inline uint32_t ReadPixel(const uint8_t* row, int x, int bits) {
    switch (bits) {
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 4: return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
        case 8: return row[x];
        case 16: return static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
        case 24: return row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<uint32_t>(row[3 * x + 2]) << 16);
        default:
            return row[4 * x] | (row[4 * x + 1] << 8) | (static_cast<uint32_t>(row[4 * x + 2]) << 16) |
                   (static_cast<uint32_t>(row[4 * x + 3]) << 24);
    }
}

inline void WritePixel(uint8_t* row, int x, int bits, uint32_t value) {
    switch (bits) {
        case 1: {
            uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            if (value & 1) row[x >> 3] |= bit; else row[x >> 3] &= static_cast<uint8_t>(~bit);
            break;
        }
        case 4:
            if (x & 1) row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | (value & 0x0F));
            else row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | ((value & 0x0F) << 4));
            break;
        case 8: row[x] = static_cast<uint8_t>(value); break;
        case 16:
            row[2 * x] = static_cast<uint8_t>(value);
            row[2 * x + 1] = static_cast<uint8_t>(value >> 8);
            break;
        case 24:
            row[3 * x] = static_cast<uint8_t>(value);
            row[3 * x + 1] = static_cast<uint8_t>(value >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(value >> 16);
            break;
        default:
            row[4 * x] = static_cast<uint8_t>(value);
            row[4 * x + 1] = static_cast<uint8_t>(value >> 8);
            row[4 * x + 2] = static_cast<uint8_t>(value >> 16);
            row[4 * x + 3] = static_cast<uint8_t>(value >> 24);
            break;
    }
}

inline uint32_t ValueMask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u); }

// The first entry nearest to the colour by squared RGB distance.
int NearestColorIndex(const RGBQUAD* table, int count, COLORREF color);
int NearestEntryIndex(const PALETTEENTRY* entries, int count, COLORREF color);

// The RGB colour (0x00BBGGRR) of a pixel value of the surface.
COLORREF ValueToColor(const Surface& surface, uint32_t value);

// Turns colours into pixel values of one surface; nearest-entry searches of
// indexed surfaces are remembered, as whole pictures repeat few colours.
class ColorEncoder {
public:
    explicit ColorEncoder(const Surface& surface) : surface_(surface) {}
    uint32_t Encode(COLORREF color);

private:
    const Surface& surface_;
    struct Slot {
        COLORREF color = 0xFFFFFFFFu;
        uint32_t value = 0;
    };
    static constexpr size_t kCacheSize = 4096;
    std::unique_ptr<std::array<Slot, kCacheSize>> cache_;  // made on the first indexed lookup
};

}  // namespace gdi
