#pragma once
// What an icon handle holds: the colour image as 32-bit B,G,R,A rows and the
// AND mask as a 1-bit bitmap in which 1 marks a transparent pixel.

#include <cstdint>
#include <memory>
#include <vector>

#include "Graphics.h"

struct HICON__ {
    TBitmap color;
    TBitmap mask;
    // The colour image carries its own alpha, which then decides blending.
    bool hasAlpha = false;

    int Width() const { return color.Width(); }
    int Height() const { return color.Height(); }
    // Sizes both bitmaps; colour pixels and mask bits start at zero.
    void Allocate(int width, int height);
    std::unique_ptr<HICON__> Copy() const;
};

// How many bytes from the start belong to an ICO file: its directory and its
// images, each as far as its header (or, for a PNG image, its directory
// entry) says, within the stream. What the reader refuses ends the walk with
// the bytes that show it; images passing the bitmap ceiling raise
// EInvalidGraphic.
class TStreamBytes;
size_t IconFileExtent(TStreamBytes& file);

// Reads the best image of an ICO file: the largest, then the deepest.
// Damaged structure raises EInvalidGraphic, a file cut short EReadError.
std::unique_ptr<HICON__> ReadIconFile(const uint8_t* data, size_t size);
// One 32-bit image with its AND mask.
std::vector<uint8_t> WriteIconFile(const HICON__& icon);
