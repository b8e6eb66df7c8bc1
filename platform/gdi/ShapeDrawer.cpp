#include "ShapeDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gdi {

namespace {

const Surface& NoSurface() {
    static const Surface none;
    return none;
}

// On and off lengths of the styled one-pixel pens.
const std::vector<int>& DashPattern(int style) {
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3}, none;
    switch (style) {
        case PS_DASH: return dash;
        case PS_DOT: return dot;
        case PS_DASHDOT: return dashDot;
        case PS_DASHDOTDOT: return dashDotDot;
        default: return none;
    }
}

bool DashOn(int style, int64_t step) {
    const std::vector<int>& pattern = DashPattern(style);
    if (pattern.empty()) return true;
    int period = 0;
    for (int length : pattern) period += length;
    int at = static_cast<int>(step % period);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (at < pattern[i]) return i % 2 == 0;
        at -= pattern[i];
    }
    return true;
}

// Whether the point lies in the box [left, right] x [top, bottom] whose
// corners are rounded by ellipse quarters of the given radii.
bool InsideRounded(double x, double y, double left, double top, double right, double bottom, double rx, double ry) {
    if (x < left || x > right || y < top || y > bottom || right <= left || bottom <= top) return false;
    if (rx <= 0 || ry <= 0) return true;
    double dx = x < left + rx ? left + rx - x : (x > right - rx ? x - (right - rx) : 0);
    double dy = y < top + ry ? top + ry - y : (y > bottom - ry ? y - (bottom - ry) : 0);
    if (dx == 0 || dy == 0) return true;
    return (dx * dx) / (rx * rx) + (dy * dy) / (ry * ry) <= 1.0 + 1e-9;
}

}  // namespace

ShapeDrawer::ShapeDrawer(DeviceContext& dc)
    : dc_(dc), target_(dc.Target()), encoder_(target_ != nullptr ? *target_ : NoSurface()) {
    if (target_ == nullptr) return;
    area_ = dc.DrawableArea();
    mask_ = dc.state.clipMask.get();
    rop2_ = dc.state.rop2 >= R2_BLACK && dc.state.rop2 <= R2_WHITE ? dc.state.rop2 : R2_COPYPEN;
    brush_ = BrushPattern(dc, dc.state.brush, encoder_);
    if (dc.state.pen && dc.state.pen->type == OBJ_PEN) {
        const auto& pen = static_cast<const PenObject&>(*dc.state.pen);
        penStyle_ = pen.style;
        penWidth_ = std::max(1, std::abs(dc.state.mapping.Width(std::max(1, pen.width))));
        if (pen.width <= 1) penWidth_ = 1;
        penValue_ = Encode(pen.color);
        // Wide pens are always solid; gaps of styled ones take the background
        // colour in opaque mode.
        if (penWidth_ > 1 && penStyle_ != PS_NULL && penStyle_ != PS_INSIDEFRAME) penStyle_ = PS_SOLID;
        gapValue_ = Encode(dc.state.bkColor);
        paintGaps_ = dc.state.bkMode == OPAQUE;
    }
}

void ShapeDrawer::Plot(int x, int y, uint32_t value) {
    if (x < area_.left || x >= area_.right || y < area_.top || y >= area_.bottom) return;
    Put(target_->Row(y), x, y, value);
}

// The operation's number less one is its truth table: bit 3 where pen and
// destination bits are both 1, bit 2 pen only, bit 1 destination only, bit 0
// neither. It works on the pixel values, as on a palette device.
uint32_t ShapeDrawer::ApplyRop2(uint32_t destination, uint32_t pen) const {
    const unsigned table = unsigned(rop2_ - 1);
    uint32_t result = 0;
    if (table & 8) result |= pen & destination;
    if (table & 4) result |= pen & ~destination;
    if (table & 2) result |= ~pen & destination;
    if (table & 1) result |= ~pen & ~destination;
    // The fourth byte of 32-bit pixels is no colour: it stays the pen's.
    if (target_->bits == 32) return (result & 0x00FFFFFFu) | (pen & 0xFF000000u);
    return result & ValueMask(target_->bits);
}

