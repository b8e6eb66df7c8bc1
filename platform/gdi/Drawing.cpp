// The drawing calls: rectangles, pixels, lines and shapes on the bitmap of a
// device context, in logical coordinates mapped to device pixels.

#include <algorithm>
#include <vector>

#include "ShapeDrawer.h"

using namespace gdi;

namespace {

// Draws rectangles, pixels, lines and shapes by mapping logical coordinates to device pixels and
// handing them to a ShapeDrawer made for the call. The context is looked up first, and an unknown
// one gives a failure value. The drawer's Ready() is asked before anything is drawn; when it says
// no, most calls still report success, but SetPixel fails. Rectangles travel as sorted device
// edges with right and bottom exclusive. The current pen position is shared between MoveToEx and
// LineTo through the context's state.
struct DeviceRect {
    int left, top, right, bottom;
};

// Sorting the mapped edges covers both swapped arguments and axes flipped by the mapping, so left
// <= right and top <= bottom hold for the callers. The rectangle can still be empty.
DeviceRect MapRect(const Mapping& mapping, int left, int top, int right, int bottom) {
    int x1 = mapping.X(left), x2 = mapping.X(right), y1 = mapping.Y(top), y2 = mapping.Y(bottom);
    return DeviceRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Draws with the brush given rather than the selected one.
template <class Draw>
int WithBrush(HDC dc, HBRUSH brush, Draw draw) {
    auto context = FindDC(dc);
    auto brushObject = FindObjectOf<BrushObject>(brush, OBJ_BRUSH);
    if (!context || !brushObject) return 0;
    // The whole state is copied and put back, so the selected brush returns together with its
    // handle, and any other change made to the state while drawing is undone as well.
    DcState saved = context->state;
    context->state.brush = brushObject;
    context->state.brushHandle = brush;
    ShapeDrawer drawer(*context);
    if (drawer.Ready()) draw(drawer, context->state.mapping);
    context->state = saved;
    // Success means that the context and brush were found, even if the drawer was not ready and
    // nothing was drawn.
    return 1;
}

// Outline of a rectangle with the pen: the pen's path runs on the outermost
// pixels, or inside the frame for PS_INSIDEFRAME.
void RectangleOutline(ShapeDrawer& drawer, const DeviceRect& r) {
    int w = drawer.PenWidth();
    // For an inside-frame pen of width 4 on edges 0 to 10, the near path lies at 0 + 2 = 2 and the
    // far path at 10 - 1 - 1 = 8. The two insets differ for even widths, because such a pen has no
    // middle pixel. The extra 1 turns the exclusive far edge into the last pixel.
    int inset = drawer.PenInsideFrame() ? w / 2 : 0;
    int insetFar = drawer.PenInsideFrame() ? (w - 1) / 2 : 0;
    int left = r.left + inset, top = r.top + inset, right = r.right - 1 - insetFar, bottom = r.bottom - 1 - insetFar;
    drawer.Line(left, top, right, top);
    drawer.Line(right, top, right, bottom);
    drawer.Line(right, bottom, left, bottom);
    drawer.Line(left, bottom, left, top);
}

}  // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (rect == nullptr) return 0;
    return WithBrush(dc, brush, [&](ShapeDrawer& drawer, const Mapping& mapping) {
        DeviceRect r = MapRect(mapping, rect->left, rect->top, rect->right, rect->bottom);
        drawer.FillRectangle(r.left, r.top, r.right, r.bottom);
    });
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (rect == nullptr) return 0;
    return WithBrush(dc, brush, [&](ShapeDrawer& drawer, const Mapping& mapping) {
        DeviceRect r = MapRect(mapping, rect->left, rect->top, rect->right, rect->bottom);
        // Without this, an empty rectangle would still paint strips: bottom - 1 would lie above
        // top.
        if (r.right <= r.left || r.bottom <= r.top) return;
        // The frame is one device pixel thick whatever the mapping scale. The side strips leave
        // out the first and last rows, which already hold the corners: for 0 to 10 they run from 1
        // to 9.
        drawer.FillRectangle(r.left, r.top, r.right, r.top + 1);
        drawer.FillRectangle(r.left, r.bottom - 1, r.right, r.bottom);
        drawer.FillRectangle(r.left, r.top + 1, r.left + 1, r.bottom - 1);
        drawer.FillRectangle(r.right - 1, r.top + 1, r.right, r.bottom - 1);
    });
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    auto context = FindDC(dc);
    if (!context) return 0xFFFFFFFFu;
    ShapeDrawer drawer(*context);
    int px = context->state.mapping.X(x), py = context->state.mapping.Y(y);
    RECT area = context->DrawableArea();
    // The point must lie inside the clip as well as the bitmap. A screen context ends here too,
    // with the invalid colour as result.
    if (!drawer.Ready() || px < area.left || px >= area.right || py < area.top || py >= area.bottom)
        return 0xFFFFFFFFu;
    uint32_t value = drawer.Encode(color);
    drawer.Plot(px, py, value);
    // Decodes the value just written instead of echoing the argument, so the caller sees the
    // colour as the bitmap's format holds it.
    return ValueToColor(*drawer.Target(), value);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    auto context = FindDC(dc);
    if (!context) return 0xFFFFFFFFu;
    const Surface* target = context->Target();
    int px = context->state.mapping.X(x), py = context->state.mapping.Y(y);
    // Tested against the whole bitmap, not the clip, so pixels that drawing may not touch can
    // still be read.
    if (target == nullptr || px < 0 || py < 0 || px >= target->width || py >= target->height) return 0xFFFFFFFFu;
    return ValueToColor(*target, ReadPixel(target->Row(py), px, target->bits));
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    auto context = FindDC(dc);
    if (!context) return 0;
    if (previous != nullptr) *previous = context->state.penPos;
    // Kept in logical coordinates and mapped only when LineTo draws, so a mapping changed in
    // between also moves the start of the line.
    context->state.penPos = POINT{x, y};
    return 1;
}

