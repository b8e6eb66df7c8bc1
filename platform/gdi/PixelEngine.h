#pragma once
// The one pixel engine behind BitBlt, StretchBlt, MaskBlt, PatBlt and the
// bitmap drawing of the canvas: raster operations on pixel values of the
// destination's own layout, nearest-neighbour stretching, optional mask.

#include "GdiObjects.h"
#include "PixelCodec.h"

namespace gdi {

// The selected brush as pixel values of one target.
struct Pattern {
    enum class Kind { none, solid, hatched };
    Kind kind = Kind::none;
    int hatch = 0;
    uint32_t fore = 0;  // the brush colour
    uint32_t back = 0;  // the background colour between hatch lines
    bool opaque = true; // whether the background between hatch lines is painted

    // False where the brush leaves the pixel alone.
    bool At(int x, int y, uint32_t& value) const;
};

bool HatchBit(int hatch, int x, int y);
Pattern BrushPattern(const DeviceContext& dc, const std::shared_ptr<GdiObject>& brush, ColorEncoder& encoder);

struct BlitRequest {
    // Destination in device pixels; negative extents mirror.
    int x = 0, y = 0, width = 0, height = 0;
    // Source in its own pixels; null when the operations need none.
    const Surface* source = nullptr;
    int sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    // The source context's background colour: colour pixels equal to it
    // become 1 bits on a monochrome destination.
    COLORREF sourceBkColor = 0xFFFFFF;
    // A 1-bit mask read at the source's position offset by (maskX, maskY)
    // minus the source origin; where its bit is 1 `foreRop` applies, where 0
    // `backRop`.
    const Surface* mask = nullptr;
    int maskX = 0, maskY = 0;
    DWORD foreRop = SRCCOPY;
    DWORD backRop = SRCCOPY;
};

// True when the raster operation reads the source or the pattern.
bool RopUsesSource(DWORD rop);
bool RopUsesPattern(DWORD rop);

// Draws into the bitmap selected into `dest`; nothing for the screen.
bool Blit(DeviceContext& dest, const BlitRequest& request);

}  // namespace gdi
