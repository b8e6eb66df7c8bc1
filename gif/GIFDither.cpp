// The nearest-colour walk and the Floyd-Steinberg ditherer.

#include <algorithm>

#include "GIFColorLookups.h"

void TDitherEngine::StartNextRow() {
    direction_ = -direction_;
    column_ = direction_ > 0 ? 0 : width_ - 1;
}

// ---------------------------------------------------------------- Floyd-Steinberg
//
// Pixel x of a row writes the cell of the column behind it (x - 1 going
// right, x + 1 going left: cells x and x + 2) and reads its own column's
// cell x + 1, one cell ahead of the one it writes. Reading the written cell
// itself, as one cell index for both would, takes the error of the
// neighbouring column: the column behind in one direction, the one ahead in
// the other.

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup* lookup) : TDitherEngine(width, lookup) {
    for (Channel& channel : channels_) channel.errors.assign(size_t(std::max(width, 0)) + 2, 0);
}

void TFloydSteinbergDitherer::StartNextRow() {
    // The cell is now one beyond the row's last pixel.
    for (Channel& channel : channels_) {
        channel.errors[size_t(cell_)] = channel.pending2;
        channel.carry = channel.pending1 = channel.pending2 = 0;
    }
    TDitherEngine::StartNextRow();
    cell_ = direction_ > 0 ? 0 : width_ + 1;
}
