#pragma once
// The octree quantizer: an adaptive palette of at most a given number of
// colours for a 24-bit picture.

#include <array>
#include <cstdint>
#include <memory>

#include "GIFDIB.h"
#include "Windows.h"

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
