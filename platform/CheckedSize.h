#pragma once
// Checked size arithmetic for everything that sizes a buffer from outside
// input (picture headers above all): every product and sum of untrusted
// numbers goes through these, so an overflow is a refusal, never a small
// allocation followed by a large write.

#include <cstdint>
#include <optional>

// a * b and a + b, or nullopt when the result does not fit 64 bits.
inline std::optional<uint64_t> CheckedMultiply(uint64_t a, uint64_t b) {
    uint64_t result;
    if (__builtin_mul_overflow(a, b, &result)) return std::nullopt;
    return result;
}

inline std::optional<uint64_t> CheckedAdd(uint64_t a, uint64_t b) {
    uint64_t result;
    if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
    return result;
}

// The product of any number of factors, nullopt on overflow.
template <typename... Factors>
std::optional<uint64_t> CheckedProduct(uint64_t first, Factors... rest) {
    std::optional<uint64_t> result = first;
    ((result = result ? CheckedMultiply(*result, uint64_t(rest)) : std::nullopt), ...);
    return result;
}

// Bytes of one row of `width` pixels of `bits` each, padded to `alignBits`;
// nullopt on overflow.
inline std::optional<uint64_t> CheckedRowBytes(uint64_t width, uint64_t bits, uint64_t alignBits = 32) {
    const std::optional<uint64_t> rowBits = CheckedMultiply(width, bits);
    if (!rowBits || *rowBits > UINT64_MAX - (alignBits - 1)) return std::nullopt;
    return (*rowBits + alignBits - 1) / alignBits * (alignBits / 8);
}

// The ceiling on one bitmap's pixel memory; larger requests are refused.
inline constexpr int64_t MaxBitmapBytes = int64_t(1) << 30;

// Pixel memory of a width x height bitmap of `bits` per pixel with rows
// padded to 32 bits, or nullopt when it passes the bitmap ceiling.
inline std::optional<uint64_t> BitmapBytes(uint64_t width, uint64_t height, uint64_t bits) {
    const std::optional<uint64_t> row = CheckedRowBytes(width, bits);
    const std::optional<uint64_t> total = row ? CheckedMultiply(*row, height) : std::nullopt;
    if (!total || *total > uint64_t(MaxBitmapBytes)) return std::nullopt;
    return total;
}

// Whether such a bitmap fits the ceiling. Negative sizes never fit; a zero
// size fits (it holds nothing).
inline bool FitsBitmapCeiling(int64_t width, int64_t height, int bits) {
    return width >= 0 && height >= 0 && bits >= 0 && BitmapBytes(uint64_t(width), uint64_t(height), uint64_t(bits));
}
