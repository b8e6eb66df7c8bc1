// Plays metafile records onto a device context. Coordinates are mapped here
// rather than by the device context: logical units go through the world
// transform and the metafile's own window and viewport to the picture's
// space, which is then fitted into the target rectangle, and the drawing
// calls get device pixels. Curves become straight edges first; shapes that
// stay upright are drawn by the drawing calls of their own kind.

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "MetafileClip.h"
#include "MetafileGeometry.h"
#include "MetafileRecords.h"
#include "MetafileText.h"
#include "PackedDib.h"
#include "gdi/ShapeDrawer.h"

namespace {

enum : int { MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5, MM_TWIPS = 6, MM_ISOTROPIC = 7 };
enum : int { MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3, MWT_SET = 4 };
enum : int { AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2 };
enum : int { PT_CLOSEFIGURE = 1, PT_LINETO = 2, PT_BEZIERTO = 4, PT_MOVETO = 6 };
enum : int { PS_STYLE_MASK = 0x0F, PS_USERSTYLE = 7, PS_ALTERNATE = 8 };
enum : int { PS_ENDCAP_MASK = 0x0F00, PS_ENDCAP_SQUARE = 0x0100, PS_ENDCAP_FLAT = 0x0200 };
enum : int { PS_JOIN_MASK = 0xF000, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000 };
enum : int { GRADIENT_FILL_RECT_H = 0, GRADIENT_FILL_RECT_V = 1, GRADIENT_FILL_TRIANGLE = 2 };
enum : int { AC_SRC_ALPHA = 1 };

// Keeps mapped coordinates far from the limits of int arithmetic.
constexpr double CoordinateLimit = 1 << 24;
// Wide pens cost their width for every pixel of their length.
constexpr int MaxPenWidth = 1024;

int Clamp(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::floor(std::clamp(value, -CoordinateLimit, CoordinateLimit) + 0.5));
}

COLORREF Color(int32_t value) { return static_cast<COLORREF>(value) & 0x00FFFFFFu; }

struct Mapping {
    int mode = MM_TEXT;
    double windowX = 0, windowY = 0, windowWidth = 1, windowHeight = 1;
    double viewportX = 0, viewportY = 0, viewportWidth = 1, viewportHeight = 1;
};

struct LogicalPen {
    int style = PS_SOLID;
    double width = 0;  // logical units; 0 draws one pixel wide
    COLORREF color = 0;
    std::vector<double> dashes;  // of a user style, logical units
};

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

struct LogicalFont {
    int height = 0, width = 0, escapement = 0, weight = FW_NORMAL;
    bool italic = false, underline = false, strikeOut = false;
};

// A pattern brush's cells, tiled from the device's origin; a monochrome
// one's dark cells take the text colour and its light ones the background's.
struct BrushCells {
    int width = 0, height = 0;
    std::vector<COLORREF> colors;
    bool monochrome = false;
};

struct PlayerObject {
    enum class Kind { pen, brush, font, region, other };
    Kind kind = Kind::other;
    LogicalPen pen;
    HGDIOBJ brush = nullptr;
    COLORREF brushColor = 0;
    std::shared_ptr<const BrushCells> cells;
    LogicalFont font;
    std::vector<TPoint> rects;
};

// What SaveDC keeps beside the device context's own state.
struct PlayState {
    Mapping mapping;
    Affine world;
    LogicalPen pen;
    LogicalFont font;
    COLORREF brushColor = RGB(255, 255, 255);
    std::shared_ptr<const BrushCells> cells;  // of the selected pattern brush
    int textAlign = 0;
    int charExtra = 0;
    int arcDirection = AD_COUNTERCLOCKWISE;
    PointD position{0, 0};
};

class MetafilePlayer {
public:
    // `visible` is the part of the canvas that the picture can reach.
    MetafilePlayer(const MetafileRecords& records, HDC dc, const TRect& rect, const TRect& visible);
    ~MetafilePlayer();
    MetafilePlayer(const MetafilePlayer&) = delete;
    MetafilePlayer& operator=(const MetafilePlayer&) = delete;

    void Play();

private:
    void Execute(const MetaRecord& record);
    bool ExecuteMapping(const MetaRecord& record);
    bool ExecuteState(const MetaRecord& record);
    bool ExecuteShape(const MetaRecord& record);
    bool ExecutePath(const MetaRecord& record);
    bool ExecuteClip(const MetaRecord& record);
    bool ExecuteObject(const MetaRecord& record);

    // Coordinates
    void UpdateTransform();
    void SetWindow(double x, double y, double width, double height);
    PointD Device(double x, double y) const { return PointD{full_.X(x, y), full_.Y(x, y)}; }
    PointD Device(const TPoint& p) const { return Device(p.X, p.Y); }
    static POINT Round(const PointD& p) { return POINT{Clamp(p.x), Clamp(p.y)}; }
    std::vector<POINT> Round(const std::vector<PointD>& points) const;
    RECT DeviceBox(double left, double top, double right, double bottom) const;
    RECT DeviceBox(const int32_t* v) const { return DeviceBox(v[0], v[1], v[2], v[3]); }
    std::vector<PointD> DeviceRing(const std::vector<PointD>& logical) const;
    double Scale() const { return full_.LengthScale(); }
    bool Upright() const { return full_.AxisAligned() && !inPath_ && !state_.cells; }

