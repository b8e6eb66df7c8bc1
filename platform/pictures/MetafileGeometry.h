#pragma once
// The geometry of metafile playback: the affine maps from a record's logical
// units to device pixels, and curves (ellipses, arcs, Bézier splines) turned
// into the straight edges that the drawing calls fill and stroke.

#include <vector>

// x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy, as Windows' XFORM.
struct Affine {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    double X(double x, double y) const { return m11 * x + m21 * y + dx; }
    double Y(double x, double y) const { return m12 * x + m22 * y + dy; }
    // This map applied first, then `after`.
    Affine Then(const Affine& after) const;
    double Determinant() const { return m11 * m22 - m12 * m21; }
    // Neither rotated nor sheared: boxes stay boxes.
    bool AxisAligned() const { return m12 == 0 && m21 == 0; }
    // How much a length grows, on average over both axes.
    double LengthScale() const;
};

struct PointD {
    double x, y;
};

// One figure of a path: its points in order, and whether it closes.
struct Figure {
    std::vector<PointD> points;
    bool closed = false;
};

// The number of straight pieces that draw a curve whose device length is
// about `length` pixels smoothly, bounded both ways.
int CurvePieces(double length);

// Appends the cubic Bézier spline from `from` through controls c1, c2 to
// `to`, without its first point. `scale` is the device size of one unit.
void AppendBezier(std::vector<PointD>& points, PointD from, PointD c1, PointD c2, PointD to, double scale);

// The ellipse inscribed in the box, as a closed ring of points.
std::vector<PointD> EllipsePoints(double left, double top, double right, double bottom, double scale);

// The box with corners rounded by ellipses of the given full width and
// height, as a closed ring.
std::vector<PointD> RoundRectPoints(double left, double top, double right, double bottom, double cornerWidth,
                                    double cornerHeight, double scale);

// The arc of the ellipse inscribed in the box from the ray through `start`
// to the ray through `end`, as Windows' Arc draws it: counter-clockwise on
// the page when `counterClockwise`, else clockwise, a whole turn when the
// two rays meet. Coordinates count y downwards.
std::vector<PointD> ArcPoints(double left, double top, double right, double bottom, PointD start, PointD end,
                              bool counterClockwise, double scale);

// The arc of a circle from `startDegrees` through `sweepDegrees`, counted
// counter-clockwise on a page whose y counts downwards.
std::vector<PointD> AngleArcPoints(PointD centre, double radius, double startDegrees, double sweepDegrees,
                                   double scale);

// The ends and corners of a wide geometric pen.
enum class LineCap { round, square, flat };
enum class LineJoin { round, bevel, miter };

// The outline a pen of `width` covers along the line, as polygons of one
// orientation whose union is the stroke: a piece for each segment, its ends
// as `cap` gives at the line's two ends, and its corners as `join` gives;
// a miter longer than `miterLimit` widths is bevelled.
std::vector<std::vector<PointD>> StrokeOutline(const std::vector<PointD>& line, bool closed, double width,
                                               LineCap cap, LineJoin join, double miterLimit);
