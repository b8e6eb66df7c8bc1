#pragma once
// The state of one Paint Shop Pro load, shared by the block walk and the
// layers: what the walk found ahead of the bitmap.

#include <array>
#include <cstdint>

#include "PSPGraphic.h"

class TPSPGraphic::TLoad : public TLoadContext {
public:
    explicit TLoad(uint64_t rowStep) : RowStep(rowStep) {}

    // The colour palette block's entries, at most 256, blue first.
    void TakePalette(TStream& stream, uint32_t formatVersion);

    const uint64_t RowStep;     // bytes of one row in a channel buffer
    bool LayerLoaded = false;   // only the first raster layer is shown
    bool WithAlpha = false;     // a 24-bit layer of more than three channels
    bool HasPalette = false;
    uint32_t PaletteCount = 0;
    uint8_t Palette[4 * 256] = {};
    std::array<TChannelBuffer, ChannelKinds> Channels;
};