void ShapeDrawer::FillSpan(int y, int x1, int x2) {
    if (y < area_.top || y >= area_.bottom) return;
    x1 = std::max<int>(x1, area_.left);
    x2 = std::min<int>(x2, area_.right);
    uint8_t* row = target_->Row(y);
    uint32_t value;
    for (int x = x1; x < x2; ++x)
        if (brush_.At(x, y, value)) Put(row, x, y, value);
}

void ShapeDrawer::FillRectangle(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    top = std::max<int>(top, area_.top);
    bottom = std::min<int>(bottom, area_.bottom);
    for (int y = top; y < bottom; ++y) FillSpan(y, left, right);
}

// Pixel i of n along the major axis sits at the minor offset i * d / n
// rounded half away from zero. Only the steps whose pixels can reach the
// drawable area are walked, so a line of any length costs at most the
// area's size.
void ShapeDrawer::Line(int x1, int y1, int x2, int y2) {
    if (!HasPen()) return;
    if (penWidth_ > 1) {
        WideLine(x1, y1, x2, y2);
        return;
    }
    int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    int64_t n = std::max(std::abs(dx), std::abs(dy));
    int64_t last = n - 1;  // the end point is left out
    if (last < 0) return;
    auto offset = [n](int64_t i, int64_t d) {
        if (n == 0) return int64_t(0);
        int64_t twice = 2 * i * d;
        return (twice + (d >= 0 ? n : -n)) / (2 * n);
    };
    // The visible steps along the major axis.
    int64_t reach = 1;
    bool xMajor = std::abs(dx) >= std::abs(dy);
    int64_t start = xMajor ? x1 : y1, step = xMajor ? (dx >= 0 ? 1 : -1) : (dy >= 0 ? 1 : -1);
    int64_t low = (xMajor ? area_.left : area_.top) - reach, high = (xMajor ? area_.right : area_.bottom) + reach;
    int64_t from = 0, to = last;
    if (n > 0) {
        int64_t a = (low - start) * step, b = (high - start) * step;
        from = std::max<int64_t>(from, std::min(a, b));
        to = std::min<int64_t>(to, std::max(a, b));
    }
    for (int64_t i = from; i <= to; ++i) {
        int x = static_cast<int>(x1 + offset(i, dx)), y = static_cast<int>(y1 + offset(i, dy));
        if (DashOn(penStyle_, styleStep_ + i)) Plot(x, y, penValue_);
        else if (paintGaps_) Plot(x, y, gapValue_);
    }
    styleStep_ += last + 1;
}

// A wide pen covers the pixels whose centres lie within half its width of
// the segment: a band with round ends. Each visible row of it is one span
// found in closed form, so the cost is bounded by the drawable area whatever
// the pen's width or the line's length. An odd width centres the pen on the
// pixel, an even one on its top left corner.
void ShapeDrawer::WideLine(int x1, int y1, int x2, int y2) {
    const double radius = penWidth_ / 2.0, shift = penWidth_ % 2 == 1 ? 0.5 : 0.0;
    const double ax = x1 + shift, ay = y1 + shift, bx = x2 + shift, by = y2 + shift;
    const double length = std::hypot(bx - ax, by - ay);
    const double ux = length > 0 ? (bx - ax) / length : 1.0, uy = length > 0 ? (by - ay) / length : 0.0;
    const double slack = 1e-9;
    int64_t top = std::max<int64_t>(area_.top, static_cast<int64_t>(std::floor(std::min(ay, by) - radius - 0.5)));
    int64_t bottom = std::min<int64_t>(area_.bottom, static_cast<int64_t>(std::ceil(std::max(ay, by) + radius + 0.5)));
    for (int64_t y = top; y < bottom; ++y) {
        const double cy = y + 0.5;
        double low = INFINITY, high = -INFINITY;
        // The round ends.
        for (double ex : {ax, bx}) {
            double ey = ex == ax ? ay : by;
            double rest = radius * radius - (cy - ey) * (cy - ey);
            if (rest < 0) continue;
            double half = std::sqrt(rest) + slack;
            low = std::min(low, ex - half);
            high = std::max(high, ex + half);
        }
        // The band between them: 0 <= along <= length and |across| <= radius,
        // both linear in x on this row.
        if (length > 0) {
            double from = -INFINITY, to = INFINITY;
            auto within = [&](double slope, double base, double min, double max) {
                // min <= slope * x + base <= max
                if (std::abs(slope) < 1e-12) {
                    if (base < min - slack || base > max + slack) from = INFINITY;
                    return;
                }
                double p = (min - slack - base) / slope, q = (max + slack - base) / slope;
                from = std::max(from, std::min(p, q));
                to = std::min(to, std::max(p, q));
            };
            within(ux, (cy - ay) * uy - ax * ux, 0.0, length);
            within(-uy, (cy - ay) * ux + ax * uy, -radius, radius);
            if (from <= to) {
                low = std::min(low, from);
                high = std::max(high, to);
            }
        }
        if (low > high) continue;
        // Pixels whose centres x + 0.5 lie in [low, high].
        double first = std::max<double>(area_.left, std::ceil(low - 0.5));
        double last = std::min<double>(area_.right - 1, std::floor(high - 0.5));
        uint8_t* row = target_->Row(static_cast<int>(y));
        for (int x = static_cast<int>(first); x <= static_cast<int>(last) && first <= last; ++x)
            Put(row, x, static_cast<int>(y), penValue_);
    }
}

