#pragma once
// Shared by the frame rendering and drawing code.

#include <cstdint>
#include <memory>

#include "GIFStrings.h"
#include "Graphics.h"
#include "Windows.h"

class TGIFSubImage;

// Frames of more pixels than this get a 1-bit bitmap before their picture
// arrives, so that the empty bitmap holds no large block meanwhile.
inline constexpr uint32_t LargeFramePixels = 500000;

// The two ways of TransparentStretchBlit, which give the same pixels: one
// masked copy, for equal source and destination sizes; and the general one,
// which masks the source into a work bitmap, clears the opaque pixels of the
// destination and adds the masked source, stretching both.
BOOL MaskedCopyBlit(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY, HDC maskDC,
                    int maskX, int maskY);
BOOL TwoPassTransparentBlit(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY,
                            int srcW, int srcH, HDC maskDC, int maskX, int maskY);

// The frame's part on the logical screen as the platform's stretch would
// show it at width x height: for each pixel the index nearest by pixel
// centres, with the frame's palette as its rendering has it. Drawn at its
// own size it gives the very pixels of the rendered bitmap stretched to that
// size, while reading only the rows and columns shown. Not for a dithered
// rendering; none for an empty frame.
std::unique_ptr<TBitmap> RenderSampled(TGIFSubImage& frame, int width, int height);
