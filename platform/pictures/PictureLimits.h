#pragma once
// Size checks shared by the platform's picture readers, made before any
// pixel memory is allocated.

#include <cstdint>

// Raises EInvalidGraphic `message` for a non-positive size, and
// EInvalidGraphic "Image trop grande" when rows of `bits` per pixel padded to
// 32 bits would exceed the bitmap ceiling.
void RequireBitmapFits(int64_t width, int64_t height, int bits, const char* message);
