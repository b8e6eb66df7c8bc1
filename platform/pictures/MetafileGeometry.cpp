#include "MetafileGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

Affine Affine::Then(const Affine& after) const {
    Affine r;
    r.m11 = m11 * after.m11 + m12 * after.m21;
    r.m12 = m11 * after.m12 + m12 * after.m22;
    r.m21 = m21 * after.m11 + m22 * after.m21;
    r.m22 = m21 * after.m12 + m22 * after.m22;
    r.dx = dx * after.m11 + dy * after.m21 + after.dx;
    r.dy = dx * after.m12 + dy * after.m22 + after.dy;
    return r;
}

double Affine::LengthScale() const {
    return (std::hypot(m11, m12) + std::hypot(m21, m22)) / 2;
}

int CurvePieces(double length) {
    if (!std::isfinite(length)) return 64;
    return static_cast<int>(std::clamp(length / 3, 4.0, 256.0));
}

void AppendBezier(std::vector<PointD>& points, PointD p0, PointD p1, PointD p2, PointD p3, double scale) {
    double length = (std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                     std::hypot(p3.x - p2.x, p3.y - p2.y)) * scale;
    int pieces = CurvePieces(length);
    for (int i = 1; i <= pieces; ++i) {
        double t = double(i) / pieces, u = 1 - t;
        double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        points.push_back(PointD{a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
}

namespace {

// Points of the ellipse of centre (cx, cy) and radii (rx, ry) from angle
// `from` by `sweep` radians, counter-clockwise on a y-down page for a
// positive sweep; the first point included.
void AppendEllipseArc(std::vector<PointD>& points, double cx, double cy, double rx, double ry, double from,
                      double sweep, double scale) {
    int pieces = CurvePieces(std::abs(sweep) * (std::abs(rx) + std::abs(ry)) / 2 * scale);
    for (int i = 0; i <= pieces; ++i) {
        double angle = from + sweep * i / pieces;
        points.push_back(PointD{cx + rx * std::cos(angle), cy - ry * std::sin(angle)});
    }
}

}  // namespace

std::vector<PointD> EllipsePoints(double left, double top, double right, double bottom, double scale) {
    std::vector<PointD> points;
    AppendEllipseArc(points, (left + right) / 2, (top + bottom) / 2, (right - left) / 2, (bottom - top) / 2, 0,
                     2 * std::numbers::pi, scale);
    points.pop_back();
    return points;
}

std::vector<PointD> RoundRectPoints(double left, double top, double right, double bottom, double cornerWidth,
                                    double cornerHeight, double scale) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    double rx = std::min(std::abs(cornerWidth) / 2, (right - left) / 2);
    double ry = std::min(std::abs(cornerHeight) / 2, (bottom - top) / 2);
    const double quarter = std::numbers::pi / 2;
    std::vector<PointD> points;
    AppendEllipseArc(points, right - rx, top + ry, rx, ry, 0, quarter, scale);
    AppendEllipseArc(points, left + rx, top + ry, rx, ry, quarter, quarter, scale);
    AppendEllipseArc(points, left + rx, bottom - ry, rx, ry, 2 * quarter, quarter, scale);
    AppendEllipseArc(points, right - rx, bottom - ry, rx, ry, 3 * quarter, quarter, scale);
    return points;
}

std::vector<PointD> ArcPoints(double left, double top, double right, double bottom, PointD start, PointD end,
                              bool counterClockwise, double scale) {
    double cx = (left + right) / 2, cy = (top + bottom) / 2;
    double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
    std::vector<PointD> points;
    if (rx == 0 || ry == 0) return points;
    // The rays' angles on the circle the ellipse is squeezed from.
    double from = std::atan2(-(start.y - cy) / ry, (start.x - cx) / rx);
    double to = std::atan2(-(end.y - cy) / ry, (end.x - cx) / rx);
    const double turn = 2 * std::numbers::pi;
    double sweep = counterClockwise ? to - from : from - to;
    while (sweep <= 1e-9) sweep += turn;
    while (sweep > turn + 1e-9) sweep -= turn;
    AppendEllipseArc(points, cx, cy, rx, ry, from, counterClockwise ? sweep : -sweep, scale);
    return points;
}

std::vector<PointD> AngleArcPoints(PointD centre, double radius, double startDegrees, double sweepDegrees,
                                   double scale) {
    std::vector<PointD> points;
    if (!std::isfinite(startDegrees) || !std::isfinite(sweepDegrees)) return points;
    const double degree = std::numbers::pi / 180;
    sweepDegrees = std::clamp(sweepDegrees, -360.0, 360.0);
    AppendEllipseArc(points, centre.x, centre.y, radius, radius, std::fmod(startDegrees, 360.0) * degree,
                     sweepDegrees * degree, scale);
    return points;
}

namespace {

// Gives the polygon a positive area, so that overlapping pieces add up.
void Orient(std::vector<PointD>& polygon) {
    double area = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const PointD& a = polygon[i];
        const PointD& b = polygon[(i + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::reverse(polygon.begin(), polygon.end());
}

std::vector<PointD> Disc(PointD centre, double radius) {
    std::vector<PointD> disc;
    const int pieces = std::clamp(int(radius * 2), 8, 64);
    for (int i = 0; i < pieces; ++i) {
        const double angle = 2 * std::numbers::pi * i / pieces;
        disc.push_back(PointD{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    }
    return disc;
}

}  // namespace

std::vector<std::vector<PointD>> StrokeOutline(const std::vector<PointD>& line, bool closed, double width,
                                               LineCap cap, LineJoin join, double miterLimit) {
    std::vector<PointD> points;
    for (const PointD& p : line)
        if (points.empty() || std::hypot(p.x - points.back().x, p.y - points.back().y) > 1e-9) points.push_back(p);
    if (closed && points.size() > 1 &&
        std::hypot(points.front().x - points.back().x, points.front().y - points.back().y) <= 1e-9)
        points.pop_back();
    std::vector<std::vector<PointD>> pieces;
    const double half = width / 2;
    if (points.size() < 2) {
        if (!points.empty() && cap == LineCap::round) pieces.push_back(Disc(points[0], half));
        return pieces;
    }
    const size_t segments = closed ? points.size() : points.size() - 1;
    // The unit normal of each segment, times half the width.
    std::vector<PointD> normals;
    for (size_t i = 0; i < segments; ++i) {
        const PointD& a = points[i];
        const PointD& b = points[(i + 1) % points.size()];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        normals.push_back(PointD{-(b.y - a.y) / length * half, (b.x - a.x) / length * half});
    }
    for (size_t i = 0; i < segments; ++i) {
        PointD a = points[i], b = points[(i + 1) % points.size()];
        const PointD n = normals[i];
        const PointD along{n.y, -n.x};  // half a width along the segment
        if (!closed && cap == LineCap::square) {
            if (i == 0) a = PointD{a.x - along.x, a.y - along.y};
            if (i + 1 == segments) b = PointD{b.x + along.x, b.y + along.y};
        }
        pieces.push_back({{a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}, {b.x - n.x, b.y - n.y}, {a.x - n.x, a.y - n.y}});
    }
    if (!closed && cap == LineCap::round) {
        pieces.push_back(Disc(points.front(), half));
        pieces.push_back(Disc(points.back(), half));
    }
    // The corners: where segment i - 1 meets segment i.
    for (size_t i = closed ? 0 : 1; i < segments; ++i) {
        const PointD v = points[i];
        const PointD n1 = normals[(i + segments - 1) % segments], n2 = normals[i];
        if (join == LineJoin::round) {
            pieces.push_back(Disc(v, half));
            continue;
        }
        for (double side : {1.0, -1.0}) {
            const PointD p1{v.x + side * n1.x, v.y + side * n1.y}, p2{v.x + side * n2.x, v.y + side * n2.y};
            std::vector<PointD> corner{v, p1, p2};
            if (join == LineJoin::miter) {
                // The miter's point, unless it reaches further than the
                // limit allows: the miter's length over the width is one
                // over the cosine of half the corner.
                PointD middle{n1.x + n2.x, n1.y + n2.y};
                const double length = std::hypot(middle.x, middle.y);
                const double cosine = length / (2 * half);
                if (length > 1e-12 && cosine * std::max(miterLimit, 1.0) > 1) {
                    const double reach = half / cosine;
                    corner = {v, p1, {v.x + side * middle.x / length * reach, v.y + side * middle.y / length * reach}, p2};
                }
            }
            pieces.push_back(std::move(corner));
        }
    }
    for (auto& piece : pieces) Orient(piece);
    return pieces;
}
