#pragma once
// libjpeg's decompressor behind one call, with an error manager that turns
// the library's fatal errors into exceptions.

#include <cstddef>
#include <cstdint>

#include "Graphics.h"

// The picture's own size, as the file's header gives it.
struct JpegSize {
    int Width = 0, Height = 0;
};

// Decodes a whole JPEG file into `bitmap`: 24-bit B,G,R rows, or 8-bit with
// a grey palette for a grey file. `scale` 2, 4 or 8 has libjpeg reduce the
// picture while it decodes (its DCT scaling), to the file's size divided by
// `scale` and rounded up; 1 decodes it whole. A damaged file raises
// EInvalidGraphic, one that ends before its image does EReadError; a picture
// whose full size is past the bitmap ceiling raises EInvalidGraphic before
// anything is allocated, whatever the scale.
JpegSize DecodeJpeg(const uint8_t* data, size_t size, TBitmap& bitmap, int scale = 1);
