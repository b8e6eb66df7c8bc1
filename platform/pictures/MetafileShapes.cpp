// The metafile player's lines, shapes, paths and text. Curves become
// straight edges first; shapes that stay upright are drawn by the drawing
// calls of their own kind.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "MetafilePlayer.h"
#include "MetafileText.h"

namespace metafile_player {

namespace {

// The dashes of a wide pen's style, on and off in turn, in pen widths.
std::vector<double> StyleDashes(int style) {
    switch (style) {
        case PS_DASH: return {3, 1};
        case PS_DOT: return {1, 1};
        case PS_DASHDOT: return {3, 1, 1, 1};
        case PS_DASHDOTDOT: return {3, 1, 1, 1, 1, 1};
        default: return {};
    }
}

// Cuts a line of device points into its dashes, the pattern's lengths in
// device pixels, on first. Only the parts within `reach` are cut, the
// pattern's phase carried over the rest, so a line of any length costs what
// can be seen of it.
std::vector<std::vector<POINT>> Dashes(const std::vector<PointD>& line, std::vector<double> pattern,
                                       const RECT& reach) {
    std::vector<std::vector<POINT>> dashes;
    double period = 0;
    for (double& length : pattern) period += length = std::max(length, 0.5);
    if (line.size() < 2 || pattern.empty() || !std::isfinite(period)) return dashes;
    auto point = [](const PointD& a, const PointD& b, double t) {
        return POINT{Clamp(a.x + (b.x - a.x) * t), Clamp(a.y + (b.y - a.y) * t)};
    };
    double phase = 0;  // along the pattern where the segment starts
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const PointD a = line[i], b = line[i + 1];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (!std::isfinite(length) || length == 0) continue;
        // The part of the segment inside the reach, as fractions of it.
        double enter = 0, leave = 1;
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x - reach.left, reach.right - a.x, a.y - reach.top, reach.bottom - a.y};
        for (int k = 0; k < 4; ++k) {
            if (p[k] == 0) {
                if (q[k] < 0) enter = 2;
                continue;
            }
            const double t = q[k] / p[k];
            if (p[k] < 0) enter = std::max(enter, t);
            else leave = std::min(leave, t);
        }
        if (enter < leave) {
            double at = enter * length;
            double offset = std::fmod(phase + at, period);
            size_t index = 0;
            while (offset >= pattern[index]) offset -= pattern[index], index = (index + 1) % pattern.size();
            const double end = leave * length;
            while (at < end) {
                const double next = std::min(end, at + pattern[index] - offset);
                if (index % 2 == 0) dashes.push_back({point(a, b, at / length), point(a, b, next / length)});
                at = next;
                offset = 0;
                index = (index + 1) % pattern.size();
            }
        }
        phase = std::fmod(phase + length, period);
    }
    return dashes;
}

}  // namespace

void MetafilePlayer::RealizePen() {
    const LogicalPen& pen = state_.pen;
    int style = pen.style & PS_STYLE_MASK;
    if (style == PS_USERSTYLE) style = PS_SOLID;
    if (style == PS_ALTERNATE) style = PS_DOT;
    if (style > PS_INSIDEFRAME) style = PS_SOLID;
    int width = pen.width <= 0 ? 1 : std::clamp(Clamp(pen.width * Scale()), 1, MaxPenWidth);
    // Wide pens draw solid; their dashes are cut by the player.
    if (width > 1 && style != PS_INSIDEFRAME) style = PS_SOLID;
    penWidth_ = width;
    if (realizedPen_ != nullptr && style == realizedStyle_ && width == realizedWidth_ && pen.color == realizedColor_ &&
        context_->state.penHandle == realizedPen_)
        return;
    realizedPen_ = CreatePen(style, width, pen.color);
    owned_.push_back(realizedPen_);
    realizedStyle_ = style;
    realizedWidth_ = width;
    realizedColor_ = pen.color;
    SelectObject(dc_, realizedPen_);
}

