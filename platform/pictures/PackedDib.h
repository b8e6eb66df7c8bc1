#pragma once
// A packed device-independent bitmap as metafile blits carry it: an info
// header, its colours and the bits.

#include <cstdint>
#include <memory>
#include <vector>

#include "Windows.h"

struct PackedDib {
    std::unique_ptr<BITMAPINFO> info;
    const uint8_t* bits = nullptr;
    int width = 0, height = 0;  // height without its sign
};

// False for a bitmap this player does not draw (compressed or with an old
// header); a damaged one raises EInvalidGraphic.
bool ParsePackedDib(const std::vector<uint8_t>& bytes, PackedDib& out);
