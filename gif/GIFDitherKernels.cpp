// The ditherers with wider kernels: the 5-by-3 family (Stucki, Sierra,
// Jarvis-Judice-Ninke), Stevenson-Arce and Burkes. Errors are kept at kernel
// scale, error × weight, and divided when a pixel reads its cell. Rows move
// on by rotating the buffers; only the row just consumed is cleared.

#include <algorithm>

#include "GIFColorLookups.h"

namespace {

// Spreads each pixel's colour error over neighbours the walk has still to visit, in buffers
// addressed as rows_[channel][row][cell]. DitherPixel reads the pixel's cell in row 0, has
// TDitherEngine choose the palette colour and adds the weighted remainder to cells ahead and in
// later rows. StartNextRow must run between two rows: it brings the next buffer to index 0 and
// turns the walk round, and the kernels mirror themselves through direction_. Margins as wide as
// the kernel's reach take the writes that fall outside the image, so no kernel tests for edges.
template <size_t Rows>
void AllocateRows(std::array<std::array<std::vector<int32_t>, Rows>, 3>& rows, int width, int margin) {
    // A negative width counts as 0, which leaves just the two margins.
    for (auto& channel : rows)
        for (auto& row : channel) row.assign(size_t(std::max(width, 0)) + 2 * size_t(margin), 0);
}

// Clears the current row and makes it the last one.
template <size_t Rows>
void RotateRows(std::array<std::array<std::vector<int32_t>, Rows>, 3>& rows) {
    for (auto& channel : rows) {
        // The row must be zero before it goes to the end, because later pixels add to it with +=;
        // old sums would otherwise show up further down the image.
        std::fill(channel[0].begin(), channel[0].end(), 0);
        // The vectors change places, not their cells: rows A, B, C become B, C, A. A data()
        // pointer taken earlier then belongs to another row index, so the pointers are fetched
        // anew for each pixel.
        std::rotate(channel.begin(), channel.begin() + 1, channel.end());
    }
}

}  // namespace

// ---------------------------------------------------------------- 5 by 3

T5by3Ditherer::T5by3Ditherer(int width, TColorLookup* lookup) : TDitherEngine(width, lookup) {
    AllocateRows(rows_, width, 2);
}

uint8_t T5by3Ditherer::DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                                   uint8_t& outBlue) {
    const size_t c = size_t(cell_);
    const uint8_t r = ApplyCellError(red, rows_[0][0][c], divisor_);
    const uint8_t g = ApplyCellError(green, rows_[1][0][c], divisor_);
    const uint8_t b = ApplyCellError(blue, rows_[2][0][c], divisor_);
    const uint8_t index = TDitherEngine::DitherPixel(r, g, b, outRed, outGreen, outBlue);
    // The error is measured from the corrected colour, not from the input, so what earlier pixels
    // left over travels on. If an input of 100 was corrected to 106 and the palette gives 90, 16
    // is spread, not 10.
    const int32_t errors[3] = {int32_t(r) - outRed, int32_t(g) - outGreen, int32_t(b) - outBlue};
    for (int i = 0; i < 3; ++i)
        if (errors[i] != 0) SpreadError(rows_[i][0].data(), rows_[i][1].data(), rows_[i][2].data(), cell_, errors[i]);
    // Comes after SpreadError, which places the kernel around cell_.
    cell_ += direction_;
    return index;
}

void T5by3Ditherer::StartNextRow() {
    RotateRows(rows_);
    TDitherEngine::StartNextRow();
    // Column x lives in cell x + 2, and direction_ is already that of the new row. With width 10,
    // a row going right starts at cell 2 and one going left at cell 11, which is column 9.
    cell_ = direction_ > 0 ? 2 : width_ + 1;
}

// The weights total 42 (12 in this row, 20 and 10 below), so divisor_ has to be 42 for the error
// to be passed on whole. An error of 10 puts 80 into the next cell, worth 80 / 42, just under 2,
// when it is read.
void TStuckiDitherer::SpreadError(int32_t* current, int32_t* next, int32_t* afterNext, int cell, int32_t error) {
    const int d = direction_, d2 = 2 * direction_;
    current[cell + d] += 8 * error;
    current[cell + d2] += 4 * error;
    next[cell - d2] += 2 * error;
    next[cell - d] += 4 * error;
    next[cell] += 8 * error;
    next[cell + d] += 4 * error;
    next[cell + d2] += 2 * error;
    afterNext[cell - d2] += error;
    afterNext[cell - d] += 2 * error;
    afterNext[cell] += 4 * error;
    afterNext[cell + d] += 2 * error;
    afterNext[cell + d2] += error;
}

// The weights total 32 (8 + 17 + 7). The last row reaches one column to either side, not two.
void TSierraDitherer::SpreadError(int32_t* current, int32_t* next, int32_t* afterNext, int cell, int32_t error) {
    const int d = direction_, d2 = 2 * direction_;
    current[cell + d] += 5 * error;
    current[cell + d2] += 3 * error;
    next[cell - d2] += 2 * error;
    next[cell - d] += 4 * error;
    next[cell] += 5 * error;
    next[cell + d] += 4 * error;
    next[cell + d2] += 2 * error;
    afterNext[cell - d] += 2 * error;
    afterNext[cell] += 3 * error;
    afterNext[cell + d] += 2 * error;
}