bool MetafilePlayer::Inside(const POINT& p) const {
    return p.x >= reach_.left && p.x <= reach_.right && p.y >= reach_.top && p.y <= reach_.bottom;
}

// Liang and Barsky's clipping of the segment to the reach, so that no call
// walks far outside what can be seen.
void MetafilePlayer::DrawSegment(POINT from, POINT to) {
    if (!Inside(from) || !Inside(to)) {
        double x0 = from.x, y0 = from.y, dx = double(to.x) - from.x, dy = double(to.y) - from.y;
        double enter = 0, leave = 1;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {x0 - reach_.left, reach_.right - x0, y0 - reach_.top, reach_.bottom - y0};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0) return;
                continue;
            }
            double t = q[i] / p[i];
            if (p[i] < 0) enter = std::max(enter, t);
            else leave = std::min(leave, t);
        }
        if (enter > leave) return;
        from = POINT{Clamp(x0 + enter * dx), Clamp(y0 + enter * dy)};
        to = POINT{Clamp(x0 + leave * dx), Clamp(y0 + leave * dy)};
    }
    MoveToEx(dc_, from.x, from.y, nullptr);
    LineTo(dc_, to.x, to.y);
}

void MetafilePlayer::DrawPolyline(const std::vector<POINT>& points, bool closed) {
    if (points.size() < 2) return;
    if (std::all_of(points.begin(), points.end(), [this](const POINT& p) { return Inside(p); })) {
        std::vector<POINT> path = points;
        if (closed) path.push_back(points.front());
        ::Polyline(dc_, path.data(), static_cast<int>(path.size()));
        return;
    }
    for (size_t i = 0; i + 1 < points.size(); ++i) DrawSegment(points[i], points[i + 1]);
    if (closed) DrawSegment(points.back(), points.front());
}

// Edges of a box outside the reach are out of sight, whatever their place.
RECT MetafilePlayer::ClampToReach(RECT box) const {
    box.left = std::clamp(box.left, reach_.left, reach_.right);
    box.right = std::clamp(box.right, reach_.left, reach_.right);
    box.top = std::clamp(box.top, reach_.top, reach_.bottom);
    box.bottom = std::clamp(box.bottom, reach_.top, reach_.bottom);
    return box;
}

// Figures fill as one outline that returns to the first point after each,
// so that the joins cancel out; the fill only visits the visible rows.
void MetafilePlayer::FillFigures(const std::vector<Figure>& figures) {
    if (state_.cells) {
        std::vector<std::vector<POINT>> polygons;
        for (const Figure& figure : figures) polygons.push_back(Round(figure.points));
        FillWithCells(polygons, *state_.cells, context_->state.polyFillMode);
        return;
    }
    std::vector<POINT> outline;
    for (const Figure& figure : figures) {
        if (figure.points.size() < 2) continue;
        const bool first = outline.empty();
        POINT start = Round(figure.points.front());
        for (const PointD& p : figure.points) outline.push_back(Round(p));
        outline.push_back(start);
        if (!first) outline.push_back(outline.front());
    }
    if (outline.size() < 3) return;
    HGDIOBJ pen = SelectObject(dc_, GetStockObject(NULL_PEN));
    ::Polygon(dc_, outline.data(), static_cast<int>(outline.size()));
    SelectObject(dc_, pen);
}

