#pragma once
// Building blocks shared by the row converters and the palette builder: the
// sample functions, unaligned 16-bit access, the pixel walk under a column
// mask and packed index fields. Everything here is inline so that the
// converters' per-pixel loops compile to straight code: a converter picks its
// sample functions once per row by instantiating a template with them.

#include <cstdint>
#include <cstring>

#include "ColorManager.h"

namespace color_samples {

inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v << 8) | (v >> 8)); }
inline uint16_t Narrow16(uint16_t v) { return ScaleWord(v, 255, 65535); }

// The sample functions: each maps one source sample to one output sample.
struct SampleKeep8 {
    uint8_t operator()(uint8_t v) const { return v; }
};
struct SampleGamma8 {
    const uint8_t* lut;
    uint8_t operator()(uint8_t v) const { return lut[v]; }
};
struct SampleScale16 {
    uint8_t operator()(uint16_t v) const { return static_cast<uint8_t>(Narrow16(v)); }
};
struct SampleScaleGamma16 {
    const uint8_t* lut;
    uint8_t operator()(uint16_t v) const { return lut[Narrow16(v)]; }
};
struct SampleSwapScale16 {
    uint8_t operator()(uint16_t v) const { return static_cast<uint8_t>(Narrow16(Swap16(v))); }
};
struct SampleSwapScaleGamma16 {
    const uint8_t* lut;
    uint8_t operator()(uint16_t v) const { return lut[Narrow16(Swap16(v))]; }
};
// One sample of an 8-bit (Wide false) or 16-bit (Wide true) source row.
template <bool Wide>
inline uint16_t GetSample(const uint8_t* p) {
    if constexpr (Wide) return Load16(p);
    else return *p;
}

// Calls body(targetPixel, sourcePixel) for every pixel that the mask selects;
// the source index counts only the selected pixels.
template <class Body>
inline void ForEachSelected(uint32_t count, uint8_t mask, Body&& body) {
    if (mask == 0xFF) {
        for (uint32_t i = 0; i < count; ++i) body(i, i);
        return;
    }
    uint32_t k = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (mask & (0x80u >> (i & 7))) body(i, k++);
}

// Packed fields of 1 to 15 bits, most significant bits first, in a
// continuous bit stream (for depths that divide 8, fields never straddle a
// byte and the common case takes the first branch).
inline uint32_t ReadField(const uint8_t* row, uint64_t bitPos, unsigned bits) {
    const uint8_t* p = row + (bitPos >> 3);
    const unsigned end = static_cast<unsigned>(bitPos & 7) + bits;
    const uint32_t fieldMask = (1u << bits) - 1;
    if (end <= 8) return (static_cast<uint32_t>(*p) >> (8 - end)) & fieldMask;
    const unsigned bytes = (end + 7) / 8;
    uint32_t word = 0;
    for (unsigned b = 0; b < bytes; ++b) word = (word << 8) | p[b];
    return (word >> (bytes * 8 - end)) & fieldMask;
}

// Writes a field and keeps the other bits of the bytes it touches.
inline void WriteField(uint8_t* row, uint64_t bitPos, unsigned bits, uint32_t value) {
    uint8_t* p = row + (bitPos >> 3);
    const unsigned end = static_cast<unsigned>(bitPos & 7) + bits;
    const uint32_t fieldMask = (1u << bits) - 1;
    if (end <= 8) {
        const unsigned shift = 8 - end;
        *p = static_cast<uint8_t>((*p & ~(fieldMask << shift)) | ((value & fieldMask) << shift));
        return;
    }
    const unsigned bytes = (end + 7) / 8;
    uint32_t word = 0;
    for (unsigned b = 0; b < bytes; ++b) word = (word << 8) | p[b];
    const unsigned shift = bytes * 8 - end;
    word = (word & ~(fieldMask << shift)) | ((value & fieldMask) << shift);
    for (unsigned b = bytes; b-- > 0;) {
        p[b] = static_cast<uint8_t>(word);
        word >>= 8;
    }
}

// Where a colour converter writes blue, green, red (and alpha) in a target
// pixel, and how far apart target pixels lie; offsets and stride in bytes.
// Targets are 8-bit: no bitmap row holds wider samples.
struct TargetLayout {
    uint8_t* row;
    size_t stride;
    size_t red, green, blue;
};

inline TargetLayout MakeTargetLayout(uint8_t* row, bool targetIsBGR, bool targetHasAlpha) {
    return TargetLayout{row, targetHasAlpha ? 4u : 3u, targetIsBGR ? 2u : 0u, 1, targetIsBGR ? 0u : 2u};
}

// Writes the colour samples of target pixel i; its alpha sample is kept.
inline void PutColor(const TargetLayout& out, uint32_t i, uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t* pixel = out.row + static_cast<size_t>(i) * out.stride;
    pixel[out.red] = red;
    pixel[out.green] = green;
    pixel[out.blue] = blue;
}

// Source samples of a three-channel model: one pointer per channel, each
// advancing `stride` bytes per converted pixel (interleaved or planes alike).
struct ChannelSource {
    const uint8_t* first;
    const uint8_t* second;
    const uint8_t* third;
    size_t stride;
};

inline ChannelSource MakeChannelSource(std::span<const void* const> source, size_t sampleBytes,
                                       size_t samplesPerPixel) {
    if (source.size() >= 2)
        return {static_cast<const uint8_t*>(source[0]), static_cast<const uint8_t*>(source[1]),
                static_cast<const uint8_t*>(source[2]), sampleBytes};
    const auto* base = static_cast<const uint8_t*>(source[0]);
    return {base, base + sampleBytes, base + 2 * sampleBytes, samplesPerPixel * sampleBytes};
}

}  // namespace color_samples