BOOL LineTo(HDC dc, int x, int y) {
    auto context = FindDC(dc);
    if (!context) return 0;
    POINT from = context->state.penPos;
    ShapeDrawer drawer(*context);
    if (drawer.Ready()) {
        const Mapping& m = context->state.mapping;
        drawer.Line(m.X(from.x), m.Y(from.y), m.X(x), m.Y(y));
    }
    // The position advances even when nothing could be drawn, so a chain of LineTo calls carries
    // on from the right point.
    context->state.penPos = POINT{x, y};
    return 1;
}

namespace {

// Runs a shape's drawing with a drawer for the context: 0 for an unknown
// context, 1 otherwise (a screen context draws nothing).
template <class Draw>
BOOL DrawShape(HDC dc, Draw draw) {
    auto context = FindDC(dc);
    if (!context) return 0;
    ShapeDrawer drawer(*context);
    if (drawer.Ready()) draw(drawer, context->state.mapping);
    return 1;
}

}  // namespace

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    return DrawShape(dc, [&](ShapeDrawer& drawer, const Mapping& m) {
        DeviceRect r = MapRect(m, left, top, right, bottom);
        if (!drawer.HasPen()) {
            // Without a pen the filled area is one pixel smaller at the right and bottom: 0 to 10
            // fills pixels 0 to 8.
            drawer.FillRectangle(r.left, r.top, r.right - 1, r.bottom - 1);
            return;
        }
        // The fill comes first and the outline goes over it. With a one-pixel pen on 0 to 10, the
        // fill covers 1 to 9 exclusive and the outline runs along pixels 0 and 9. An inside-frame
        // pen moves the fill in by its full width.
        int w = drawer.PenInsideFrame() ? drawer.PenWidth() : 1;
        drawer.FillRectangle(r.left + w, r.top + w, r.right - w, r.bottom - w);
        RectangleOutline(drawer, r);
    });
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
    return DrawShape(dc, [&](ShapeDrawer& drawer, const Mapping& m) {
        DeviceRect r = MapRect(m, left, top, right, bottom);
        // The arguments are the full width and height of the corner ellipse, so they are halved: 7
        // device pixels give a radius of 3.5. The absolute value is needed because a flipped axis
        // gives a negative length.
        double rx = std::abs(m.Width(width)) / 2.0, ry = std::abs(m.Height(height)) / 2.0;
        drawer.RoundShape(r.left, r.top, r.right, r.bottom, rx, ry);
    });
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    return DrawShape(dc, [&](ShapeDrawer& drawer, const Mapping& m) {
        DeviceRect r = MapRect(m, left, top, right, bottom);
        // Radii of half the box make the corner arcs meet, which leaves no straight sides.
        drawer.RoundShape(r.left, r.top, r.right, r.bottom, (r.right - r.left) / 2.0, (r.bottom - r.top) / 2.0);
    });
}

namespace {

std::vector<POINT> MapPoints(const Mapping& mapping, const POINT* points, int count) {
    // The count must not be negative, as the cast would turn it into a huge size; both callers
    // refuse counts below 2 first.
    std::vector<POINT> mapped(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) mapped[i] = POINT{mapping.X(points[i].x), mapping.Y(points[i].y)};
    return mapped;
}

}  // namespace

BOOL Polygon(HDC dc, const POINT* points, int count) {
    auto context = FindDC(dc);
    // Checked before the drawer is asked, so bad arguments fail on a screen context too.
    if (!context || points == nullptr || count < 2) return 0;
    ShapeDrawer drawer(*context);
    if (drawer.Ready()) drawer.PolygonShape(MapPoints(context->state.mapping, points, count), context->state.polyFillMode);
    return 1;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
    auto context = FindDC(dc);
    if (!context || points == nullptr || count < 2) return 0;
    ShapeDrawer drawer(*context);
    if (!drawer.Ready()) return 1;
    std::vector<POINT> mapped = MapPoints(context->state.mapping, points, count);
    // Draws count - 1 segments and leaves the figure open. The current pen position is neither
    // used nor moved.
    for (size_t i = 0; i + 1 < mapped.size(); ++i) drawer.Line(mapped[i].x, mapped[i].y, mapped[i + 1].x, mapped[i + 1].y);
    return 1;
}
