#pragma once
// Colour reduction: any bitmap becomes an 8-bit bitmap with a palette, the
// palette chosen by a reduction kind (fixed palettes, or an adaptive one built
// by the octree quantizer) and the indexes by a ditherer.

#include <array>
#include <cstdint>
#include <memory>

#include "GIFColorLookups.h"
#include "GIFColorQuantizer.h"
#include "GIFDIB.h"
#include "GIFPictureClass.h"

// ---------------------------------------------------------------- fixed palettes
// Each returns a new palette handle that the caller deletes.

// Entry i is (i, i, i).
HPALETTE CreateGray256Palette();
// The greys 0x00, 0x80, 0xC0 and 0xFF.
HPALETTE CreateGray4Palette();
// Black, white.
HPALETTE CreateMonochromePalette();
// The halftone palette of the screen's device context.
HPALETTE CreateScreenHalftonePalette();

// ---------------------------------------------------------------- reduction

// The 216-colour cube with each channel rounded to its nearest level,
// (value + 25) div 51, as colour reduction uses it. (The rendering lookup's
// (value + 3) div 51 leans to the level below and darkens a picture that is
// not dithered.) It is that lookup asked for value + 22, kept to 255.
class TRoundedCubeLookup final : public TColorLookup {
public:
    TRoundedCubeLookup() : TColorLookup(nullptr) { colorCount_ = 216; }
    std::string ClassName() const override { return "TRoundedCubeLookup"; }
    uint8_t NearestIndex(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                         uint8_t& outBlue) override {
        return cube_.NearestIndex(Shifted(red), Shifted(green), Shifted(blue), outRed, outGreen, outBlue);
    }

private:
    static uint8_t Shifted(uint8_t value) { return uint8_t(value > 233 ? 255 : value + 22); }
    TNetscapeColorLookup cube_;
};

// A new bitmap that the caller owns: a 24-bit copy for rkNone, otherwise 8
// bits per pixel with the kind's palette. The source is read through a
// private copy and never changed. `reductionBits` (kept to 1..8) sizes the
// octree palette of rkOctree; `customPalette` (not owned) is copied for
// rkCustomPalette. A kind without a palette to reduce to (rkCustomPalette
// without one, or a value outside the enumerations) or a dither kind outside
// its enumeration gives the new bitmap unfilled, without pixels.
std::unique_ptr<TBitmap> ReduceToPalette(const TBitmap& bitmap, TReductionKind reduction, TDitherKind dither,
                                         int reductionBits, HPALETTE customPalette);