    // Drawing: figures of device points, filled and outlined, or added to
    // the path while one is being recorded.
    void Shape(std::vector<Figure> figures, bool fill, bool stroke);
    void FillFigures(const std::vector<Figure>& figures);
    void StrokeFigures(const std::vector<Figure>& figures);
    void RealizePen();
    void RealizeFont();
    bool Inside(const POINT& point) const;
    void DrawSegment(POINT from, POINT to);
    void DrawPolyline(const std::vector<POINT>& points, bool closed);
    RECT ClampToReach(RECT box) const;
    void AddToFigure(std::vector<PointD> points, bool startsAtPosition);
    void CurveFigure(const MetaRecord& record);
    void PolyDraw(const MetaRecord& record);
    void ArcRecord(const MetaRecord& record);
    void Text(const MetaRecord& record);
    void DrawBitmap(const MetaRecord& record);
    void DrawAlphaBitmap(const MetaRecord& record);
    void DrawSampledBitmap(const MetaRecord& record, const PackedDib& dib);
    void Gradient(const MetaRecord& record);
    void Region(const MetaRecord& record);
    std::vector<RECT> RegionRects(const MetaRecord& record) const;

    // Objects
    void Own(int32_t slot, PlayerObject object);
    void Select(int32_t slot);
    void SelectStock(int32_t stock);
    std::shared_ptr<const BrushCells> PatternCells(const MetaRecord& record);
    void FillWithCells(const std::vector<std::vector<POINT>>& polygons, const BrushCells& cells, int fillMode);
    void Restore(int32_t level);

    const MetafileRecords& records_;
    HDC dc_;
    std::shared_ptr<DeviceContext> context_;
    RECT visible_, reach_;
    MetafileClip clip_;
    PlayState state_;
    // Applied after the metafile's own mapping: picture space into the rectangle.
    Affine outer_, page_, full_;
    // A Windows metafile's window, until it first draws, only says which
    // units its box counts in; after that its changes move the drawing.
    bool drawn_ = false;
    int outerSave_ = 0;
    std::vector<std::pair<int, PlayState>> saved_;
    std::map<int32_t, PlayerObject> table_;
    // Every object made during playback, freed only once the device context
    // no longer holds any of them.
    std::vector<HGDIOBJ> owned_;
    HGDIOBJ originalPen_, originalBrush_, originalFont_;
    // The pen last made for the drawing calls, and what it was made from.
    HPEN realizedPen_ = nullptr;
    int realizedStyle_ = -1, realizedWidth_ = -1;
    int penWidth_ = 1;  // of the pen last realized, in device pixels
    COLORREF realizedColor_ = 0;
    bool inPath_ = false;
    bool widened_ = false;
    std::vector<Figure> path_;
};

MetafilePlayer::MetafilePlayer(const MetafileRecords& records, HDC dc, const TRect& rect, const TRect& visible)
    : records_(records),
      dc_(dc),
      context_(gdi::FindDC(dc)),
      visible_{visible.Left, visible.Top, visible.Right, visible.Bottom},
      reach_{visible.Left - 2 * MaxPenWidth, visible.Top - 2 * MaxPenWidth, visible.Right + 2 * MaxPenWidth,
             visible.Bottom + 2 * MaxPenWidth},
      clip_(*context_, visible_) {
    originalPen_ = GetCurrentObject(dc, OBJ_PEN);
    originalBrush_ = GetCurrentObject(dc, OBJ_BRUSH);
    originalFont_ = GetCurrentObject(dc, OBJ_FONT);
    outerSave_ = SaveDC(dc);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    SetPolyFillMode(dc, ALTERNATE);
    context_->state.rop2 = gdi::R2_COPYPEN;

    // The picture's frame (the enhanced metafile's in its reference
    // device's pixels, the Windows metafile's box or window in its logical
    // units) lands on the rectangle, edge on edge.
    double frameWidth = records.frameWidth != 0 ? records.frameWidth : 1;
    double frameHeight = records.frameHeight != 0 ? records.frameHeight : 1;
    outer_.m11 = rect.Width() / frameWidth;
    outer_.dx = rect.Left - records.frameLeft * outer_.m11;
    outer_.m22 = rect.Height() / frameHeight;
    outer_.dy = rect.Top - records.frameTop * outer_.m22;
    if (!records.enhanced) state_.mapping.mode = MM_ANISOTROPIC;
    UpdateTransform();
}

MetafilePlayer::~MetafilePlayer() {
    RestoreDC(dc_, outerSave_);
    for (HGDIOBJ original : {originalPen_, originalBrush_, originalFont_})
        if (original != nullptr) SelectObject(dc_, original);
    for (HGDIOBJ object : owned_) DeleteObject(object);
}

