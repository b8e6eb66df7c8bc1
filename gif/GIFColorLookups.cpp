// The fast colour lookup over any palette of up to 256 entries.

#include <algorithm>
#include <cstdlib>

#include "GIFColorLookups.h"

TFastColorLookup::TFastColorLookup(HPALETTE palette)
    : TColorLookup(palette), inverseTable_(new int16_t[32768]) {
    colorCount_ = palette ? int(GetPaletteEntries(palette, 0, 256, entries_.data())) : 0;
    if (colorCount_ > 256) colorCount_ = 256;
    std::fill_n(inverseTable_.get(), 32768, int16_t(-1));
    // The lowest index of a colour cell seeds it.
    for (int i = colorCount_ - 1; i >= 0; --i)
        inverseTable_[CellKey(entries_[i].peRed, entries_[i].peGreen, entries_[i].peBlue)] = int16_t(i);
}

uint8_t TFastColorLookup::NearestIndex(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed,
                                       uint8_t& outGreen, uint8_t& outBlue) {
    const int key = CellKey(red, green, blue);
    int index = inverseTable_[key];
    if (index < 0) {
        // The first colour of a cell decides the whole cell; on a tie the
        // lowest index wins.
        int best = 0x30000;
        index = 0;
        for (int i = 0; i < colorCount_; ++i) {
            const int distance = std::abs(red - entries_[i].peRed) + std::abs(green - entries_[i].peGreen) +
                                 std::abs(blue - entries_[i].peBlue);
            if (distance < best) {
                best = distance;
                index = i;
            }
        }
        inverseTable_[key] = int16_t(index);
    }
    outRed = entries_[index].peRed;
    outGreen = entries_[index].peGreen;
    outBlue = entries_[index].peBlue;
    return uint8_t(index);
}
