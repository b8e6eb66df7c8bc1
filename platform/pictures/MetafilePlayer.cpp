// Plays metafile records onto a device context. Coordinates are mapped here
// rather than by the device context: logical units go through the
// metafile's own window and viewport to the picture's space, which is then
// scaled into the target rectangle, and the drawing calls get device pixels.

#include <algorithm>
#include <cmath>
#include <map>

#include "MetafileRecords.h"
#include "MetafileText.h"
#include "PackedDib.h"

namespace {

enum : int { MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5, MM_TWIPS = 6, MM_ISOTROPIC = 7 };

// Keeps mapped coordinates far from the limits of int arithmetic.
constexpr double CoordinateLimit = 1 << 24;
// Wide pens cost the drawing calls their width squared for every pixel, so
// a file cannot ask for more than this.
constexpr int MaxPenWidth = 64;

struct Mapping {
    int mode = MM_TEXT;
    double windowX = 0, windowY = 0, windowWidth = 1, windowHeight = 1;
    double viewportX = 0, viewportY = 0, viewportWidth = 1, viewportHeight = 1;
};

// The linear map of one axis: device = scale * logical + offset.
struct Axis {
    double scale = 1, offset = 0;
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
    void UpdateTransform();
    int MapX(double x) const { return Clamp(x_.scale * x + x_.offset); }
    int MapY(double y) const { return Clamp(y_.scale * y + y_.offset); }
    POINT Map(const TPoint& point) const { return POINT{MapX(point.X), MapY(point.Y)}; }
    static int Clamp(double value) {
        return static_cast<int>(std::floor(std::clamp(value, -CoordinateLimit, CoordinateLimit) + 0.5));
    }
    // A length along both axes, as pen widths and font heights scale.
    double LengthScale() const { return (std::abs(x_.scale) + std::abs(y_.scale)) / 2; }
    RECT MapBox(const int32_t* v, bool normalise) const;
    void Own(int32_t slot, HGDIOBJ object);
    void Select(int32_t slot);
    void Restore(int32_t level);
    void DrawPolyPolygon(const MetaRecord& record);
    void DrawBitmap(const MetaRecord& record);
    // Lines are cut to the reach of the widest pen around the visible part,
    // so that no call walks far outside it; points already inside are drawn
    // as the file gives them.
    bool Inside(const POINT& point) const;
    void DrawSegment(POINT from, POINT to);
    void DrawPath(const std::vector<POINT>& points, bool closed);
    void DrawPolygon(const std::vector<POINT>& points);
    RECT ClampToReach(RECT box) const;

    const MetafileRecords& records_;
    HDC dc_;
    RECT reach_;
    POINT position_{};
    Mapping mapping_;
    Axis x_, y_;
    // Applied after the metafile's own mapping: picture space into the rectangle.
    Axis outerX_, outerY_;
    int outerSave_ = 0;
    std::vector<std::pair<int, Mapping>> saved_;
    std::map<int32_t, HGDIOBJ> table_;
    // Every object made during playback, freed only once the device context
    // no longer holds any of them.
    std::vector<HGDIOBJ> owned_;
    HGDIOBJ originalPen_, originalBrush_, originalFont_;
};

MetafilePlayer::MetafilePlayer(const MetafileRecords& records, HDC dc, const TRect& rect, const TRect& visible)
    : records_(records),
      dc_(dc),
      reach_{visible.Left - 2 * MaxPenWidth, visible.Top - 2 * MaxPenWidth, visible.Right + 2 * MaxPenWidth,
             visible.Bottom + 2 * MaxPenWidth} {
    originalPen_ = GetCurrentObject(dc, OBJ_PEN);
    originalBrush_ = GetCurrentObject(dc, OBJ_BRUSH);
    originalFont_ = GetCurrentObject(dc, OBJ_FONT);
    outerSave_ = SaveDC(dc);
    IntersectClipRect(dc, std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom),
                      std::max(rect.Left, rect.Right), std::max(rect.Top, rect.Bottom));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    SetPolyFillMode(dc, ALTERNATE);

