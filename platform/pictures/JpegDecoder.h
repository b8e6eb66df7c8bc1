#pragma once
// libjpeg's decompressor behind one call, with an error manager that turns
// the library's fatal errors into exceptions.

#include <cstddef>
#include <cstdint>

#include "Graphics.h"

// Decodes a whole JPEG file into `bitmap`: 24-bit B,G,R rows, or 8-bit with
// a grey palette for a grey file. A damaged file raises EInvalidGraphic, one
// that ends before its image does EReadError; a picture past the bitmap
// ceiling raises EInvalidGraphic before anything is allocated.
void DecodeJpeg(const uint8_t* data, size_t size, TBitmap& bitmap);
