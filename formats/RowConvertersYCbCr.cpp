// Row converters of luminance-chrominance rows (YCbCr and Photo CD's
// PhotoYCC): samples, 16-bit ones narrowed first, go through the chroma
// tables built at selection.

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

template <bool SourceWide, bool Swap>
void ConvertTableRow(const ChannelSource& in, const TargetLayout& out, const ChromaTables& tables, uint32_t count,
                     uint8_t mask) {
    ForEachSelected(count, mask, [&](uint32_t i, uint32_t k) {
        // k addresses the source samples and i the target pixel; one offset serves all three
        // channels.
        const size_t offset = static_cast<size_t>(k) * in.stride;
        uint16_t y = ReadSample<SourceWide, Swap>(in.first + offset);
        uint16_t cb = ReadSample<SourceWide, Swap>(in.second + offset);
        uint16_t cr = ReadSample<SourceWide, Swap>(in.third + offset);
        // Samples are already in machine order here, since narrowing unswapped ones would work on
        // the wrong byte. Narrowing comes before the lookups, so both widths index the same
        // tables.
        if constexpr (SourceWide) {
            y = Narrow16(y);
            cb = Narrow16(cb);
            cr = Narrow16(cr);
        }
        const uint8_t blue = LimitToByte(y + tables.cbBlue[cb]);
        // The sum is signed and may leave the byte range: a y of 250 with offsets adding up to 20
        // gives 270, so limiting comes last.
        const uint8_t green = LimitToByte(y + tables.cbGreen[cb] + tables.crGreen[cr]);
        const uint8_t red = LimitToByte(y + tables.crRed[cr]);
        PutColor(out, i, red, green, blue);
    });
}

}  // namespace

void TColorManager::ConvertLuminanceChroma(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                           uint8_t mask, bool targetIsBGR) {
    const bool sourceWide = sourceSampleBits_ == 16;
    const ChannelSource in = MakeChannelSource(source, sourceWide ? 2 : 1, 3);
    const TargetLayout out = MakeTargetLayout(target, targetIsBGR, targetHasAlpha_);
    const bool swap = SourceFlags.Contains(TConversionFlag::cfSwapBytes);
    const ChromaTables tables{crRedTable_.data(), cbBlueTable_.data(), crGreenTable_.data(), cbGreenTable_.data()};
    // The swap flag has no effect on 8-bit rows.
    if (!sourceWide) ConvertTableRow<false, false>(in, out, tables, count, mask);
    else if (swap) ConvertTableRow<true, true>(in, out, tables, count, mask);
    else ConvertTableRow<true, false>(in, out, tables, count, mask);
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