void MetafilePlayer::StrokeFigures(const std::vector<Figure>& figures) {
    const int style = state_.pen.style & PS_STYLE_MASK;
    if (style == PS_NULL) return;
    RealizePen();
    // Wide pens keep their dashes: the lines are cut into them here.
    std::vector<double> pattern;
    if (penWidth_ > 1 && style == PS_USERSTYLE)
        for (double length : state_.pen.dashes) pattern.push_back(length * Scale());
    else if (penWidth_ > 1)
        for (double length : StyleDashes(style)) pattern.push_back(length * penWidth_);
    // A wide pen of other ends or corners than round ones draws
    // its outline; the drawing calls' wide lines are round at both.
    const int cap = state_.pen.style & PS_ENDCAP_MASK, join = state_.pen.style & PS_JOIN_MASK;
    const bool shaped = penWidth_ > 1 && (cap != 0 || join != 0);
    auto draw = [&](const std::vector<PointD>& line, bool closed) {
        if (!shaped) {
            DrawPolyline(Round(line), closed);
            return;
        }
        const LineCap lineCap = cap == PS_ENDCAP_FLAT ? LineCap::flat : cap == PS_ENDCAP_SQUARE ? LineCap::square
                                                                                               : LineCap::round;
        const LineJoin lineJoin = join == PS_JOIN_BEVEL ? LineJoin::bevel : join == PS_JOIN_MITER ? LineJoin::miter
                                                                                                : LineJoin::round;
        const BrushCells ink{1, 1, {state_.pen.color}, false};
        std::vector<std::vector<POINT>> outline;
        for (const auto& piece : StrokeOutline(line, closed, penWidth_, lineCap, lineJoin, state_.miterLimit))
            outline.push_back(Round(piece));
        // Copied ink may paint a pixel twice: each piece then costs only its
        // own box. Other operations need every pixel painted once.
        if (context_->state.rop2 == gdi::R2_COPYPEN)
            for (const auto& piece : outline) FillWithCells({piece}, ink, WINDING);
        else
            FillWithCells(outline, ink, WINDING);
    };
    for (const Figure& figure : figures) {
        if (pattern.empty()) {
            draw(figure.points, figure.closed);
            continue;
        }
        std::vector<PointD> line = figure.points;
        if (figure.closed && !line.empty()) line.push_back(line.front());
        for (const auto& dash : Dashes(line, pattern, reach_))
            draw({PointD{double(dash[0].x), double(dash[0].y)}, PointD{double(dash[1].x), double(dash[1].y)}}, false);
    }
}

void MetafilePlayer::Shape(std::vector<Figure> figures, bool fill, bool stroke) {
    if (inPath_) {
        for (Figure& figure : figures) path_.push_back(std::move(figure));
        return;
    }
    drawn_ = true;
    if (fill) FillFigures(figures);
    if (stroke) StrokeFigures(figures);
}

// Lines that go on from the current position: in a path they extend its
// open figure, or start one there.
void MetafilePlayer::AddToFigure(std::vector<PointD> points, bool startsAtPosition) {
    if (points.empty()) return;
    PointD last = points.back();
    std::vector<PointD> device = DeviceRing(points);
    if (inPath_) {
        if (path_.empty() || path_.back().closed || startsAtPosition) {
            path_.push_back(Figure{});
            path_.back().points.push_back(Device(state_.position.x, state_.position.y));
        }
        auto& figure = path_.back().points;
        figure.insert(figure.end(), device.begin(), device.end());
    } else {
        device.insert(device.begin(), Device(state_.position.x, state_.position.y));
        Shape({Figure{std::move(device), false}}, false, true);
    }
    state_.position = last;
}

void MetafilePlayer::CurveFigure(const MetaRecord& record) {
    const auto& p = record.points;
    auto at = [&](size_t i) { return PointD{double(p[i].X), double(p[i].Y)}; };
    const bool to = record.op == MetaOp::PolyBezierTo;
    if (!to && p.empty()) return;
    PointD start = to ? state_.position : at(0);
    std::vector<PointD> points;
    const double scale = Scale();
    for (size_t i = to ? 0 : 1; i + 2 < p.size() + (to ? 0 : 0) && i + 2 < p.size(); i += 3) {
        AppendBezier(points, start, at(i), at(i + 1), at(i + 2), scale);
        start = at(i + 2);
    }
    if (to) {
        AddToFigure(std::move(points), false);
        return;
    }
    points.insert(points.begin(), at(0));
    Shape({Figure{DeviceRing(points), false}}, false, true);
}

