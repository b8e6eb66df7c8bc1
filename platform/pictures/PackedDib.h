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
    // The pixels of a compressed bitmap, decoded to 32 bits.
    std::vector<uint8_t> decoded;
    int width = 0, height = 0;  // height without its sign
};

// False for a bitmap this player does not draw (with an old header, or of a
// compression the platform's bitmap reader does not know); a damaged one
// raises EInvalidGraphic. Run-length and bit-field bitmaps are decoded.
bool ParsePackedDib(const std::vector<uint8_t>& bytes, PackedDib& out);
