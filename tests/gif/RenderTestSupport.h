#pragma once
// Helpers of the rendering and drawing tests: one-frame GIF files built byte
// by byte, pixels read back from bitmaps, and the display depth set for the
// length of a test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "GIFModelTestSupport.h"
#include "GIFPicture.h"

namespace gifrender {

using gifmodel::Bytes;
using gifmodel::SolidBitmap;

// "GIF89a", a logical screen with a global colour table of `colors`, a
// graphic control extension when `transparentIndex` is 0 or more, one frame
// of `pixels` (row by row) and the trailer.
inline Bytes OneFrameGif(int screenWidth, int screenHeight, const std::vector<TGIFColorTriple>& colors, int left,
                         int top, int width, int height, const Bytes& pixels, int transparentIndex = -1) {
    gifmodel::GifBuilder gif;
    int bits = 1;
    while ((1 << bits) < int(colors.size())) ++bits;
    gif.Text("GIF89a").Word(screenWidth).Word(screenHeight).Raw({0x80 | (bits - 1), 0, 0});
    for (int i = 0; i < (1 << bits); ++i) {
        const TGIFColorTriple c = i < int(colors.size()) ? colors[size_t(i)] : TGIFColorTriple{};
        gif.Raw({c.Red, c.Green, c.Blue});
    }
    if (transparentIndex >= 0) gif.ControlExtension(1, 0, transparentIndex);
    gif.Image(left, top, width, height, pixels, 0, 1 << bits);
    return gif.Trailer();
}

// A loaded picture; warnings are not expected.
struct Picture {
    gifmodel::Loaded loaded;
    explicit Picture(const Bytes& bytes) : loaded(bytes) { EXPECT_TRUE(loaded.warnings.messages.empty()); }
    TGIFPicture& picture() { return loaded.picture; }
    TGIFSubImage& frame() { return *loaded.picture.Frame(0); }
};

// The bytes of an 8-bit bitmap, row by row, without the row padding.
inline std::vector<Bytes> IndexRows(TBitmap& bitmap) {
    std::vector<Bytes> rows;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
        rows.emplace_back(row, row + bitmap.Width());
    }
    return rows;
}

// The colour of a pixel of a 24-bit bitmap.
inline TColor PixelOf(TBitmap& bitmap, int x, int y) {
    const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y)) + 3 * x;
    return TColor(RGB(row[2], row[1], row[0]));
}

// Every pixel of a 24-bit bitmap, rows top to bottom.
inline std::vector<TColor> Pixels(TBitmap& bitmap) {
    std::vector<TColor> pixels;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) pixels.push_back(PixelOf(bitmap, x, y));
    return pixels;
}

inline TColor ColorOf(const TGIFColorTriple& c) { return TColor(RGB(c.Red, c.Green, c.Blue)); }

// Whether the mask bitmap marks (x, y) transparent.
inline bool MaskBit(HBITMAP mask, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, mask);
    const COLORREF color = GetPixel(dc, x, y);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return color == 0xFFFFFF;
}

// The display reports `bits` per pixel and the unit has tested it, until the
// end of the test.
class DisplayDepth {
public:
    explicit DisplayDepth(int bits) { Set(bits); }
    ~DisplayDepth() { Set(32); }

private:
    static void Set(int bits) {
        SetScreenBitsPerPixel(bits);
        InitializeGIFPictureUnit();
        FinalizeGIFPictureUnit();
    }
};

}  // namespace gifrender