void MetafilePlayer::PolyDraw(const MetaRecord& record) {
    std::vector<Figure> figures;
    PointD position = state_.position;
    auto startFigure = [&] {
        figures.push_back(Figure{});
        figures.back().points.push_back(position);
    };
    const auto& p = record.points;
    for (size_t i = 0; i < p.size() && i < record.counts.size(); ++i) {
        const int type = record.counts[i] & ~PT_CLOSEFIGURE;
        PointD point{double(p[i].X), double(p[i].Y)};
        if (type == PT_MOVETO) {
            position = point;
            startFigure();
            continue;
        }
        if (figures.empty() || figures.back().closed) startFigure();
        if (type == PT_BEZIERTO && i + 2 < p.size()) {
            PointD c1 = point, c2{double(p[i + 1].X), double(p[i + 1].Y)}, end{double(p[i + 2].X), double(p[i + 2].Y)};
            AppendBezier(figures.back().points, position, c1, c2, end, Scale());
            position = end;
            i += 2;
        } else {
            figures.back().points.push_back(point);
            position = point;
        }
        if (record.counts[i] & PT_CLOSEFIGURE) figures.back().closed = true;
    }
    state_.position = position;
    for (Figure& figure : figures) figure.points = DeviceRing(figure.points);
    Shape(std::move(figures), false, true);
}

// Arcs, chords and pies: the arc runs counter-clockwise as the page shows
// it unless the file asks otherwise, on a page that may count y upwards.
void MetafilePlayer::ArcRecord(const MetaRecord& record) {
    const int32_t* v = record.v;
    bool counterClockwise = state_.arcDirection != AD_CLOCKWISE;
    if (full_.Determinant() < 0) counterClockwise = !counterClockwise;
    std::vector<PointD> arc = ArcPoints(v[0], v[1], v[2], v[3], PointD{double(v[4]), double(v[5])},
                                        PointD{double(v[6]), double(v[7])}, counterClockwise, Scale());
    if (arc.empty()) return;
    switch (record.op) {
        case MetaOp::ArcTo: AddToFigure(std::move(arc), false); break;
        case MetaOp::Arc: Shape({Figure{DeviceRing(arc), false}}, false, true); break;
        case MetaOp::Chord: Shape({Figure{DeviceRing(arc), true}}, true, true); break;
        default:
            arc.push_back(PointD{(double(v[0]) + v[2]) / 2, (double(v[1]) + v[3]) / 2});
            Shape({Figure{DeviceRing(arc), true}}, true, true);
            break;
    }
}

