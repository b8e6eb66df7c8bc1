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
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
// The depths every colour converter reads and writes; a row of any other
// depth is left untouched.
inline bool ColorDepthsHandled(uint8_t sourceBits, uint8_t targetBits) {
    return (sourceBits == 8 || sourceBits == 16) && (targetBits == 8 || targetBits == 16);
}
inline uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v << 8) | (v >> 8)); }
inline uint16_t Narrow16(uint16_t v) { return ScaleWord(v, 255, 65535); }
inline uint16_t Widen8(uint16_t v) { return ScaleWord(v, 65535, 255); }

// The sample functions: each maps one source sample to one output sample.
struct SampleKeep8 {
    uint8_t operator()(uint8_t v) const { return v; }
};
struct SampleGamma8 {
    const uint8_t* lut;
    uint8_t operator()(uint8_t v) const { return lut[v]; }
};
struct SampleKeep16 {
    uint16_t operator()(uint16_t v) const { return v; }
};
struct SampleSwap16 {
    uint16_t operator()(uint16_t v) const { return Swap16(v); }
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
// An 8-bit result widened to 16 bits (v * 257).
template <class Inner>
struct WidenTo16 {
    Inner inner;
    uint16_t operator()(uint8_t v) const { return Widen8(inner(v)); }
};

// One sample of an 8-bit (Wide false) or 16-bit (Wide true) row.
template <bool Wide>
inline uint16_t GetSample(const uint8_t* p) {
    if constexpr (Wide) return Load16(p);
    else return *p;
}
template <bool Wide>
inline void PutSample(uint8_t* p, uint16_t v) {
    if constexpr (Wide) Store16(p, v);
    else *p = static_cast<uint8_t>(v);
}

// Calls run.template operator()<SourceWide, TargetWide, Swap>() with the
// row's depth pair (16 bits or 8) and byte order as compile-time values, so
// that a converter's per-pixel loop is chosen once per row.
template <class Run>
inline void WithDepths(bool sourceWide, bool targetWide, bool swap, Run&& run) {
    if (!sourceWide && !targetWide) run.template operator()<false, false, false>();
    else if (!sourceWide) run.template operator()<false, true, false>();
    else if (!targetWide && swap) run.template operator()<true, false, true>();
    else if (!targetWide) run.template operator()<true, false, false>();
    else if (swap) run.template operator()<true, true, true>();
    else run.template operator()<true, true, false>();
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
struct TargetLayout {
    uint8_t* row;
    size_t stride;
    size_t red, green, blue;
    bool wide;  // 16-bit samples
};

inline TargetLayout MakeTargetLayout(uint8_t* row, bool targetIsBGR, bool targetHasAlpha, uint8_t targetBits) {
    const size_t bytes = targetBits == 16 ? 2 : 1;
    TargetLayout layout{row, (targetHasAlpha ? 4 : 3) * bytes, 0, bytes, 0, targetBits == 16};
    layout.red = targetIsBGR ? 2 * bytes : 0;
    layout.blue = targetIsBGR ? 0 : 2 * bytes;
    return layout;
}

// Writes the colour samples of target pixel i; its alpha sample is kept.
template <bool TargetWide>
inline void PutColor(const TargetLayout& out, uint32_t i, uint16_t red, uint16_t green, uint16_t blue) {
    uint8_t* pixel = out.row + static_cast<size_t>(i) * out.stride;
    PutSample<TargetWide>(pixel + out.red, red);
    PutSample<TargetWide>(pixel + out.green, green);
    PutSample<TargetWide>(pixel + out.blue, blue);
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
