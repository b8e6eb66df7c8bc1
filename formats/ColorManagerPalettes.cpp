// The bitmaps' palettes: a file's colour table in one of eight raw layouts,
// or a grey ramp, made into a GDI logical palette.

#include <algorithm>

#include "ColorManagerSamples.h"
#include "GraphicStrings.h"

using namespace color_samples;

namespace {

constexpr WORD LogicalPaletteVersion = 0x300;

bool IsPlanar(TPaletteSource layout) {
    return layout == TPaletteSource::psPlanar8 || layout == TPaletteSource::psPlanarQuad8 ||
           layout == TPaletteSource::psPlanar16 || layout == TPaletteSource::psPlanarQuad16;
}

// How a raw entry is found: channel pointers and the distance between entries.
struct RawTable {
    const uint8_t* first;
    const uint8_t* second;
    const uint8_t* third;
    size_t stride;
    bool firstIsBlue;
};

RawTable MakeRawTable(std::span<const void* const> data, TPaletteSource layout, bool blueFirst) {
    const bool wide = layout >= TPaletteSource::psTriple16;
    const size_t valueBytes = wide ? 2 : 1;
    if (IsPlanar(layout))
        return {static_cast<const uint8_t*>(data[0]), static_cast<const uint8_t*>(data[1]),
                static_cast<const uint8_t*>(data[2]), valueBytes, false};
    const auto* base = static_cast<const uint8_t*>(data[0]);
    const bool quad = layout == TPaletteSource::psQuad8 || layout == TPaletteSource::psQuad16;
    return {base, base + valueBytes, base + 2 * valueBytes, (quad ? 4 : 3) * valueBytes, blueFirst};
}

// Entry i of the palette takes raw entry sourceIndex(i); raw entries past the
// table's count leave their palette entries black.
template <bool Wide, class Value, class SourceIndex>
void FillEntries(LOGPALETTE& palette, const RawTable& raw, uint32_t colorCount, Value value,
                 SourceIndex sourceIndex) {
    for (uint32_t i = 0; i < palette.palNumEntries; ++i) {
        const uint32_t k = sourceIndex(i);
        if (k >= colorCount) continue;
        const size_t offset = static_cast<size_t>(k) * raw.stride;
        const auto first = static_cast<BYTE>(value(GetSample<Wide>(raw.first + offset)));
        const auto green = static_cast<BYTE>(value(GetSample<Wide>(raw.second + offset)));
        const auto third = static_cast<BYTE>(value(GetSample<Wide>(raw.third + offset)));
        PALETTEENTRY& entry = palette.palPalEntry[i];
        entry.peRed = raw.firstIsBlue ? third : first;
        entry.peGreen = green;
        entry.peBlue = raw.firstIsBlue ? first : third;
    }
}

template <class SourceIndex>
void FillByValueFunction(LOGPALETTE& palette, const RawTable& raw, bool wide, uint32_t colorCount, bool gamma,
                         bool swap, const uint8_t* lut, SourceIndex sourceIndex) {
    if (!wide) {
        if (gamma) FillEntries<false>(palette, raw, colorCount, SampleGamma8{lut}, sourceIndex);
        else FillEntries<false>(palette, raw, colorCount, SampleKeep8{}, sourceIndex);
    } else if (swap && gamma) FillEntries<true>(palette, raw, colorCount, SampleSwapScaleGamma16{lut}, sourceIndex);
    else if (swap) FillEntries<true>(palette, raw, colorCount, SampleSwapScale16{}, sourceIndex);
    else if (gamma) FillEntries<true>(palette, raw, colorCount, SampleScaleGamma16{lut}, sourceIndex);
    else FillEntries<true>(palette, raw, colorCount, SampleScale16{}, sourceIndex);
}

}  // namespace

HPALETTE TColorManager::BuildColorPalette(std::span<const void* const> data, TPaletteSource layout,
                                          uint32_t colorCount, bool blueFirst) const {
    LOGPALETTE palette{};
    palette.palVersion = LogicalPaletteVersion;
    palette.palNumEntries = static_cast<WORD>(std::min<uint32_t>(colorCount, 256));

    // Entries are moved to the target's index depth as the row converters
    // rescale indices: target index i shows source index i * SrcMax div DstMax.
    const uint32_t sourceMax = (1u << sourceSampleBits_) - 1;
    const uint32_t targetMax = (1u << TargetIndexBits()) - 1;
    const bool move = TargetIndexBits() <= 8 && sourceMax != targetMax;
    if (move) palette.palNumEntries = static_cast<WORD>(targetMax + 1);

    const bool knownLayout = layout <= TPaletteSource::psPlanarQuad16;
    if (knownLayout) {
        if (data.size() < (IsPlanar(layout) ? 3u : 1u)) RaiseConversionError(GraphicStrings::ConversionUnsupported);
        const RawTable raw = MakeRawTable(data, layout, blueFirst);
        const bool wide = layout >= TPaletteSource::psTriple16;
        const bool gamma = TargetFlags.Contains(TConversionFlag::cfGamma);
        const bool swap = SourceFlags.Contains(TConversionFlag::cfSwapBytes);
        // Without moving only the first 256 raw entries are read. Narrowing
        // from indices above 8 bits reads the raw entry each target index
        // stands for, never beyond colorCount.
        if (move)
            FillByValueFunction(palette, raw, wide, colorCount, gamma, swap, gammaLut_.data(),
                                [=](uint32_t i) { return static_cast<uint32_t>(uint64_t(i) * sourceMax / targetMax); });
        else
            FillByValueFunction(palette, raw, wide, colorCount, gamma, swap, gammaLut_.data(),
                                [](uint32_t i) { return i; });
    }
    return CreatePalette(&palette);
}

HPALETTE TColorManager::BuildGrayPalette(bool minimumIsWhite) const {
    unsigned bits = std::min(static_cast<unsigned>(targetSampleBits_) * targetSampleCount_, 8u);
    // Depths of 2 and 3 bits are 4-bit pixels, with their values widened.
    if (bits == 2 || bits == 3) bits = 4;
    const unsigned last = (1u << bits) - 1;
    const unsigned step = 255 / last;
    const bool gamma = TargetFlags.Contains(TConversionFlag::cfGamma);

    LOGPALETTE palette{};
    palette.palVersion = LogicalPaletteVersion;
    palette.palNumEntries = static_cast<WORD>(last + 1);
    for (unsigned i = 0; i <= last; ++i) {
        const auto level = static_cast<BYTE>(i * step);
        const BYTE grey = gamma ? gammaLut_[level] : level;
        PALETTEENTRY& entry = palette.palPalEntry[minimumIsWhite ? last - i : i];
        entry.peRed = entry.peGreen = entry.peBlue = grey;
    }
    return CreatePalette(&palette);
}
