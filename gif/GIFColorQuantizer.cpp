// The octree quantizer and the octree palettes built with it.
//
// Merging runs after every pixel, so the tree never holds more than the
// maximum colour count of leaves (plus the one just added): its size depends
// on the palette, not on the picture.

#include <algorithm>

#include "GIFColorQuantizer.h"
#include "GIFObjectModel.h"

TColorQuantizer::TColorQuantizer(int maximumColors, int colorBits)
    : maximumColors_(std::clamp(maximumColors, 1, 256)), colorBits_(std::clamp(colorBits, 1, 8)) {}

bool TColorQuantizer::AddPicture(TDIBReader& reader) {
    const TBitmap& bitmap = reader.TargetBitmap();
    const int width = bitmap.Width(), height = bitmap.Height();
    for (int y = 0; y < height; ++y) {
        const auto* pixel = static_cast<const uint8_t*>(reader.RowPointer(y));
        for (int x = 0; x < width; ++x, pixel += 3) {
            InsertColor(pixel[2], pixel[1], pixel[0]);
            while (leafCount_ > maximumColors_) MergeDeepestNode();
        }
    }
    return true;
}

// A node at the tree's depth is a leaf; any other goes to the head of its
// level's reducible list, so the node made last is merged first.
TOctreeNode* TColorQuantizer::CreateNode(int level) {
    auto* node = new TOctreeNode;
    if (level == colorBits_) {
        node->Leaf = true;
        ++leafCount_;
    } else {
        node->NextReducible = reducibleNodes_[size_t(level)];
        reducibleNodes_[size_t(level)] = node;
    }
    return node;
}

void TColorQuantizer::InsertColor(uint8_t red, uint8_t green, uint8_t blue) {
    std::unique_ptr<TOctreeNode>* slot = &root_;
    for (int level = 0;; ++level) {
        if (!*slot) slot->reset(CreateNode(level));
        TOctreeNode& node = **slot;
        if (node.Leaf) {
            ++node.PixelCount;
            node.RedSum += red;
            node.GreenSum += green;
            node.BlueSum += blue;
            return;
        }
        // Bit 7 - level of each component: red gives 4, green 2, blue 1.
        const int shift = 7 - level;
        const int child = (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
        slot = &node.Children[size_t(child)];
    }
}

void TColorQuantizer::MergeDeepestNode() {
    int level = colorBits_ - 1;
    while (level > 0 && !reducibleNodes_[size_t(level)]) --level;
    TOctreeNode* node = reducibleNodes_[size_t(level)];
    if (!node) {
        // Only the root was left, and it is a leaf already: one colour. The
        // maximum is at least 1, so this is never reached from AddPicture.
        return;
    }
    reducibleNodes_[size_t(level)] = node->NextReducible;
    node->NextReducible = nullptr;
    // No deeper level has reducible nodes left, so every child is a leaf.
    int children = 0;
    for (auto& child : node->Children) {
        if (!child) continue;
        node->PixelCount += child->PixelCount;
        node->RedSum += child->RedSum;
        node->GreenSum += child->GreenSum;
        node->BlueSum += child->BlueSum;
        FreeSubtree(child);
        ++children;
    }
    node->Leaf = true;
    leafCount_ -= children - 1;
}

void TColorQuantizer::CollectLeafColors(const TOctreeNode& node, std::array<RGBQUAD, 256>& table, int& next) {
    if (node.Leaf) {
        if (next >= int(table.size())) return;
        RGBQUAD& entry = table[size_t(next++)];
        if (node.PixelCount > 0) {
            entry.rgbRed = BYTE(node.RedSum / node.PixelCount);
            entry.rgbGreen = BYTE(node.GreenSum / node.PixelCount);
            entry.rgbBlue = BYTE(node.BlueSum / node.PixelCount);
        }
        return;
    }
    for (const auto& child : node.Children)
        if (child) CollectLeafColors(*child, table, next);
}

void TColorQuantizer::WriteColorTable(std::array<RGBQUAD, 256>& table) const {
    table.fill(RGBQUAD{0, 0, 0, 0});
    int next = 0;
    if (root_) CollectLeafColors(*root_, table, next);
}

// ---------------------------------------------------------------- octree palettes

HPALETTE BuildOctreePalette(TDIBReader& reader, int colorCount, int colorBits, bool keepSystemColors) {
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    int first = 0, maximum = std::clamp(colorCount, 1, 256);
    if (keepSystemColors) {
        // The stock palette's twenty: ten at the start, ten at the end.
        PALETTEENTRY system[20] = {};
        GetPaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 20, system);
        std::copy_n(system, 10, palette.palPalEntry);
        std::copy_n(system + 10, 10, palette.palPalEntry + 246);
        first = 10;
        maximum = 236;
        palette.palNumEntries = 256;
    } else {
        palette.palNumEntries = WORD(maximum);
    }
    std::array<RGBQUAD, 256> table;
    {
        TColorQuantizer quantizer(maximum, colorBits);
        quantizer.AddPicture(reader);
        quantizer.WriteColorTable(table);
    }
    for (int i = 0; i < maximum; ++i)
        palette.palPalEntry[first + i] =
            PALETTEENTRY{table[size_t(i)].rgbRed, table[size_t(i)].rgbGreen, table[size_t(i)].rgbBlue, 0};
    return CheckGDIHandle(CreatePalette(&palette));
}

HPALETTE OctreePaletteFromBitmap(TBitmap& bitmap, int colorCount, int colorBits, bool keepSystemColors) {
    TDIBReader reader(bitmap, TPixelFormat::pf24bit);
    return BuildOctreePalette(reader, colorCount, colorBits, keepSystemColors);
}
