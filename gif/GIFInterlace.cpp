// In-place reordering of interlaced rows. The decoder writes rows in the
// order they arrive, so that its strings stay contiguous; the rows are then
// moved once each, following the cycles of the interlace permutation, with a
// single row of scratch memory.

#include "GIFInterlace.h"

#include <cstring>
#include <vector>

int InterlacedStreamIndex(int row, int height) {
    const int pass0 = (height + 7) / 8;
    const int pass1 = (height + 3) / 8;
    const int pass2 = (height + 1) / 4;
    if (row % 8 == 0) return row / 8;
    if (row % 8 == 4) return pass0 + row / 8;
    if (row % 4 == 2) return pass0 + pass1 + row / 4;
    return pass0 + pass1 + pass2 + row / 2;
}

void DeinterlaceRows(uint8_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 2) return;  // 1 or 2 rows keep their order
    const size_t rowBytes = static_cast<size_t>(width);
    std::vector<uint8_t> scratch(rowBytes);
    std::vector<bool> placed(static_cast<size_t>(height), false);
    for (int start = 0; start < height; ++start) {
        if (placed[start]) continue;
        // Row `start` is filled from the stream row that belongs there, that
        // one's old place from the next, until the cycle closes.
        std::memcpy(scratch.data(), pixels + start * rowBytes, rowBytes);
        int target = start;
        for (;;) {
            placed[target] = true;
            const int source = InterlacedStreamIndex(target, height);
            if (source == start) {
                std::memcpy(pixels + target * rowBytes, scratch.data(), rowBytes);
                break;
            }
            std::memcpy(pixels + target * rowBytes, pixels + source * rowBytes, rowBytes);
            target = source;
        }
    }
}
