#pragma once
// Cheap looks at the size a platform picture's header asks for, so that the
// fuzz targets skip pictures larger than LargestFuzzedPixels (the readers
// refuse only what passes the bitmap ceiling, and clearing a gigabyte for
// each of them would leave the fuzzer no time for the decoders).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FieldReader.h"
#include "FuzzPicture.h"

inline bool TooManyPixels(int64_t width, int64_t height) {
    return uint64_t(std::llabs(width)) * uint64_t(std::llabs(height)) > LargestFuzzedPixels;
}

// A BMP file's information header (the 12-byte core header included).
inline bool BitmapTooLarge(const uint8_t* data, size_t size) {
    if (size < 26) return false;
    if (LoadU32LE(data + 14) == 12) return TooManyPixels(LoadU16LE(data + 18), LoadU16LE(data + 20));
    return TooManyPixels(int32_t(LoadU32LE(data + 18)), int32_t(LoadU32LE(data + 22)));
}

// Every image header an ICO directory points at.
inline bool IconTooLarge(const uint8_t* data, size_t size) {
    if (size < 6) return false;
    const size_t count = LoadU16LE(data + 4);
    for (size_t i = 0; i < count && 6 + 16 * i + 16 <= size; ++i) {
        const size_t offset = LoadU32LE(data + 6 + 16 * i + 12);
        if (offset < size && size - offset >= 12 &&
            TooManyPixels(int32_t(LoadU32LE(data + offset + 4)), int32_t(LoadU32LE(data + offset + 8)) / 2))
            return true;
    }
    return false;
}

// The first frame header of a JPEG file.
inline bool JpegTooLarge(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] != 0xFF || data[i + 1] < 0xC0 || data[i + 1] > 0xCF) continue;
        if (data[i + 1] == 0xC4 || data[i + 1] == 0xC8 || data[i + 1] == 0xCC) continue;
        return TooManyPixels(LoadU16BE(data + i + 7), LoadU16BE(data + i + 5));
    }
    return false;
}
