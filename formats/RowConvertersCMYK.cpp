// Row converters of CMYK rows: each ink is combined with black as
// X + K - X * K / max, and the light left over is the colour.

#include "ColorManagerSamples.h"

using namespace color_samples;

namespace {

template <bool SourceWide, bool TargetWide, bool Swap>
void ConvertCMYKRow(const uint8_t* const planes[4], size_t stride, const TargetLayout& out, uint32_t count,
                    uint8_t mask) {
    ForEachSelected(count, mask, [&](uint32_t i, uint32_t k) {
        const size_t offset = static_cast<size_t>(k) * stride;
        const auto read = [&](int plane) {
            const uint16_t v = GetSample<SourceWide>(planes[plane] + offset);
            return Swap ? Swap16(v) : v;
        };
        const uint16_t black = read(3);
        const auto light = [black](uint16_t ink) -> uint16_t {
            if constexpr (!SourceWide) {
                const uint8_t value = LimitToByte(255 - (ink + black - ScaleWord(ink, black, 255)));
                return TargetWide ? Widen8(value) : value;
            } else {
                // Never above 65535: (max - ink) * (max - black) is not negative.
                const int32_t covered = ink + black - ScaleWord(ink, black, 65535);
                if constexpr (TargetWide) return static_cast<uint16_t>(65535 - covered);
                else return LimitToByte(255 - ScaleWord(static_cast<uint16_t>(covered), 255, 65535));
            }
        };
        // Cyan takes away red, magenta green, yellow blue.
        PutColor<TargetWide>(out, i, light(read(0)), light(read(1)), light(read(2)));
    });
}

}  // namespace

void TColorManager::ConvertCMYK(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask,
                                bool targetIsBGR) {
    if (!ColorDepthsHandled(sourceSampleBits_, targetSampleBits_)) return;
    const bool sourceWide = sourceSampleBits_ == 16, targetWide = targetSampleBits_ == 16;
    const size_t sampleBytes = sourceWide ? 2 : 1;
    const uint8_t* planes[4];
    size_t stride = sampleBytes;
    if (source.size() >= 4) {
        for (int p = 0; p < 4; ++p) planes[p] = static_cast<const uint8_t*>(source[p]);
    } else {
        const auto* base = static_cast<const uint8_t*>(source[0]);
        for (int p = 0; p < 4; ++p) planes[p] = base + p * sampleBytes;
        stride = 4 * sampleBytes;
    }
    const TargetLayout out = MakeTargetLayout(target, targetIsBGR, targetHasAlpha_, targetSampleBits_);
    const bool swap = SourceFlags.Contains(TConversionFlag::cfSwapBytes);
    WithDepths(sourceWide, targetWide, swap, [&]<bool SourceWide, bool TargetWide, bool Swap>() {
        ConvertCMYKRow<SourceWide, TargetWide, Swap>(planes, stride, out, count, mask);
    });
}

void TColorManager::LineCMYKToBGR(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                  uint8_t mask) {
    ConvertCMYK(source, target, count, mask, true);
}

void TColorManager::LineCMYKToRGB(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                  uint8_t mask) {
    ConvertCMYK(source, target, count, mask, false);
}