// The weights total 48 (12 + 23 + 13). Changing one means changing divisor_ with it, or errors
// grow or fade as they are passed on.
void TJaJuNiDitherer::SpreadError(int32_t* current, int32_t* next, int32_t* afterNext, int cell, int32_t error) {
    const int d = direction_, d2 = 2 * direction_;
    current[cell + d] += 7 * error;
    current[cell + d2] += 5 * error;
    next[cell - d2] += 3 * error;
    next[cell - d] += 5 * error;
    next[cell] += 7 * error;
    next[cell + d] += 5 * error;
    next[cell + d2] += 3 * error;
    afterNext[cell - d2] += error;
    afterNext[cell - d] += 3 * error;
    afterNext[cell] += 5 * error;
    afterNext[cell + d] += 3 * error;
    afterNext[cell + d2] += error;
}

// ---------------------------------------------------------------- Stevenson-Arce

TSteveArcheDitherer::TSteveArcheDitherer(int width, TColorLookup* lookup) : TDitherEngine(width, lookup) {
    // The kernel reaches three columns to either side, so column x lives in cell x + 3.
    AllocateRows(rows_, width, 3);
}

uint8_t TSteveArcheDitherer::DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed,
                                         uint8_t& outGreen, uint8_t& outBlue) {
    const int c = cell_;
    const uint8_t r = ApplyCellError(red, rows_[0][0][size_t(c)], 200);
    const uint8_t g = ApplyCellError(green, rows_[1][0][size_t(c)], 200);
    const uint8_t b = ApplyCellError(blue, rows_[2][0][size_t(c)], 200);
    const uint8_t index = TDitherEngine::DitherPixel(r, g, b, outRed, outGreen, outBlue);
    const int32_t errors[3] = {int32_t(r) - outRed, int32_t(g) - outGreen, int32_t(b) - outBlue};
    const int d = direction_, d2 = 2 * direction_, d3 = 3 * direction_;
    for (int i = 0; i < 3; ++i) {
        const int32_t e = errors[i];
        if (e == 0) continue;
        int32_t* row0 = rows_[i][0].data();
        int32_t* row1 = rows_[i][1].data();
        int32_t* row2 = rows_[i][2].data();
        int32_t* row3 = rows_[i][3].data();
        // The divisor 200 is the sum of the weights by row: 32 + 84 + 50 + 34. The pixel visited
        // next gets nothing from this one; the nearest cell served in this row is two ahead.
        row0[c + d2] += 32 * e;
        row1[c - d3] += 12 * e;
        row1[c - d] += 26 * e;
        row1[c + d] += 30 * e;
        row1[c + d3] += 16 * e;
        row2[c - d2] += 12 * e;
        row2[c] += 26 * e;
        row2[c + d2] += 12 * e;
        row3[c - d3] += 5 * e;
        row3[c - d] += 12 * e;
        row3[c + d] += 12 * e;
        row3[c + d3] += 5 * e;
    }
    cell_ += direction_;
    return index;
}

void TSteveArcheDitherer::StartNextRow() {
    RotateRows(rows_);
    TDitherEngine::StartNextRow();
    // With a margin of 3, the last column, width_ - 1, is cell width_ + 2.
    cell_ = direction_ > 0 ? 3 : width_ + 2;
}

// ---------------------------------------------------------------- Burkes

TBurkesDitherer::TBurkesDitherer(int width, TColorLookup* lookup) : TDitherEngine(width, lookup) {
    AllocateRows(rows_, width, 2);
}

uint8_t TBurkesDitherer::DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                                     uint8_t& outBlue) {
    const int c = cell_;
    const uint8_t r = ApplyCellError(red, rows_[0][0][size_t(c)], 32);
    const uint8_t g = ApplyCellError(green, rows_[1][0][size_t(c)], 32);
    const uint8_t b = ApplyCellError(blue, rows_[2][0][size_t(c)], 32);
    const uint8_t index = TDitherEngine::DitherPixel(r, g, b, outRed, outGreen, outBlue);
    const int32_t errors[3] = {int32_t(r) - outRed, int32_t(g) - outGreen, int32_t(b) - outBlue};
    const int d = direction_, d2 = 2 * direction_;
    for (int i = 0; i < 3; ++i) {
        const int32_t e = errors[i];
        if (e == 0) continue;
        int32_t* row0 = rows_[i][0].data();
        int32_t* row1 = rows_[i][1].data();
        // These are the weights of the first two Stucki rows without the third: 12 + 20 = 32, the
        // divisor used above.
        row0[c + d] += 8 * e;
        row0[c + d2] += 4 * e;
        row1[c - d2] += 2 * e;
        row1[c - d] += 4 * e;
        row1[c] += 8 * e;
        row1[c + d] += 4 * e;
        row1[c + d2] += 2 * e;
    }
    cell_ += direction_;
    return index;
}

void TBurkesDitherer::StartNextRow() {
    RotateRows(rows_);
    TDitherEngine::StartNextRow();
    // The margin is 2 here, so the last column is cell width_ + 1.
    cell_ = direction_ > 0 ? 2 : width_ + 1;
}