void MetafilePlayer::UpdateTransform() {
    const Mapping& m = state_.mapping;
    double scaleX = 1, scaleY = 1;
    double millimetresPerUnit = 0;
    switch (m.mode) {
        case MM_LOMETRIC: millimetresPerUnit = 0.1; break;
        case MM_HIMETRIC: millimetresPerUnit = 0.01; break;
        case MM_LOENGLISH: millimetresPerUnit = 0.254; break;
        case MM_HIENGLISH: millimetresPerUnit = 0.0254; break;
        case MM_TWIPS: millimetresPerUnit = 25.4 / 1440; break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
            scaleX = m.windowWidth != 0 ? m.viewportWidth / m.windowWidth : 1;
            scaleY = m.windowHeight != 0 ? m.viewportHeight / m.windowHeight : 1;
            if (m.mode == MM_ISOTROPIC) {
                double common = std::min(std::abs(scaleX), std::abs(scaleY));
                scaleX = std::copysign(common, scaleX);
                scaleY = std::copysign(common, scaleY);
            }
            break;
        default: break;
    }
    if (millimetresPerUnit != 0) {
        // The fixed modes count y upwards.
        scaleX = millimetresPerUnit * records_.pixelsPerMmX;
        scaleY = -millimetresPerUnit * records_.pixelsPerMmY;
    }
    page_ = Affine{scaleX, 0, 0, scaleY, m.viewportX - m.windowX * scaleX, m.viewportY - m.windowY * scaleY};
    full_ = state_.world.Then(page_).Then(outer_);
}

// Before a Windows metafile draws, its window and the viewport move
// together, so that its coordinates stay those of its box.
void MetafilePlayer::SetWindow(double x, double y, double width, double height) {
    Mapping& m = state_.mapping;
    m.windowX = x;
    m.windowY = y;
    if (width != 0) m.windowWidth = width;
    if (height != 0) m.windowHeight = height;
    if (!records_.enhanced && !drawn_) {
        m.viewportX = m.windowX;
        m.viewportY = m.windowY;
        m.viewportWidth = m.windowWidth;
        m.viewportHeight = m.windowHeight;
    }
    UpdateTransform();
}

std::vector<POINT> MetafilePlayer::Round(const std::vector<PointD>& points) const {
    std::vector<POINT> result;
    result.reserve(points.size());
    for (const PointD& p : points) result.push_back(Round(p));
    return result;
}

RECT MetafilePlayer::DeviceBox(double left, double top, double right, double bottom) const {
    PointD a = Device(left, top), b = Device(right, bottom);
    RECT box{Clamp(a.x), Clamp(a.y), Clamp(b.x), Clamp(b.y)};
    if (box.left > box.right) std::swap(box.left, box.right);
    if (box.top > box.bottom) std::swap(box.top, box.bottom);
    return box;
}

std::vector<PointD> MetafilePlayer::DeviceRing(const std::vector<PointD>& logical) const {
    std::vector<PointD> ring;
    ring.reserve(logical.size());
    for (const PointD& p : logical) ring.push_back(Device(p.x, p.y));
    return ring;
}

void MetafilePlayer::Own(int32_t slot, PlayerObject object) {
    if (object.brush != nullptr) owned_.push_back(object.brush);
    table_[slot] = std::move(object);
}

void MetafilePlayer::Select(int32_t slot) {
    auto found = table_.find(slot);
    if (found == table_.end()) return;
    const PlayerObject& object = found->second;
    switch (object.kind) {
        case PlayerObject::Kind::pen: state_.pen = object.pen; break;
        case PlayerObject::Kind::font: state_.font = object.font; break;
        case PlayerObject::Kind::brush:
            SelectObject(dc_, object.brush != nullptr ? object.brush : GetStockObject(NULL_BRUSH));
            state_.brushColor = object.brushColor;
            state_.cells = object.cells;
            break;
        // A region selected in a Windows metafile becomes the clip.
        case PlayerObject::Kind::region: break;
        // Such objects are mostly brushes without colours: shapes filled
        // with one are left unfilled rather than painted in a colour the
        // file never gave.
        case PlayerObject::Kind::other:
            SelectObject(dc_, GetStockObject(NULL_BRUSH));
            state_.cells.reset();
            break;
    }
}

void MetafilePlayer::SelectStock(int32_t stock) {
    static const COLORREF brushColors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                           RGB(64, 64, 64), RGB(0, 0, 0)};
    if (stock >= WHITE_BRUSH && stock <= NULL_BRUSH) {
        SelectObject(dc_, GetStockObject(stock));
        if (stock < NULL_BRUSH) state_.brushColor = brushColors[stock];
        state_.cells.reset();
    } else if (stock >= WHITE_PEN && stock <= NULL_PEN) {
        state_.pen = LogicalPen{stock == NULL_PEN ? PS_NULL : PS_SOLID, 0,
                                stock == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0), {}};
    } else if (stock >= 10 && stock <= 17) {
        state_.font = LogicalFont{};  // the stock fonts: the platform's one at its default size
    }
}

void MetafilePlayer::Restore(int32_t level) {
    int64_t target = level < 0 ? int64_t(saved_.size()) + level : int64_t(level) - 1;
    if (target < 0 || target >= int64_t(saved_.size())) return;
    RestoreDC(dc_, saved_[target].first);
    state_ = saved_[target].second;
    saved_.resize(static_cast<size_t>(target));
    realizedStyle_ = -1;
    UpdateTransform();
}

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
        GetCurrentObject(dc_, OBJ_PEN) == realizedPen_)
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
        std::vector<std::vector<POINT>> outline;
        for (const auto& piece : StrokeOutline(line, closed, penWidth_, lineCap, lineJoin)) outline.push_back(Round(piece));
        FillWithCells(outline, BrushCells{1, 1, {state_.pen.color}, false}, WINDING);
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