bool MetafilePlayer::ExecuteShape(const MetaRecord& record) {
    const int32_t* v = record.v;
    const double scale = Scale();
    auto points = [&](size_t from, size_t to) {
        std::vector<PointD> result;
        result.reserve(to - from);
        for (size_t i = from; i < to; ++i) result.push_back(Device(record.points[i]));
        return result;
    };
    auto parts = [&](bool closed) {
        std::vector<Figure> figures;
        size_t start = 0;
        for (int32_t count : record.counts) {
            size_t end = start + static_cast<size_t>(std::max(count, 0));
            if (end > record.points.size()) break;
            if (count >= 2) figures.push_back(Figure{points(start, end), closed});
            start = end;
        }
        return figures;
    };
    switch (record.op) {
        case MetaOp::MoveTo:
            state_.position = PointD{double(v[0]), double(v[1])};
            if (inPath_) path_.push_back(Figure{{Device(v[0], v[1])}, false});
            break;
        case MetaOp::LineTo: AddToFigure({PointD{double(v[0]), double(v[1])}}, false); break;
        case MetaOp::Rectangle:
            if (Upright()) {
                drawn_ = true;
                RealizePen();
                RECT box = ClampToReach(DeviceBox(v));
                ::Rectangle(dc_, box.left, box.top, box.right, box.bottom);
            } else {
                std::vector<PointD> corners{{double(v[0]), double(v[1])}, {double(v[2]), double(v[1])},
                                            {double(v[2]), double(v[3])}, {double(v[0]), double(v[3])}};
                Shape({Figure{DeviceRing(corners), true}}, true, true);
            }
            break;
        case MetaOp::RoundRect:
            if (Upright()) {
                drawn_ = true;
                RealizePen();
                RECT box = DeviceBox(v);
                RoundRect(dc_, box.left, box.top, box.right, box.bottom, Clamp(std::abs(v[4] * full_.m11)),
                          Clamp(std::abs(v[5] * full_.m22)));
            } else {
                Shape({Figure{DeviceRing(RoundRectPoints(v[0], v[1], v[2], v[3], v[4], v[5], scale)), true}}, true,
                      true);
            }
            break;
        case MetaOp::Ellipse:
            if (Upright()) {
                drawn_ = true;
                RealizePen();
                RECT box = DeviceBox(v);
                ::Ellipse(dc_, box.left, box.top, box.right, box.bottom);
            } else {
                Shape({Figure{DeviceRing(EllipsePoints(v[0], v[1], v[2], v[3], scale)), true}}, true, true);
            }
            break;
        case MetaOp::Arc:
        case MetaOp::ArcTo:
        case MetaOp::Chord:
        case MetaOp::Pie: ArcRecord(record); break;
        case MetaOp::AngleArc: {
            std::vector<PointD> arc =
                AngleArcPoints(PointD{double(v[0]), double(v[1])}, v[2], record.f[0], record.f[1], scale);
            if (full_.Determinant() < 0)  // the angles count counter-clockwise as the page shows them
                arc = AngleArcPoints(PointD{double(v[0]), double(v[1])}, v[2], -record.f[0], -record.f[1], scale);
            AddToFigure(std::move(arc), false);
            break;
        }
        case MetaOp::Polygon: Shape({Figure{points(0, record.points.size()), true}}, true, true); break;
        case MetaOp::Polyline: Shape({Figure{points(0, record.points.size()), false}}, false, true); break;
        case MetaOp::PolylineTo: {
            std::vector<PointD> logical;
            for (const TPoint& p : record.points) logical.push_back(PointD{double(p.X), double(p.Y)});
            AddToFigure(std::move(logical), false);
            break;
        }
        case MetaOp::PolyBezier:
        case MetaOp::PolyBezierTo: CurveFigure(record); break;
        case MetaOp::PolyPolygon: Shape(parts(true), true, true); break;
        case MetaOp::PolyPolyline: Shape(parts(false), false, true); break;
        case MetaOp::PolyDraw: PolyDraw(record); break;
        case MetaOp::SetPixel: {
            drawn_ = true;
            POINT p = Round(Device(v[0], v[1]));
            SetPixel(dc_, p.x, p.y, Colour(v[2]));
            break;
        }
        case MetaOp::Text: Text(record); break;
        case MetaOp::StretchDIB:
        case MetaOp::KeyedBitmap:
        case MetaOp::ParallelogramBitmap: DrawBitmap(record); break;
        case MetaOp::AlphaBlend: DrawAlphaBitmap(record); break;
        case MetaOp::PatBlt: {
            drawn_ = true;
            RECT box = ClampToReach(DeviceBox(v[0], v[1], double(v[0]) + v[2], double(v[1]) + v[3]));
            clip_.Masked(box, [&] {
                PatBlt(dc_, box.left, box.top, box.right - box.left, box.bottom - box.top, static_cast<DWORD>(v[8]));
            });
            break;
        }
        case MetaOp::GradientFill: Gradient(record); break;
        default: return false;
    }
    return true;
}

