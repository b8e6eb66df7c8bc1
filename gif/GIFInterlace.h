#pragma once
// GIF interlacing: rows stored in four passes, every 8th row from row 0, every
// 8th from row 4, every 4th from row 2, every 2nd from row 1.

#include <cstdint>

// Moves rows stored in interlace order (stream order, one after the other)
// to their places top to bottom, in place.
void DeinterlaceRows(uint8_t* pixels, int width, int height);

// The place in interlace order of row `row` of a frame of `height` rows.
int InterlacedStreamIndex(int row, int height);
