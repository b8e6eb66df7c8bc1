// Row converters of luminance-chrominance rows (YCbCr and Photo CD's
// PhotoYCC): 8-bit samples go through the chroma tables built at selection;
// 16-bit rows into 16-bit targets are computed in floating point.

#include <algorithm>

#include "ColorManagerSamples.h"

using namespace color_samples;

namespace {

// Turns rows of one luminance and two chrominance samples into 8-bit colour pixels. The four
// public line methods differ only in the target's channel order and share ConvertLuminanceChroma,
// which picks a template instance once per row, so the pixel loop tests neither width nor byte
// order. The pointers here borrow the manager's own tables, which must be filled before a row is
// converted.
struct ChromaTables {
    const int32_t* crRed;
    const int32_t* cbBlue;
    const int32_t* crGreen;
    const int32_t* cbGreen;
};

template <bool Wide, bool Swap>
uint16_t ReadSample(const uint8_t* p) {
    const uint16_t v = GetSample<Wide>(p);
    return Swap ? Swap16(v) : v;
}

template <bool SourceWide, bool TargetWide, bool Swap>
void ConvertTableRow(const ChannelSource& in, const TargetLayout& out, const ChromaTables& tables, uint32_t count,
                     uint8_t mask) {
    ForEachSelected(count, mask, [&](uint32_t i, uint32_t k) {
        const size_t offset = static_cast<size_t>(k) * in.stride;
        uint16_t y = ReadSample<SourceWide, Swap>(in.first + offset);
        uint16_t cb = ReadSample<SourceWide, Swap>(in.second + offset);
        uint16_t cr = ReadSample<SourceWide, Swap>(in.third + offset);
        if constexpr (SourceWide) {
            y = Narrow16(y);
            cb = Narrow16(cb);
            cr = Narrow16(cr);
        }
        const uint8_t blue = LimitToByte(y + tables.cbBlue[cb]);
        const uint8_t green = LimitToByte(y + tables.cbGreen[cb] + tables.crGreen[cr]);
        const uint8_t red = LimitToByte(y + tables.crRed[cr]);
        if constexpr (TargetWide) PutColor<true>(out, i, Widen8(red), Widen8(green), Widen8(blue));
        else PutColor<false>(out, i, red, green, blue);
    });
}

uint16_t LimitToWord(double value) { return static_cast<uint16_t>(Round(std::clamp(value, 0.0, 65535.0))); }

// The three 16-bit samples of a pixel to 16-bit red, green and blue.
struct PhotoYCCWide {
    void operator()(double y, double c1, double c2, uint16_t& red, uint16_t& green, uint16_t& blue) const {
        const double luma = y * 1.3584;
        const double d1 = c1 - 40092, d2 = c2 - 35209;  // 156 * 257 and 137 * 257
        blue = LimitToWord(luma + 2.2179 * d1);
        green = LimitToWord(luma - 0.9271435 * d2 - 0.4302726 * d1);
        red = LimitToWord(luma + 1.8215 * d2);
    }
};

// The 16-bit form of the tables' rule: chroma centred on 32768.
struct YCbCrWide {
    std::array<float, 4> factors;  // A, B, C, D of the chroma tables
    void operator()(double y, double cb, double cr, uint16_t& red, uint16_t& green, uint16_t& blue) const {
        const double dCb = cb - 32768, dCr = cr - 32768;
        red = LimitToWord(y + factors[0] * dCr);
        green = LimitToWord(y - factors[1] * dCr - factors[3] * dCb);
        blue = LimitToWord(y + factors[2] * dCb);
    }
};

template <bool Swap, class Formula>
void ConvertWideRow(const ChannelSource& in, const TargetLayout& out, Formula formula, uint32_t count,
                    uint8_t mask) {
    ForEachSelected(count, mask, [&](uint32_t i, uint32_t k) {
        const size_t offset = static_cast<size_t>(k) * in.stride;
        uint16_t red, green, blue;
        formula(ReadSample<true, Swap>(in.first + offset), ReadSample<true, Swap>(in.second + offset),
                ReadSample<true, Swap>(in.third + offset), red, green, blue);
        PutColor<true>(out, i, red, green, blue);
    });
}

template <class Formula>
void RunWideRow(const ChannelSource& in, const TargetLayout& out, Formula formula, bool swap, uint32_t count,
                uint8_t mask) {
    if (swap) ConvertWideRow<true>(in, out, formula, count, mask);
    else ConvertWideRow<false>(in, out, formula, count, mask);
}

}  // namespace

void TColorManager::ConvertLuminanceChroma(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                           uint8_t mask, bool targetIsBGR) {
    if (!ColorDepthsHandled(sourceSampleBits_, targetSampleBits_)) return;
    const bool sourceWide = sourceSampleBits_ == 16, targetWide = targetSampleBits_ == 16;
    const ChannelSource in = MakeChannelSource(source, sourceWide ? 2 : 1, 3);
    const TargetLayout out = MakeTargetLayout(target, targetIsBGR, targetHasAlpha_, targetSampleBits_);
    const bool swap = SourceFlags.Contains(TConversionFlag::cfSwapBytes);
    if (sourceWide && targetWide) {
        if (sourceModel_ == TColorModel::cmPhotoYCC) RunWideRow(in, out, PhotoYCCWide{}, swap, count, mask);
        else RunWideRow(in, out, YCbCrWide{chromaFactors_}, swap, count, mask);
        return;
    }
    const ChromaTables tables{crRedTable_.data(), cbBlueTable_.data(), crGreenTable_.data(), cbGreenTable_.data()};
    WithDepths(sourceWide, targetWide, swap, [&]<bool SourceWide, bool TargetWide, bool Swap>() {
        ConvertTableRow<SourceWide, TargetWide, Swap>(in, out, tables, count, mask);
    });
}

void TColorManager::LineYCbCrToBGR(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                   uint8_t mask) {
    ConvertLuminanceChroma(source, target, count, mask, true);
}

void TColorManager::LineYCbCrToRGB(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                   uint8_t mask) {
    ConvertLuminanceChroma(source, target, count, mask, false);
}

// Same path as YCbCr: only the table contents can make the result differ.
void TColorManager::LinePhotoYCCToBGR(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                      uint8_t mask) {
    ConvertLuminanceChroma(source, target, count, mask, true);
}

void TColorManager::LinePhotoYCCToRGB(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                      uint8_t mask) {
    ConvertLuminanceChroma(source, target, count, mask, false);
}