void MetafilePlayer::Execute(const MetaRecord& record) {
    ExecuteMapping(record) || ExecuteState(record) || ExecuteShape(record) || ExecutePath(record) ||
        ExecuteClip(record) || ExecuteObject(record);
}

bool MetafilePlayer::ExecuteMapping(const MetaRecord& record) {
    const int32_t* v = record.v;
    Mapping& m = state_.mapping;
    // A Windows metafile's viewport belongs to whoever plays it.
    const bool enhanced = records_.enhanced;
    switch (record.op) {
        case MetaOp::SetMapMode:
            if (!enhanced) break;
            // Leaving a fixed mode for a scalable one keeps the fixed scale
            // as the extents, as Windows does.
            if ((v[0] == MM_ISOTROPIC || v[0] == MM_ANISOTROPIC) && m.mode != MM_ISOTROPIC &&
                m.mode != MM_ANISOTROPIC) {
                m.windowWidth = m.windowHeight = 1;
                m.viewportWidth = page_.m11;
                m.viewportHeight = page_.m22;
            }
            m.mode = v[0];
            break;
        case MetaOp::SetWindowOrg: SetWindow(v[0], v[1], m.windowWidth, m.windowHeight); break;
        case MetaOp::SetWindowExt: SetWindow(m.windowX, m.windowY, v[0], v[1]); break;
        case MetaOp::OffsetWindowOrg: SetWindow(m.windowX + v[0], m.windowY + v[1], m.windowWidth, m.windowHeight); break;
        case MetaOp::ScaleWindowExt:
            if (v[1] != 0 && v[3] != 0)
                SetWindow(m.windowX, m.windowY, m.windowWidth * v[0] / v[1], m.windowHeight * v[2] / v[3]);
            break;
        case MetaOp::SetViewportOrg:
            if (enhanced) m.viewportX = v[0], m.viewportY = v[1];
            break;
        case MetaOp::SetViewportExt:
            if (enhanced && v[0] != 0 && v[1] != 0) m.viewportWidth = v[0], m.viewportHeight = v[1];
            break;
        case MetaOp::OffsetViewportOrg:
            if (enhanced) m.viewportX += v[0], m.viewportY += v[1];
            break;
        case MetaOp::ScaleViewportExt:
            if (enhanced && v[0] != 0 && v[1] != 0 && v[2] != 0 && v[3] != 0)
                m.viewportWidth = m.viewportWidth * v[0] / v[1], m.viewportHeight = m.viewportHeight * v[2] / v[3];
            break;
        case MetaOp::SetWorldTransform:
        case MetaOp::ModifyWorldTransform: {
            const float* f = record.f;
            Affine given{f[0], f[1], f[2], f[3], f[4], f[5]};
            if (!std::all_of(f, f + 6, [](float x) { return std::isfinite(x); })) break;
            int how = record.op == MetaOp::SetWorldTransform ? MWT_SET : v[0];
            if (how == MWT_IDENTITY) state_.world = Affine{};
            else if (how == MWT_LEFTMULTIPLY) state_.world = given.Then(state_.world);
            else if (how == MWT_RIGHTMULTIPLY) state_.world = state_.world.Then(given);
            else if (how == MWT_SET) state_.world = given;
            break;
        }
        default: return false;
    }
    UpdateTransform();
    return true;
}

bool MetafilePlayer::ExecuteState(const MetaRecord& record) {
    const int32_t* v = record.v;
    switch (record.op) {
        case MetaOp::SetBkColor: SetBkColor(dc_, Color(v[0])); break;
        case MetaOp::SetBkMode: SetBkMode(dc_, v[0]); break;
        case MetaOp::SetTextColor: SetTextColor(dc_, Color(v[0])); break;
        case MetaOp::SetTextAlign: state_.textAlign = v[0]; break;
        case MetaOp::SetTextCharExtra: state_.charExtra = v[0]; break;
        case MetaOp::SetPolyFillMode: SetPolyFillMode(dc_, v[0]); break;
        case MetaOp::SetRop2: context_->state.rop2 = v[0]; break;
        case MetaOp::SetArcDirection: state_.arcDirection = v[0]; break;
        case MetaOp::SaveDC: saved_.emplace_back(SaveDC(dc_), state_); break;
        case MetaOp::RestoreDC: Restore(v[0]); break;
        default: return false;
    }
    return true;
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
            SetPixel(dc_, p.x, p.y, Color(v[2]));
            break;
        }
        case MetaOp::Text: Text(record); break;
        case MetaOp::StretchDIB:
        case MetaOp::KeyedBitmap: DrawBitmap(record); break;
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

