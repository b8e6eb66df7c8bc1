#pragma once
// Drawing on the bitmap of one device context: brush spans, pen strokes and
// shapes sampled at pixel centres, clipped to the context's drawable area.
// No anti-aliasing: every pixel is either painted or left alone.

#include <vector>

#include "PixelEngine.h"

namespace gdi {

class ShapeDrawer {
public:
    explicit ShapeDrawer(DeviceContext& dc);
    bool Ready() const { return target_ != nullptr; }
    const Mapping& Map() const { return dc_.state.mapping; }

    // Device pixels [x1, x2) of row y with the brush.
    void FillSpan(int y, int x1, int x2);
    void FillRectangle(int left, int top, int right, int bottom);
    bool HasPen() const { return penStyle_ != PS_NULL; }
    bool HasBrush() const { return brush_.kind != Pattern::Kind::none; }
    int PenWidth() const { return penWidth_; }
    bool PenInsideFrame() const { return penStyle_ == PS_INSIDEFRAME; }

    // A pen line from (x1, y1) to (x2, y2); a one-pixel pen leaves the end
    // point out, a wide one has round ends.
    void Line(int x1, int y1, int x2, int y2);
    // A rounded rectangle in device coordinates: the region [left, right) x
    // [top, bottom) with corner radii; an ellipse when the radii are half the
    // sides. The outline is drawn with the pen, the inside with the brush.
    void RoundShape(int left, int top, int right, int bottom, double radiusX, double radiusY);
    // A filled polygon of device points, then its outline.
    void PolygonShape(const std::vector<POINT>& points, int fillMode);

    uint32_t Encode(COLORREF color) { return encoder_.Encode(ResolveColor(dc_, color)); }
    void Plot(int x, int y, uint32_t value);
    Surface* Target() const { return target_; }

private:
    // Writes one pixel that lies in the drawable area, through the clip mask
    // and the raster operation.
    void Put(uint8_t* row, int x, int y, uint32_t value) {
        if (mask_ != nullptr && !mask_->At(x, y)) return;
        if (rop2_ != R2_COPYPEN) value = ApplyRop2(ReadPixel(row, x, target_->bits), value);
        WritePixel(row, x, target_->bits, value);
    }
    uint32_t ApplyRop2(uint32_t destination, uint32_t pen) const;
    void WideLine(int x1, int y1, int x2, int y2);
    DeviceContext& dc_;
    Surface* target_;
    RECT area_{};
    ColorEncoder encoder_;
    Pattern brush_;
    int penStyle_ = PS_NULL;
    int penWidth_ = 1;
    uint32_t penValue_ = 0;
    uint32_t gapValue_ = 0;
    bool paintGaps_ = false;
    int64_t styleStep_ = 0;
    const ClipMask* mask_ = nullptr;
    int rop2_ = R2_COPYPEN;  // pixels of the pen's pattern used so far
};

}  // namespace gdi