void ShapeDrawer::RoundShape(int left, int top, int right, int bottom, double radiusX, double radiusY) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Without a pen the shape is one pixel smaller on its right and bottom.
    if (!HasPen()) {
        if (right > left) --right;
        if (bottom > top) --bottom;
    }
    radiusX = std::min(radiusX, (double(right) - left) / 2.0);
    radiusY = std::min(radiusY, (double(bottom) - top) / 2.0);
    double w = HasPen() ? penWidth_ : 0;
    int yFrom = std::max<int>(top, area_.top), yTo = std::min<int>(bottom, area_.bottom);
    int xFrom = std::max<int>(left, area_.left), xTo = std::min<int>(right, area_.right);
    uint32_t value;
    for (int y = yFrom; y < yTo; ++y) {
        uint8_t* row = target_->Row(y);
        double cy = y + 0.5;
        for (int x = xFrom; x < xTo; ++x) {
            double cx = x + 0.5;
            if (!InsideRounded(cx, cy, left, top, right, bottom, radiusX, radiusY)) continue;
            bool inner = w == 0 || InsideRounded(cx, cy, left + w, top + w, right - w, bottom - w,
                                                 std::max(0.0, radiusX - w), std::max(0.0, radiusY - w));
            if (!inner) Put(row, x, y, penValue_);
            else if (brush_.At(x, y, value)) Put(row, x, y, value);
        }
    }
}

void ShapeDrawer::PolygonShape(const std::vector<POINT>& points, int fillMode) {
    if (points.size() < 2) return;
    if (HasBrush()) {
        LONG minY = points[0].y, maxY = points[0].y;
        for (const POINT& p : points) {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        minY = std::max<LONG>(minY, area_.top);
        maxY = std::min<LONG>(maxY, area_.bottom);
        struct Crossing {
            double x;
            int direction;
        };
        std::vector<Crossing> crossings;
        for (LONG y = minY; y < maxY; ++y) {
            double cy = y + 0.5;
            crossings.clear();
            for (size_t i = 0; i < points.size(); ++i) {
                const POINT& a = points[i];
                const POINT& b = points[(i + 1) % points.size()];
                if (a.y == b.y) continue;
                bool down = a.y < b.y;
                double y0 = down ? a.y : b.y, y1 = down ? b.y : a.y;
                if (cy < y0 || cy >= y1) continue;
                double t = (cy - a.y) / double(b.y - a.y);
                crossings.push_back(Crossing{a.x + t * (b.x - a.x), down ? 1 : -1});
            }
            std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
            int winding = 0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].direction;
                bool inside = fillMode == WINDING ? winding != 0 : (i % 2 == 0);
                if (!inside) continue;
                // Pixels whose centres lie in [x_i, x_i+1).
                int from = static_cast<int>(std::ceil(crossings[i].x - 0.5));
                int to = static_cast<int>(std::ceil(crossings[i + 1].x - 0.5));
                FillSpan(static_cast<int>(y), from, to);
            }
        }
    }
    for (size_t i = 0; i < points.size(); ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % points.size()];
        Line(a.x, a.y, b.x, b.y);
    }
}

}  // namespace gdi