std::vector<RECT> MetafilePlayer::RegionRects(const MetaRecord& record) const {
    const std::vector<TPoint>* points = &record.points;
    // Rectangles of an enhanced metafile's regions are in its reference
    // device's pixels; those of a Windows metafile's region objects logical.
    bool logical = !records_.enhanced;
    if (points->empty() && record.v[1] >= 0) {
        auto found = table_.find(record.v[1]);
        if (found == table_.end() || found->second.kind != PlayerObject::Kind::region) return {};
        points = &found->second.rects;
    }
    std::vector<RECT> rects;
    rects.reserve(points->size() / 2);
    for (size_t i = 0; i + 1 < points->size(); i += 2) {
        const TPoint& a = (*points)[i];
        const TPoint& b = (*points)[i + 1];
        if (logical) {
            rects.push_back(ClampToReach(DeviceBox(a.X, a.Y, b.X, b.Y)));
        } else {
            PointD p{outer_.X(a.X, a.Y), outer_.Y(a.X, a.Y)}, q{outer_.X(b.X, b.Y), outer_.Y(b.X, b.Y)};
            RECT r{Clamp(std::min(p.x, q.x)), Clamp(std::min(p.y, q.y)), Clamp(std::max(p.x, q.x)),
                   Clamp(std::max(p.y, q.y))};
            rects.push_back(ClampToReach(r));
        }
    }
    return rects;
}