    double frameWidth = records.frameWidth != 0 ? records.frameWidth : 1;
    double frameHeight = records.frameHeight != 0 ? records.frameHeight : 1;
    if (records.enhanced) {
        outerX_.scale = rect.Width() / frameWidth;
        outerX_.offset = rect.Left - records.frameLeft * outerX_.scale;
        outerY_.scale = rect.Height() / frameHeight;
        outerY_.offset = rect.Top - records.frameTop * outerY_.scale;
    } else {
        // A Windows metafile is played with its window on the rectangle.
        mapping_.mode = MM_ANISOTROPIC;
        mapping_.windowX = records.frameLeft;
        mapping_.windowY = records.frameTop;
        mapping_.windowWidth = frameWidth;
        mapping_.windowHeight = frameHeight;
        mapping_.viewportX = rect.Left;
        mapping_.viewportY = rect.Top;
        mapping_.viewportWidth = rect.Width();
        mapping_.viewportHeight = rect.Height();
    }
    UpdateTransform();
}

MetafilePlayer::~MetafilePlayer() {
    RestoreDC(dc_, outerSave_);
    for (HGDIOBJ original : {originalPen_, originalBrush_, originalFont_})
        if (original != nullptr) SelectObject(dc_, original);
    for (HGDIOBJ object : owned_) DeleteObject(object);
}

void MetafilePlayer::UpdateTransform() {
    const Mapping& m = mapping_;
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
    x_.scale = outerX_.scale * scaleX;
    x_.offset = outerX_.scale * (m.viewportX - m.windowX * scaleX) + outerX_.offset;
    y_.scale = outerY_.scale * scaleY;
    y_.offset = outerY_.scale * (m.viewportY - m.windowY * scaleY) + outerY_.offset;
}

RECT MetafilePlayer::MapBox(const int32_t* v, bool normalise) const {
    RECT box{MapX(v[0]), MapY(v[1]), MapX(v[2]), MapY(v[3])};
    if (normalise) {
        if (box.left > box.right) std::swap(box.left, box.right);
        if (box.top > box.bottom) std::swap(box.top, box.bottom);
    }
    return box;
}

void MetafilePlayer::Own(int32_t slot, HGDIOBJ object) {
    if (object != nullptr) owned_.push_back(object);
    table_[slot] = object;
}

void MetafilePlayer::Select(int32_t slot) {
    auto found = table_.find(slot);
    if (found == table_.end()) return;
    SelectObject(dc_, found->second != nullptr ? found->second : GetStockObject(NULL_BRUSH));
}

void MetafilePlayer::Restore(int32_t level) {
    int64_t target = level < 0 ? int64_t(saved_.size()) + level : int64_t(level) - 1;
    if (target < 0 || target >= int64_t(saved_.size())) return;
    RestoreDC(dc_, saved_[target].first);
    mapping_ = saved_[target].second;
    saved_.resize(static_cast<size_t>(target));
    UpdateTransform();
}

bool MetafilePlayer::Inside(const POINT& p) const {
    return p.x >= reach_.left && p.x <= reach_.right && p.y >= reach_.top && p.y <= reach_.bottom;
}

// Liang and Barsky's clipping of the segment to the reach.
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

