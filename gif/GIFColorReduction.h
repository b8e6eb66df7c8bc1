#pragma once
// Colour reduction: any bitmap becomes an 8-bit bitmap with a palette, the
// palette chosen by a reduction kind (fixed palettes, or an adaptive one built
// by the octree quantizer) and the indexes by a ditherer.

#include <array>
#include <cstdint>
#include <memory>

#include "GIFColorLookups.h"
#include "GIFDIB.h"
#include "GIFPicture.h"

namespace gif_messages {
inline constexpr const char* InvalidReductionMethod = "Invalid reduction method";
}  // namespace gif_messages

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

// ---------------------------------------------------------------- the octree quantizer

// One node of the colour octree. A node at the tree's depth is a leaf; a
// merged node becomes a leaf and keeps taking colours.
class TOctreeNode : public TObject {
public:
    std::string ClassName() const override { return "TOctreeNode"; }

    bool Leaf = false;
    // 64 bits: a flat picture of millions of pixels overflows 32-bit sums.
    int64_t PixelCount = 0;
    int64_t RedSum = 0, GreenSum = 0, BlueSum = 0;
    // The next node of the reducible list of this node's level (not owned).
    TOctreeNode* NextReducible = nullptr;
    // Children indexed by red 4, green 2, blue 1; freed from index 7 down.
    std::array<std::unique_ptr<TOctreeNode>, 8> Children;
};

// Builds an adaptive palette of at most MaximumColors colours: every pixel
// goes into the tree, and whenever the leaves outnumber the maximum the
// deepest node made last is merged into one leaf.
class TColorQuantizer : public TObject {
public:
    // Colour bits, the depth of the tree, are kept to 1..8 (one reducible list
    // per level); the maximum to 1..256, the size of the colour table.
    TColorQuantizer(int maximumColors, int colorBits);
    std::string ClassName() const override { return "TColorQuantizer"; }

    // Every pixel of the 24-bit rows, from the top row and the left.
    bool AddPicture(TDIBReader& reader);
    // The leaves' mean colours in tree order (blue, green, red, 0); entries
    // after the last leaf, and leaves without pixels, are black.
    void WriteColorTable(std::array<RGBQUAD, 256>& table) const;

    int LeafCount() const { return leafCount_; }
    int MaximumColors() const { return maximumColors_; }
    int ColorBits() const { return colorBits_; }

private:
    void InsertColor(uint8_t red, uint8_t green, uint8_t blue);
    TOctreeNode* CreateNode(int level);
    void MergeDeepestNode();
    static void CollectLeafColors(const TOctreeNode& node, std::array<RGBQUAD, 256>& table, int& next);
    static void FreeSubtree(std::unique_ptr<TOctreeNode>& node) { node.reset(); }

    std::unique_ptr<TOctreeNode> root_;
    int leafCount_ = 0;
    std::array<TOctreeNode*, 8> reducibleNodes_{};
    int maximumColors_;
    int colorBits_;
};

// An octree palette of the picture the reader holds (24 bits per pixel).
// Without system colours it has `colorCount` entries (1..256); keeping them,
// 256 entries: the stock palette's first ten, 236 octree colours, its last ten.
HPALETTE BuildOctreePalette(TDIBReader& reader, int colorCount, int colorBits, bool keepSystemColors);
// The same through a 24-bit reader of its own on `bitmap`.
HPALETTE OctreePaletteFromBitmap(TBitmap& bitmap, int colorCount, int colorBits, bool keepSystemColors);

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
// without one, or a value outside the enumerations) raises GIFException
// "Invalid reduction method".
std::unique_ptr<TBitmap> ReduceToPalette(const TBitmap& bitmap, TReductionKind reduction, TDitherKind dither,
                                         int reductionBits, HPALETTE customPalette);
