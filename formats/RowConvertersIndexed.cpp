// Row converters of palette indices (and of grey rows without a 16-bit side):
// values are repacked between bit depths and rescaled as
// v * (2^T - 1) div (2^S - 1), so that the palette, moved by the same rule,
// still matches. Depths below 16 are packed most significant bits first;
// 16-bit values are words in the machine's byte order unless swapped. 2- and
// 3-bit targets are written as the 4-bit fields of their bitmap rows.

#include <cstring>

#include "ColorManagerSamples.h"

using namespace color_samples;

namespace {

uint16_t MaximumOf(unsigned bits) { return static_cast<uint16_t>((1u << bits) - 1); }

// The rescaled value of every source value of up to 8 bits.
void FillScaleTable(uint16_t* table, unsigned sourceBits, unsigned targetBits) {
    const uint16_t sourceMax = MaximumOf(sourceBits), targetMax = MaximumOf(targetBits);
    for (uint32_t v = 0; v <= sourceMax; ++v)
        table[v] = sourceBits == targetBits ? static_cast<uint16_t>(v)
                                            : ScaleWord(static_cast<uint16_t>(v), targetMax, sourceMax);
}

}  // namespace

void TColorManager::LineIndexed(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                uint8_t mask) {
    const unsigned s = sourceSampleBits_, t = TargetIndexBits();
    const auto* in = static_cast<const uint8_t*>(source[0]);
    if (s == t && mask == 0xFF) {
        std::memcpy(target, in, (static_cast<uint64_t>(count) * s + 7) / 8);
        return;
    }
    if (s <= 8) {
        uint16_t table[256];
        FillScaleTable(table, s, t);
        ForEachSelected(count, mask, [&](uint32_t i, uint32_t k) {
            WriteField(target, uint64_t(i) * t, t, table[ReadField(in, uint64_t(k) * s, s)]);
        });
        return;
    }
    const uint16_t sourceMax = MaximumOf(s), targetMax = MaximumOf(t);
    ForEachSelected(count, mask, [&](uint32_t i, uint32_t k) {
        const auto v = static_cast<uint16_t>(ReadField(in, uint64_t(k) * s, s));
        WriteField(target, uint64_t(i) * t, t, s == t ? v : ScaleWord(v, targetMax, sourceMax));
    });
}

void TColorManager::LineIndexed16To16(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                      uint8_t mask) {
    const auto* in = static_cast<const uint8_t*>(source[0]);
    const bool swap = SourceFlags.Contains(TConversionFlag::cfSwapBytes);
    if (!swap && mask == 0xFF) {
        std::memcpy(target, in, static_cast<size_t>(count) * 2);
        return;
    }
    ForEachSelected(count, mask, [&](uint32_t i, uint32_t k) {
        const uint16_t v = Load16(in + size_t(k) * 2);
        Store16(target + size_t(i) * 2, swap ? Swap16(v) : v);
    });
}

void TColorManager::LineIndexedNTo16(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                     uint8_t mask) {
    const auto* in = static_cast<const uint8_t*>(source[0]);
    const unsigned s = sourceSampleBits_;
    if (s <= 8) {
        uint16_t table[256];
        FillScaleTable(table, s, 16);
        ForEachSelected(count, mask, [&](uint32_t i, uint32_t k) {
            Store16(target + size_t(i) * 2, table[ReadField(in, uint64_t(k) * s, s)]);
        });
        return;
    }
    const uint16_t sourceMax = MaximumOf(s);
    ForEachSelected(count, mask, [&](uint32_t i, uint32_t k) {
        const auto v = static_cast<uint16_t>(ReadField(in, uint64_t(k) * s, s));
        Store16(target + size_t(i) * 2, ScaleWord(v, 65535, sourceMax));
    });
}

void TColorManager::LineIndexed16ToN(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                     uint8_t mask) {
    const auto* in = static_cast<const uint8_t*>(source[0]);
    const bool swap = SourceFlags.Contains(TConversionFlag::cfSwapBytes);
    const unsigned t = TargetIndexBits();
    const uint16_t targetMax = MaximumOf(t);
    ForEachSelected(count, mask, [&](uint32_t i, uint32_t k) {
        uint16_t v = Load16(in + size_t(k) * 2);
        if (swap) v = Swap16(v);
        WriteField(target, uint64_t(i) * t, t, ScaleWord(v, targetMax, 65535));
    });
}