void MetafilePlayer::Region(const MetaRecord& record) {
    drawn_ = true;
    std::vector<RECT> rects = RegionRects(record);
    HBRUSH brush = static_cast<HBRUSH>(GetCurrentObject(dc_, OBJ_BRUSH));
    const BrushCells* cells = state_.cells.get();
    if (record.op == MetaOp::FillRegion || record.op == MetaOp::FrameRegion) {
        auto found = table_.find(record.v[0]);
        if (found == table_.end() || found->second.brush == nullptr) return;
        brush = static_cast<HBRUSH>(found->second.brush);
        cells = found->second.cells.get();
    }
    auto fill = [&](const RECT& r) {
        if (cells == nullptr) {
            FillRect(dc_, &r, brush);
            return;
        }
        std::vector<POINT> corners{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        FillWithCells({corners}, *cells, ALTERNATE);
    };
    const int frameX = std::max(1, Clamp(std::abs(record.v[2] * full_.m11)));
    const int frameY = std::max(1, Clamp(std::abs(record.v[3] * full_.m22)));
    for (const RECT& r : rects) {
        switch (record.op) {
            case MetaOp::InvertRegion:
                clip_.Masked(r, [&] { PatBlt(dc_, r.left, r.top, r.right - r.left, r.bottom - r.top, DSTINVERT); });
                break;
            case MetaOp::FrameRegion: {
                const RECT sides[4] = {{r.left, r.top, r.right, r.top + frameY},
                                       {r.left, r.bottom - frameY, r.right, r.bottom},
                                       {r.left, r.top, r.left + frameX, r.bottom},
                                       {r.right - frameX, r.top, r.right, r.bottom}};
                for (const RECT& side : sides) fill(side);
                break;
            }
            default: fill(r); break;
        }
    }
}

bool MetafilePlayer::ExecuteClip(const MetaRecord& record) {
    const int32_t* v = record.v;
    switch (record.op) {
        case MetaOp::IntersectClip:
        case MetaOp::ExcludeClip: {
            const bool exclude = record.op == MetaOp::ExcludeClip;
            if (full_.AxisAligned() && !exclude) {
                clip_.IntersectRect(ClampToReach(DeviceBox(v)));
                break;
            }
            std::vector<PointD> corners{{double(v[0]), double(v[1])}, {double(v[2]), double(v[1])},
                                        {double(v[2]), double(v[3])}, {double(v[0]), double(v[3])}};
            clip_.Combine({Round(DeviceRing(corners))}, ALTERNATE, exclude ? RGN_DIFF : RGN_AND);
            break;
        }
        case MetaOp::OffsetClip:
            clip_.Offset(Clamp(v[0] * full_.m11 + v[1] * full_.m21), Clamp(v[0] * full_.m12 + v[1] * full_.m22));
            break;
        case MetaOp::SelectClipRegion: {
            std::vector<RECT> rects = RegionRects(record);
            bool none = record.points.empty() && record.v[1] < 0;
            if (none || (records_.enhanced && rects.empty() && v[0] == RGN_COPY)) clip_.Reset();
            else clip_.CombineRects(rects, v[0]);
            break;
        }
        case MetaOp::FillRegion:
        case MetaOp::FrameRegion:
        case MetaOp::InvertRegion:
        case MetaOp::PaintRegion: Region(record); break;
        default: return false;
    }
    return true;
}

// The pattern's cells, read by drawing its bitmap into one of at most
// 64 x 64 pixels.
std::shared_ptr<const BrushCells> MetafilePlayer::PatternCells(const MetaRecord& record) {
    PackedDib dib;
    if (!ParsePackedDib(record.dib, dib)) return nullptr;
    auto cells = std::make_shared<BrushCells>();
    cells->width = std::min(dib.width, 64);
    cells->height = std::min(dib.height, 64);
    cells->monochrome = record.v[1] != 0;
    if (cells->width <= 0 || cells->height <= 0) return nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(cells->width, cells->height, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    StretchDIBits(memory, 0, 0, cells->width, cells->height, 0, 0, dib.width, dib.height, dib.bits, dib.info.get(),
                  DIB_RGB_COLORS, SRCCOPY);
    for (int y = 0; y < cells->height; ++y)
        for (int x = 0; x < cells->width; ++x) cells->colors.push_back(GetPixel(memory, x, y));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return cells;
}

// Fills the polygons' inside, as far as it can be seen, with the cells.
void MetafilePlayer::FillWithCells(const std::vector<std::vector<POINT>>& polygons, const BrushCells& cells,
                                   int fillMode) {
    gdi::ShapeDrawer drawer(*context_);
    if (!drawer.Ready()) return;
    RECT box{LONG(INT32_MAX), LONG(INT32_MAX), LONG(INT32_MIN), LONG(INT32_MIN)};
    for (const auto& polygon : polygons)
        for (const POINT& p : polygon)
            box = RECT{std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x + 1),
                       std::max(box.bottom, p.y + 1)};
    const RECT area = context_->DrawableArea();
    box = RECT{std::max(box.left, area.left), std::max(box.top, area.top), std::min(box.right, area.right),
               std::min(box.bottom, area.bottom)};
    if (box.left >= box.right || box.top >= box.bottom) return;
    std::vector<uint8_t> inside(size_t(box.right - box.left) * size_t(box.bottom - box.top), 0);
    FillPolygonMask(inside, box, polygons, fillMode);
    const COLORREF text = GetTextColor(dc_), back = GetBkColor(dc_);
    std::vector<uint32_t> values;
    for (COLORREF c : cells.colors) {
        if (cells.monochrome) c = GetRValue(c) + GetGValue(c) + GetBValue(c) >= 3 * 128 ? back : text;
        values.push_back(drawer.Encode(c));
    }
    const uint8_t* at = inside.data();
    for (int y = box.top; y < box.bottom; ++y) {
        const int row = ((y % cells.height) + cells.height) % cells.height;
        for (int x = box.left; x < box.right; ++x, ++at)
            if (*at) drawer.Plot(x, y, values[size_t(row) * cells.width + ((x % cells.width) + cells.width) % cells.width]);
    }
}

bool MetafilePlayer::ExecuteObject(const MetaRecord& record) {
    const int32_t* v = record.v;
    PlayerObject object;
    switch (record.op) {
        case MetaOp::CreatePen:
            object.kind = PlayerObject::Kind::pen;
            object.pen = LogicalPen{v[1], std::abs(double(v[2])), Color(v[3]), {}};
            for (int32_t length : record.counts) object.pen.dashes.push_back(std::abs(double(length)));
            Own(v[0], std::move(object));
            break;
        case MetaOp::CreateBrush: {
            LOGBRUSH brush{static_cast<UINT>(v[1]), Color(v[2]), static_cast<uintptr_t>(v[3])};
            // Pattern brushes need their bitmap; this player fills with the colour.
            if (brush.lbStyle != BS_NULL && brush.lbStyle != BS_HATCHED) brush.lbStyle = BS_SOLID;
            object.kind = PlayerObject::Kind::brush;
            object.brush = CreateBrushIndirect(&brush);
            object.brushColor = brush.lbColor;
            Own(v[0], std::move(object));
            break;
        }
        case MetaOp::CreatePatternBrush: {
            // The drawing calls fill nothing with it: the player tiles its cells.
            object.kind = PlayerObject::Kind::brush;
            LOGBRUSH none{BS_NULL, 0, 0};
            object.brush = CreateBrushIndirect(&none);
            object.cells = PatternCells(record);
            object.brushColor = GetBkColor(dc_);
            if (object.cells && !object.cells->monochrome) {
                double sum[3] = {};
                for (COLORREF c : object.cells->colors) sum[0] += GetRValue(c), sum[1] += GetGValue(c), sum[2] += GetBValue(c);
                const double count = double(object.cells->colors.size());
                object.brushColor = RGB(int(sum[0] / count), int(sum[1] / count), int(sum[2] / count));
            }
            Own(v[0], std::move(object));
            break;
        }
        case MetaOp::CreateFont:
            object.kind = PlayerObject::Kind::font;
            object.font = LogicalFont{v[1], v[7], v[6], v[2], v[3] != 0, v[4] != 0, v[5] != 0};
            Own(v[0], std::move(object));
            break;
        case MetaOp::CreateRegion:
            object.kind = PlayerObject::Kind::region;
            object.rects = record.points;
            Own(v[0], std::move(object));
            break;
        case MetaOp::CreateOther: Own(v[0], std::move(object)); break;
        case MetaOp::SelectObject: {
            auto found = table_.find(v[0]);
            // A region selected in a Windows metafile replaces the clip.
            if (found != table_.end() && found->second.kind == PlayerObject::Kind::region) {
                MetaRecord select;
                select.op = MetaOp::SelectClipRegion;
                select.v[0] = RGN_COPY;
                select.v[1] = v[0];
                ExecuteClip(select);
            } else {
                Select(v[0]);
            }
            break;
        }
        case MetaOp::SelectStock: SelectStock(v[0]); break;
        case MetaOp::DeleteObject: table_.erase(v[0]); break;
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

void MetafilePlayer::DrawBitmap(const MetaRecord& record) {
    drawn_ = true;
    PackedDib dib;
    if (!ParsePackedDib(record.dib, dib)) return;
    const int32_t* v = record.v;
    // A source outside the bitmap has nothing to copy.
    if (v[4] < 0 || v[5] < 0 || v[6] <= 0 || v[7] <= 0 || v[4] > dib.width - v[6] || v[5] > dib.height - v[7])
        return;
    if (!full_.AxisAligned() || !record.mask.empty() || record.op == MetaOp::KeyedBitmap) {
        DrawSampledBitmap(record, dib);
        return;
    }
    PointD a = Device(v[0], v[1]), b = Device(double(v[0]) + v[2], double(v[1]) + v[3]);
    int left = Clamp(a.x), top = Clamp(a.y), right = Clamp(b.x), bottom = Clamp(b.y);
    RECT box{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    clip_.Masked(box, [&] {
        StretchDIBits(dc_, left, top, right - left, bottom - top, v[4], v[5], v[6], v[7], dib.bits, dib.info.get(),
                      DIB_RGB_COLORS, static_cast<DWORD>(v[8]));
    });
}

// A bitmap drawn pixel by pixel: under a turned or sheared world, through a
// mask, or leaving one colour out. Each device pixel it covers takes the
// source pixel that the inverse map brings it back to; the source and mask
// are read from copies in 32-bit bitmaps of their own.
void MetafilePlayer::DrawSampledBitmap(const MetaRecord& record, const PackedDib& dib) {
    const int32_t* v = record.v;
    gdi::ShapeDrawer drawer(*context_);
    const double determinant = full_.Determinant();
    if (!drawer.Ready() || determinant == 0 || !std::isfinite(determinant) || v[2] == 0 || v[3] == 0) return;
    auto copy = [&](const PackedDib& bitmap, int x, int y, std::vector<HGDIOBJ>& made) -> std::shared_ptr<gdi::Surface> {
        HDC memory = CreateCompatibleDC(nullptr);
        HBITMAP pixels = CreateBitmap(v[6], v[7], 1, 32, nullptr);
        HGDIOBJ old = SelectObject(memory, pixels);
        StretchDIBits(memory, 0, 0, v[6], v[7], x, y, v[6], v[7], bitmap.bits, bitmap.info.get(), DIB_RGB_COLORS,
                      SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
        made.push_back(pixels);
        return gdi::SurfaceOf(pixels);
    };
    std::vector<HGDIOBJ> made;
    std::shared_ptr<gdi::Surface> source = copy(dib, v[4], v[5], made), mask;
    PackedDib maskDib;
    if (!record.mask.empty() && !record.points.empty() && ParsePackedDib(record.mask, maskDib))
        mask = copy(maskDib, record.points[0].X, record.points[0].Y, made);
    const COLORREF key = Color(v[8]);
    // The inverse of the full map: device to logical.
    const Affine& m = full_;
    const Affine inverse{m.m22 / determinant, -m.m12 / determinant, -m.m21 / determinant, m.m11 / determinant,
                         (m.m21 * m.dy - m.m22 * m.dx) / determinant, (m.m12 * m.dx - m.m11 * m.dy) / determinant};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (double x : {double(v[0]), double(v[0]) + v[2]})
        for (double y : {double(v[1]), double(v[1]) + v[3]}) {
            PointD p = Device(x, y);
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    const RECT area = context_->DrawableArea();
    const int x0 = std::max<int>(area.left, Clamp(minX)), x1 = std::min<int>(area.right, Clamp(maxX));
    const int y0 = std::max<int>(area.top, Clamp(minY)), y1 = std::min<int>(area.bottom, Clamp(maxY));
    for (int y = y0; source && y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double lx = inverse.X(x + 0.5, y + 0.5), ly = inverse.Y(x + 0.5, y + 0.5);
            const double u = (lx - v[0]) / v[2], w = (ly - v[1]) / v[3];
            if (!(u >= 0 && u < 1 && w >= 0 && w < 1)) continue;
            const int sx = std::min(v[6] - 1, int(u * v[6])), sy = std::min(v[7] - 1, int(w * v[7]));
            // The mask's 0 bits, drawn black, keep what is under them.
            if (mask && (gdi::ValueToColor(*mask, gdi::ReadPixel(mask->Row(sy), sx, mask->bits)) & 0xFFFFFF) == 0)
                continue;
            const COLORREF color = gdi::ValueToColor(*source, gdi::ReadPixel(source->Row(sy), sx, source->bits));
            if (record.op == MetaOp::KeyedBitmap && (color & 0xFFFFFF) == key) continue;
            drawer.Plot(x, y, drawer.Encode(color));
        }
    for (HGDIOBJ object : made) DeleteObject(object);
}

// Blends a bitmap over the picture: with the source's own alpha when its
// blend function says so (32-bit pixels, colours premultiplied), and with
// the function's constant alpha.
void MetafilePlayer::DrawAlphaBitmap(const MetaRecord& record) {
    drawn_ = true;
    PackedDib dib;
    if (!ParsePackedDib(record.dib, dib)) return;
    const int32_t* v = record.v;
    const int constant = (v[8] >> 16) & 0xFF;
    const bool perPixel = ((v[8] >> 24) & AC_SRC_ALPHA) != 0 && dib.info->bmiHeader.biBitCount == 32 &&
                          dib.info->bmiHeader.biCompression == BI_RGB;
    if (!perPixel && constant == 255) {
        MetaRecord copy = record;
        copy.v[8] = static_cast<int32_t>(SRCCOPY);
        DrawBitmap(copy);
        return;
    }
    if (!perPixel || v[4] < 0 || v[5] < 0 || v[6] <= 0 || v[7] <= 0 || v[4] > dib.width - v[6] ||
        v[5] > dib.height - v[7])
        return;
    gdi::ShapeDrawer drawer(*context_);
    gdi::Surface* target = context_->Target();
    if (!drawer.Ready() || target == nullptr) return;
    PointD a = Device(v[0], v[1]), b = Device(double(v[0]) + v[2], double(v[1]) + v[3]);
    const double left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const double width = std::abs(b.x - a.x), height = std::abs(b.y - a.y);
    RECT area = context_->DrawableArea();
    const int x0 = std::max<int>(area.left, Clamp(left)), x1 = std::min<int>(area.right, Clamp(left + width));
    const int y0 = std::max<int>(area.top, Clamp(top)), y1 = std::min<int>(area.bottom, Clamp(top + height));
    const bool bottomUp = dib.info->bmiHeader.biHeight > 0;
    const size_t stride = size_t(dib.width) * 4;
    for (int y = y0; y < y1; ++y) {
        int sy = v[5] + std::min(v[7] - 1, int((y + 0.5 - top) * v[7] / height));
        if (b.y < a.y) sy = v[5] + v[7] - 1 - (sy - v[5]);
        const uint8_t* row = dib.bits + stride * size_t(bottomUp ? dib.height - 1 - sy : sy);
        for (int x = x0; x < x1; ++x) {
            int sx = v[4] + std::min(v[6] - 1, int((x + 0.5 - left) * v[6] / width));
            if (b.x < a.x) sx = v[4] + v[6] - 1 - (sx - v[4]);
            const uint8_t* p = row + 4 * size_t(sx);
            const double alpha = p[3] * constant / (255.0 * 255.0);
            if (alpha <= 0) continue;
            COLORREF under = gdi::ValueToColor(*target, gdi::ReadPixel(target->Row(y), x, target->bits));
            auto mix = [&](int source, int destination) {
                return std::clamp(int(source * constant / 255.0 + destination * (1 - alpha) + 0.5), 0, 255);
            };
            drawer.Plot(x, y, drawer.Encode(RGB(mix(p[2], GetRValue(under)), mix(p[1], GetGValue(under)),
                                                mix(p[0], GetBValue(under)))));
        }
    }
}

// Rectangles shade from one corner's colour to the other's, across or
// down; triangles take their corners' average.
void MetafilePlayer::Gradient(const MetaRecord& record) {
    drawn_ = true;
    const size_t vertices = record.points.size();
    const int mode = record.v[0];
    const size_t perShape = mode == GRADIENT_FILL_TRIANGLE ? 3 : 2;
    auto colour = [&](size_t i) { return static_cast<COLORREF>(record.counts[i]); };
    HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(NULL_PEN));
    for (size_t at = vertices; at + perShape <= record.counts.size(); at += perShape) {
        const size_t i = size_t(record.counts[at]), j = size_t(record.counts[at + 1]);
        if (mode == GRADIENT_FILL_TRIANGLE) {
            const size_t k = size_t(record.counts[at + 2]);
            COLORREF a = colour(i), b = colour(j), c = colour(k);
            HBRUSH brush = CreateSolidBrush(RGB((GetRValue(a) + GetRValue(b) + GetRValue(c)) / 3,
                                                (GetGValue(a) + GetGValue(b) + GetGValue(c)) / 3,
                                                (GetBValue(a) + GetBValue(b) + GetBValue(c)) / 3));
            HGDIOBJ old = SelectObject(dc_, brush);
            std::vector<POINT> triangle{Round(Device(record.points[i])), Round(Device(record.points[j])),
                                        Round(Device(record.points[k]))};
            ::Polygon(dc_, triangle.data(), 3);
            SelectObject(dc_, old);
            DeleteObject(brush);
            continue;
        }
        RECT box = ClampToReach(DeviceBox(record.points[i].X, record.points[i].Y, record.points[j].X,
                                          record.points[j].Y));
        const bool across = mode == GRADIENT_FILL_RECT_H;
        const int steps = across ? box.right - box.left : box.bottom - box.top;
        // The corner given first sits at the left or top whatever the order.
        const bool reversed = across ? record.points[i].X > record.points[j].X : record.points[i].Y > record.points[j].Y;
        COLORREF from = colour(reversed ? j : i), to = colour(reversed ? i : j);
        for (int s = 0; s < steps; ++s) {
            const double t = steps > 1 ? double(s) / (steps - 1) : 0;
            auto mix = [&](int a, int b) { return int(a + (b - a) * t + 0.5); };
            HBRUSH brush = CreateSolidBrush(RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
                                                mix(GetBValue(from), GetBValue(to))));
            RECT strip = across ? RECT{box.left + s, box.top, box.left + s + 1, box.bottom}
                                : RECT{box.left, box.top + s, box.right, box.top + s + 1};
            FillRect(dc_, &strip, brush);
            DeleteObject(brush);
        }
    }
    SelectObject(dc_, oldPen);
}

void MetafilePlayer::Play() {
    for (const MetaRecord& record : records_.records) Execute(record);
}

}  // namespace

void PlayMetafile(const MetafileRecords& records, TCanvas& canvas, const TRect& rect) {
    // The picture is not cut to its rectangle, as Windows does not: only the
    // canvas's own clip bounds it.
    TRect visible = canvas.ClipRect();
    if (visible.Right <= visible.Left || visible.Bottom <= visible.Top) return;
    if (!gdi::FindDC(canvas.Handle())) return;
    MetafilePlayer player(records, canvas.Handle(), rect, visible);
    player.Play();
}