void MetafilePlayer::DrawPath(const std::vector<POINT>& points, bool closed) {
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

// The fill only visits the visible rows, so only the outline needs cutting.
void MetafilePlayer::DrawPolygon(const std::vector<POINT>& points) {
    if (points.size() < 3) return;
    if (std::all_of(points.begin(), points.end(), [this](const POINT& p) { return Inside(p); })) {
        ::Polygon(dc_, points.data(), static_cast<int>(points.size()));
        return;
    }
    HGDIOBJ pen = SelectObject(dc_, GetStockObject(NULL_PEN));
    ::Polygon(dc_, points.data(), static_cast<int>(points.size()));
    SelectObject(dc_, pen);
    DrawPath(points, true);
}

// Edges of a box outside the reach are out of sight, whatever their place.
RECT MetafilePlayer::ClampToReach(RECT box) const {
    box.left = std::clamp(box.left, reach_.left, reach_.right);
    box.right = std::clamp(box.right, reach_.left, reach_.right);
    box.top = std::clamp(box.top, reach_.top, reach_.bottom);
    box.bottom = std::clamp(box.bottom, reach_.top, reach_.bottom);
    return box;
}

// Polygons with holes fill as one outline that returns to its first point
// after each part, so the joins cancel out; the parts' edges are then drawn
// one by one with the pen.
void MetafilePlayer::DrawPolyPolygon(const MetaRecord& record) {
    std::vector<POINT> outline, part;
    size_t start = 0;
    for (int32_t count : record.counts) {
        size_t end = start + static_cast<size_t>(count);
        if (count >= 2 && end <= record.points.size()) {
            for (size_t i = start; i < end; ++i) outline.push_back(Map(record.points[i]));
            outline.push_back(Map(record.points[start]));
            if (start != 0) outline.push_back(Map(record.points[0]));
        }
        start = end;
    }
    if (outline.size() < 3) return;
    HGDIOBJ pen = SelectObject(dc_, GetStockObject(NULL_PEN));
    ::Polygon(dc_, outline.data(), static_cast<int>(outline.size()));
    SelectObject(dc_, pen);
    start = 0;
    for (int32_t count : record.counts) {
        size_t end = start + static_cast<size_t>(count);
        if (count >= 2 && end <= record.points.size()) {
            part.clear();
            for (size_t i = start; i < end; ++i) part.push_back(Map(record.points[i]));
            DrawPath(part, true);
        }
        start = end;
    }
}

void MetafilePlayer::DrawBitmap(const MetaRecord& record) {
    PackedDib dib;
    if (!ParsePackedDib(record.dib, dib)) return;
    const int32_t* v = record.v;
    // A source outside the bitmap has nothing to copy.
    if (v[4] < 0 || v[5] < 0 || v[6] <= 0 || v[7] <= 0 || v[4] > dib.width - v[6] || v[5] > dib.height - v[7])
        return;
    int left = MapX(v[0]), top = MapY(v[1]);
    int right = MapX(double(v[0]) + v[2]), bottom = MapY(double(v[1]) + v[3]);
    StretchDIBits(dc_, left, top, right - left, bottom - top, v[4], v[5], v[6], v[7], dib.bits, dib.info.get(),
                  DIB_RGB_COLORS, static_cast<DWORD>(v[8]));
}

void MetafilePlayer::Execute(const MetaRecord& record) {
    const int32_t* v = record.v;
    auto color = [](int32_t value) { return static_cast<COLORREF>(value) & 0x00FFFFFFu; };
    switch (record.op) {
        case MetaOp::SetMapMode:
            if (records_.enhanced) mapping_.mode = v[0];
            UpdateTransform();
            break;
        case MetaOp::SetWindowOrg: mapping_.windowX = v[0]; mapping_.windowY = v[1]; UpdateTransform(); break;
        case MetaOp::SetWindowExt: mapping_.windowWidth = v[0]; mapping_.windowHeight = v[1]; UpdateTransform(); break;
        // A Windows metafile's viewport belongs to whoever plays it.
        case MetaOp::SetViewportOrg:
            if (records_.enhanced) mapping_.viewportX = v[0], mapping_.viewportY = v[1];
            UpdateTransform();
            break;
        case MetaOp::SetViewportExt:
            if (records_.enhanced) mapping_.viewportWidth = v[0], mapping_.viewportHeight = v[1];
            UpdateTransform();
            break;
        case MetaOp::SetBkColor: SetBkColor(dc_, color(v[0])); break;
        case MetaOp::SetBkMode: SetBkMode(dc_, v[0]); break;
        case MetaOp::SetTextColor: SetTextColor(dc_, color(v[0])); break;
        case MetaOp::SetTextAlign: break;
        case MetaOp::SetPolyFillMode: SetPolyFillMode(dc_, v[0]); break;
        case MetaOp::MoveTo: position_ = POINT{MapX(v[0]), MapY(v[1])}; break;
        case MetaOp::LineTo: {
            POINT to{MapX(v[0]), MapY(v[1])};
            DrawSegment(position_, to);
            position_ = to;
            break;
        }
        case MetaOp::Rectangle: {
            RECT box = ClampToReach(MapBox(v, true));
            ::Rectangle(dc_, box.left, box.top, box.right, box.bottom);
            break;
        }
        case MetaOp::RoundRect: {
            RECT box = MapBox(v, true);
            RoundRect(dc_, box.left, box.top, box.right, box.bottom, Clamp(std::abs(v[4] * x_.scale)),
                      Clamp(std::abs(v[5] * y_.scale)));
            break;
        }
        case MetaOp::Ellipse: {
            RECT box = MapBox(v, true);
            ::Ellipse(dc_, box.left, box.top, box.right, box.bottom);
            break;
        }
        case MetaOp::Polygon:
        case MetaOp::Polyline: {
            std::vector<POINT> points;
            points.reserve(record.points.size());
            for (const TPoint& point : record.points) points.push_back(Map(point));
            if (record.op == MetaOp::Polygon) DrawPolygon(points);
            else DrawPath(points, false);
            break;
        }
        case MetaOp::PolyPolygon: DrawPolyPolygon(record); break;
        case MetaOp::SetPixel: SetPixel(dc_, MapX(v[0]), MapY(v[1]), color(v[2])); break;
        case MetaOp::Text: PlayMetafileText(dc_, MapX(v[0]), MapY(v[1]), record.text); break;
        case MetaOp::IntersectClip: {
            RECT box = ClampToReach(MapBox(v, true));
            IntersectClipRect(dc_, box.left, box.top, box.right, box.bottom);
            break;
        }
        case MetaOp::SaveDC: saved_.emplace_back(SaveDC(dc_), mapping_); break;
        case MetaOp::RestoreDC: Restore(v[0]); break;
        case MetaOp::CreatePen: {
            // Width 0 is the one-pixel pen whatever the scale.
            int width = v[2] == 0 ? 0 : std::clamp(Clamp(std::abs(double(v[2])) * LengthScale()), 1, MaxPenWidth);
            Own(v[0], CreatePen(v[1] & 0x0F, width, color(v[3])));
            break;
        }
        case MetaOp::CreateBrush: {
            LOGBRUSH brush{static_cast<UINT>(v[1]), color(v[2]), static_cast<uintptr_t>(v[3])};
            // Pattern brushes need their bitmap; this player fills with the colour.
            if (brush.lbStyle != BS_NULL && brush.lbStyle != BS_HATCHED) brush.lbStyle = BS_SOLID;
            Own(v[0], CreateBrushIndirect(&brush));
            break;
        }
        case MetaOp::CreateFont: {
            // Glyphs are rendered whole before clipping: none taller than
            // twice what can be seen.
            int limit = 2 * std::max(reach_.right - reach_.left, reach_.bottom - reach_.top);
            int height = std::clamp(Clamp(v[1] * std::abs(y_.scale)), -limit, limit);
            Own(v[0], CreateMetafileFont(height, v[2], v[3], v[4], v[5], record.text));
            break;
        }
        // Such objects are mostly pattern brushes: shapes filled with one are
        // left unfilled rather than painted in a colour the file never gave.
        case MetaOp::CreateOther: Own(v[0], nullptr); break;
        case MetaOp::SelectObject: Select(v[0]); break;
        case MetaOp::SelectStock: {
            HGDIOBJ stock = v[0] <= NULL_PEN ? GetStockObject(v[0]) : nullptr;
            if (stock != nullptr) SelectObject(dc_, stock);
            break;
        }
        case MetaOp::DeleteObject: table_.erase(v[0]); break;
        case MetaOp::StretchDIB: DrawBitmap(record); break;
        case MetaOp::PatBlt: {
            int left = MapX(v[0]), top = MapY(v[1]);
            PatBlt(dc_, left, top, MapX(double(v[0]) + v[2]) - left, MapY(double(v[1]) + v[3]) - top,
                   static_cast<DWORD>(v[8]));
            break;
        }
    }
}

void MetafilePlayer::Play() {
    for (const MetaRecord& record : records_.records) Execute(record);
}

}  // namespace

void PlayMetafile(const MetafileRecords& records, TCanvas& canvas, const TRect& rect) {
    TRect box = Rect(std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom), std::max(rect.Left, rect.Right),
                     std::max(rect.Top, rect.Bottom));
    TRect visible;
    if (!IntersectRect(visible, box, canvas.ClipRect())) return;
    MetafilePlayer player(records, canvas.Handle(), rect, visible);
    player.Play();
}
