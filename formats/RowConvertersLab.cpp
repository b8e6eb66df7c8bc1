// Row converters of CIE L*a*b* rows, in floating point: L*a*b* to XYZ to
// red, green and blue.
//
// 16-bit samples are brought to the byte ranges of the 8-bit rules: L* is
// the word divided by 257, and a*, b* are (word - 32768) / 256 when stored
// with a bias, else the signed word divided by 256.

#include <algorithm>

#include "ColorManagerSamples.h"

using namespace color_samples;

namespace {

// Converts L*a*b* rows to 8-bit red, green and blue. ConvertLab turns the source flags into these
// options and picks the row loop for the depth and byte order. For each selected pixel, ReadLab
// then brings the stored samples to one common scale, whatever their depth or bias, and PutLab
// does the colour arithmetic on that scale alone. A new way of storing samples therefore belongs
// in ReadLab, and PutLab can stay as it is.
struct LabOptions {
    bool byteLightness;
    bool chromaBias;
};

struct LabSample {
    double lightness, a, b;
};

template <bool SourceWide, bool Swap>
LabSample ReadLab(const ChannelSource& in, size_t offset, const LabOptions& options) {
    LabSample lab;
    if constexpr (!SourceWide) {
        const uint8_t l = in.first[offset], a = in.second[offset], b = in.third[offset];
        lab.lightness = l;
        // Byte 200 is 72 when stored with the bias, and -56 when read as a signed byte.
        lab.a = options.chromaBias ? a - 128 : static_cast<int8_t>(a);
        lab.b = options.chromaBias ? b - 128 : static_cast<int8_t>(b);
    } else {
        const auto read = [&](const uint8_t* p) {
            const uint16_t v = Load16(p + offset);
            return Swap ? Swap16(v) : v;
        };
        const uint16_t l = read(in.first), a = read(in.second), b = read(in.third);
        lab.lightness = l / 257.0;
        lab.a = options.chromaBias ? (a - 32768) / 256.0 : static_cast<int16_t>(a) / 256.0;
        lab.b = options.chromaBias ? (b - 32768) / 256.0 : static_cast<int16_t>(b) / 256.0;
    }
    // Lightness that fills the byte range is brought to the 0 to 100 that PutLab expects: 255
    // becomes 100 and 51 becomes 20.
    if (options.byteLightness) lab.lightness /= 2.55;
    return lab;
}

uint8_t ToByte(double value) {
    // Colours outside the target's gamut give values below 0 or above 1. The clamp keeps the
    // conversion to an integer in range, and leaves the final cut to LimitToByte.
    return LimitToByte(static_cast<int32_t>(Round(std::clamp(value * 255, -1.0, 256.0))));
}

template <bool TargetWide>
void PutLab(const TargetLayout& out, uint32_t i, const LabSample& lab) {
    const double l = lab.lightness;
    const double fy = (l + 16) / 116;
    double x, y, z;
    if (l < 7.9996) {
        y = l / 903.3;
        x = lab.a / 3893.5 + y;
        z = y - lab.b / 1557.4;
    } else {
        const double fx = fy + lab.a / 500, fz = fy - lab.b / 200;
        x = fx * fx * fx;
        y = fy * fy * fy;
        z = fz * fz * fz;
    }
    const uint8_t red = ToByte(2.998 * x - 1.458 * y - 0.541 * z);
    const uint8_t green = ToByte(-0.952 * x + 1.893 * y + 0.059 * z);
    const uint8_t blue = ToByte(0.099 * x - 0.198 * y + 1.099 * z);
    if constexpr (TargetWide) PutColor<true>(out, i, Widen8(red), Widen8(green), Widen8(blue));
    else PutColor<false>(out, i, red, green, blue);
}

template <bool SourceWide, bool TargetWide, bool Swap>
void ConvertLabRow(const ChannelSource& in, const TargetLayout& out, const LabOptions& options, uint32_t count,
                   uint8_t mask) {
    ForEachSelected(count, mask, [&](uint32_t i, uint32_t k) {
        PutLab<TargetWide>(out, i, ReadLab<SourceWide, Swap>(in, static_cast<size_t>(k) * in.stride, options));
    });
}

}  // namespace

void TColorManager::ConvertLab(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask,
                               bool targetIsBGR) {
    if (!ColorDepthsHandled(sourceSampleBits_, targetSampleBits_)) return;
    const bool sourceWide = sourceSampleBits_ == 16, targetWide = targetSampleBits_ == 16;
    // An extra sample after L*, a* and b* (alpha or not) is stepped over.
    const ChannelSource in = MakeChannelSource(source, sourceWide ? 2 : 1, std::max<size_t>(3, sourceSampleCount_));
    const TargetLayout out = MakeTargetLayout(target, targetIsBGR, targetHasAlpha_, targetSampleBits_);
    const LabOptions options{SourceFlags.Contains(TConversionFlag::cfLabByteLightness),
                             SourceFlags.Contains(TConversionFlag::cfLabChromaBias)};
    const bool swap = SourceFlags.Contains(TConversionFlag::cfSwapBytes);
    WithDepths(sourceWide, targetWide, swap, [&]<bool SourceWide, bool TargetWide, bool Swap>() {
        ConvertLabRow<SourceWide, TargetWide, Swap>(in, out, options, count, mask);
    });
}

void TColorManager::LineLabToBGR(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                 uint8_t mask) {
    ConvertLab(source, target, count, mask, true);
}

void TColorManager::LineLabToRGB(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                 uint8_t mask) {
    ConvertLab(source, target, count, mask, false);
}