bool MetafilePlayer::ExecutePath(const MetaRecord& record) {
    switch (record.op) {
        case MetaOp::BeginPath:
            path_.clear();
            inPath_ = true;
            widened_ = false;
            break;
        case MetaOp::EndPath: inPath_ = false; break;
        case MetaOp::AbortPath:
            path_.clear();
            inPath_ = false;
            break;
        case MetaOp::CloseFigure:
            if (!path_.empty()) path_.back().closed = true;
            break;
        case MetaOp::FillPath:
        case MetaOp::StrokePath:
        case MetaOp::StrokeAndFillPath: {
            if (inPath_) break;
            drawn_ = true;
            bool fill = record.op != MetaOp::StrokePath, stroke = record.op != MetaOp::FillPath;
            if (widened_ && fill) {
                // The widened outline filled: the pen's stroke in the brush's colour.
                LogicalPen pen = state_.pen;
                state_.pen.color = state_.brushColor;
                if ((state_.pen.style & PS_STYLE_MASK) == PS_NULL) state_.pen.style = PS_SOLID;
                StrokeFigures(path_);
                state_.pen = pen;
            } else {
                if (fill) FillFigures(path_);
                if (stroke) StrokeFigures(path_);
            }
            path_.clear();
            widened_ = false;
            break;
        }
        case MetaOp::WidenPath:
            if (!inPath_) widened_ = true;
            break;
        case MetaOp::SelectClipPath: {
            if (inPath_) break;
            std::vector<std::vector<POINT>> polygons;
            for (const Figure& figure : path_) polygons.push_back(Round(figure.points));
            clip_.Combine(polygons, context_->state.polyFillMode, record.v[0]);
            path_.clear();
            break;
        }
        default: return false;
    }
    return true;
}

void MetafilePlayer::Text(const MetaRecord& record) {
    drawn_ = true;
    const int32_t* v = record.v;
    const LogicalFont& font = state_.font;
    MetafileTextRun run;
    run.text = record.text;
    PointD reference = (state_.textAlign & TA_UPDATECP) ? state_.position : PointD{double(v[0]), double(v[1])};
    PointD device = Device(reference.x, reference.y);
    run.x = std::clamp(device.x, -CoordinateLimit, CoordinateLimit);
    run.y = std::clamp(device.y, -CoordinateLimit, CoordinateLimit);
    // Heights scale with the page's vertical axis, advances with its
    // horizontal one; the baseline turns with the world.
    const double across = std::hypot(full_.m21, full_.m22), along = std::hypot(full_.m11, full_.m12);
    double height = font.height < 0 ? -double(font.height) : font.height > 0 ? font.height * 0.8 : 12;
    const int limit = 2 * std::max(visible_.right - visible_.left, visible_.bottom - visible_.top);
    run.pixelHeight = std::clamp(Clamp(height * across), 1, std::max(1, limit));
    run.weight = font.weight;
    run.charWidth = std::min(std::abs(font.width) * along, double(limit));
    run.extra = std::clamp(state_.charExtra * along, -double(limit), double(limit));
    run.italic = font.italic;
    run.underline = font.underline;
    run.strikeOut = font.strikeOut;
    run.angle = font.escapement / 10.0 * std::numbers::pi / 180 + std::atan2(-full_.m12, full_.m11);
    if (full_.Determinant() < 0 && full_.m11 < 0) run.angle = font.escapement / 10.0 * std::numbers::pi / 180;
    run.align = state_.textAlign;
    if (!record.counts.empty()) {
        run.advances.reserve(record.counts.size());
        for (int32_t step : record.counts) run.advances.push_back(step * along);
    }
    auto box = [&](bool wanted) -> std::optional<RECT> {
        if (!wanted || v[3] == v[5] || v[4] == v[6]) return std::nullopt;
        return ClampToReach(DeviceBox(v[3], v[4], v[5], v[6]));
    };
    run.opaque = box(v[2] & ETO_OPAQUE);
    run.clip = box(v[2] & ETO_CLIPPED);
    double advance = DrawMetafileText(dc_, run);
    if (state_.textAlign & TA_UPDATECP) state_.position.x += along != 0 ? advance / along : 0;
}

}  // namespace metafile_player
