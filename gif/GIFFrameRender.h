#pragma once
// Shared by the frame rendering and drawing code.

#include <cstdint>

#include "GIFStrings.h"
#include "Windows.h"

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
