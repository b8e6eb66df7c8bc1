// The byte-level routines and the error raisers shared by the readers.

#include <cstring>

#include "GraphicStrings.h"
#include "ReaderBase.h"

void RaiseGraphicError(const std::string& message) { throw EInvalidGraphic(message); }

void RaiseGraphicErrorFmt(std::string_view pattern, std::initializer_list<FormatArg> args) {
    throw EInvalidGraphic(Format(pattern, args));
}

void CheckImageSize(uint64_t width, uint64_t height, unsigned bitsPerPixel, const char* formatName) {
    if (width == 0 || height == 0) RaiseGraphicErrorFmt(GraphicStrings::InvalidImage, {formatName});
    CheckImageCeiling(width, height, bitsPerPixel, formatName);
}

void CheckImageCeiling(uint64_t width, uint64_t height, unsigned bitsPerPixel, const char* formatName) {
    // The bitmap's sides are 32-bit signed numbers.
    if (width > INT32_MAX || height > INT32_MAX || !BitmapBytes(width, height, bitsPerPixel))
        RaiseGraphicErrorFmt(GraphicStrings::ImageTooLarge, {formatName});
}

void FlipWords(void* data, size_t count) {
    auto* bytes = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < count; ++i, bytes += 2) std::swap(bytes[0], bytes[1]);
}

void FlipLongs(void* data, size_t count) {
    auto* bytes = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < count; ++i, bytes += 4) {
        std::swap(bytes[0], bytes[3]);
        std::swap(bytes[1], bytes[2]);
    }
}

uint32_t FlipLong(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

namespace {
// The running sum reaches `distance` bytes back: one sample of the same
// channel in the previous pixel.
void UndoDifferencing(uint8_t* row, size_t bytes, size_t distance) {
    for (size_t i = 0; i < bytes; ++i) row[i + distance] = static_cast<uint8_t>(row[i + distance] + row[i]);
}
}  // namespace

void UndoDifferencing1(uint8_t* row, size_t count) { UndoDifferencing(row, count, 1); }
void UndoDifferencing3(uint8_t* row, size_t count) { UndoDifferencing(row, 3 * count, 3); }
void UndoDifferencing4(uint8_t* row, size_t count) { UndoDifferencing(row, 4 * count, 4); }

void ExpandPlane2x(int width, int height, int stride, uint8_t* plane) {
    const size_t w = static_cast<size_t>(width), s = static_cast<size_t>(stride);
    // Spread each row into row 2y, bottom up and right to left, so that no
    // source sample is overwritten before it is used.
    for (size_t y = static_cast<size_t>(height); y-- > 0;) {
        const uint8_t* source = plane + y * s;
        uint8_t* target = plane + 2 * y * s;
        const uint8_t last = source[w - 1];
        target[2 * w - 2] = last;
        target[2 * w - 1] = last;
        for (size_t x = w - 1; x-- > 0;) {
            const uint8_t here = source[x], next = source[x + 1];
            target[2 * x + 1] = static_cast<uint8_t>((here + next + 1) / 2);
            target[2 * x] = here;
        }
    }
    // The rows in between average their neighbours above and below.
    for (size_t y = 0; y + 1 < static_cast<size_t>(height); ++y) {
        const uint8_t* a = plane + 2 * y * s;
        const uint8_t* b = a + 2 * s;
        uint8_t* out = plane + (2 * y + 1) * s;
        for (size_t x = 0; x + 1 < w; ++x) {
            out[2 * x] = static_cast<uint8_t>((a[2 * x] + b[2 * x] + 1) / 2);
            out[2 * x + 1] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 2] + b[2 * x] + b[2 * x + 2] + 2) / 4);
        }
        out[2 * w - 2] = static_cast<uint8_t>((a[2 * w - 2] + b[2 * w - 2] + 1) / 2);
        out[2 * w - 1] = static_cast<uint8_t>((a[2 * w - 1] + b[2 * w - 1] + 1) / 2);
    }
    std::memcpy(plane + (2 * static_cast<size_t>(height) - 1) * s, plane + (2 * static_cast<size_t>(height) - 2) * s,
                2 * w);
}
