// Plays metafile records onto a device context. Coordinates are mapped here
// rather than by the device context: logical units go through the world
// transform and the metafile's own window and viewport to the picture's
// space, which is then fitted into the target rectangle, and the drawing
// calls get device pixels. This file holds the coordinates, the state that
// SaveDC keeps and the objects; the drawing is in the other Metafile files.

#include <algorithm>
#include <cmath>

#include "MetafilePlayer.h"
#include "MetafileText.h"

namespace metafile_player {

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

// A palette index (high byte 1) takes the selected palette's entry; a
// palette-relative colour (high byte 2) is the colour it names.
COLORREF MetafilePlayer::Colour(int32_t value) const {
    const uint32_t bits = static_cast<uint32_t>(value);
    if ((bits >> 24) == 1 && state_.palette) {
        const size_t index = bits & 0xFFFF;
        if (index < state_.palette->size()) return static_cast<COLORREF>((*state_.palette)[index]);
    }
    return Color(value);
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
        case PlayerObject::Kind::palette: state_.palette = object.palette; break;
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
        case MetaOp::SetBkColor: SetBkColor(dc_, Colour(v[0])); break;
        case MetaOp::SetBkMode: SetBkMode(dc_, v[0]); break;
        case MetaOp::SetTextColor: SetTextColor(dc_, Colour(v[0])); break;
        case MetaOp::SetTextAlign: state_.textAlign = v[0]; break;
        case MetaOp::SetTextCharExtra: state_.charExtra = v[0]; break;
        case MetaOp::SetPolyFillMode: SetPolyFillMode(dc_, v[0]); break;
        case MetaOp::SetRop2: context_->state.rop2 = v[0]; break;
        case MetaOp::SetArcDirection: state_.arcDirection = v[0]; break;
        case MetaOp::SetStretchBltMode: state_.stretchMode = v[0]; break;
        case MetaOp::SetBrushOrg: state_.brushOrigin = TPoint{v[0], v[1]}; break;
        case MetaOp::SetMiterLimit: state_.miterLimit = std::clamp(double(v[0]), 1.0, 1000.0); break;
        case MetaOp::SaveDC: saved_.emplace_back(SaveDC(dc_), state_); break;
        case MetaOp::RestoreDC: Restore(v[0]); break;
        default: return false;
    }
    return true;
}

bool MetafilePlayer::ExecuteObject(const MetaRecord& record) {
    const int32_t* v = record.v;
    switch (record.op) {
        case MetaOp::CreatePen: {
            PlayerObject object;
            object.kind = PlayerObject::Kind::pen;
            object.pen = LogicalPen{v[1], std::abs(double(v[2])), Colour(v[3]), {}};
            for (int32_t length : record.counts) object.pen.dashes.push_back(std::abs(double(length)));
            Own(v[0], std::move(object));
            break;
        }
        case MetaOp::CreateBrush: {
            PlayerObject object;
            LOGBRUSH brush{static_cast<UINT>(v[1]), Colour(v[2]), static_cast<uintptr_t>(v[3])};
            // Pattern brushes need their bitmap; this player fills with the colour.
            if (brush.lbStyle != BS_NULL && brush.lbStyle != BS_HATCHED) brush.lbStyle = BS_SOLID;
            object.kind = PlayerObject::Kind::brush;
            object.brush = CreateBrushIndirect(&brush);
            object.brushColor = brush.lbColor;
            Own(v[0], std::move(object));
            break;
        }
        case MetaOp::CreatePatternBrush: {
            PlayerObject object;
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
        case MetaOp::CreateFont: {
            PlayerObject object;
            object.kind = PlayerObject::Kind::font;
            object.font = LogicalFont{v[1], v[7], v[6], v[2], v[3] != 0, v[4] != 0, v[5] != 0};
            Own(v[0], std::move(object));
            break;
        }
        case MetaOp::CreateRegion: {
            PlayerObject object;
            object.kind = PlayerObject::Kind::region;
            object.rects = record.points;
            Own(v[0], std::move(object));
            break;
        }
        case MetaOp::CreateOther: Own(v[0], PlayerObject{}); break;
        case MetaOp::CreatePalette: {
            PlayerObject object;
            object.kind = PlayerObject::Kind::palette;
            object.palette = std::make_shared<const std::vector<int32_t>>(record.counts);
            Own(v[0], std::move(object));
            break;
        }
        case MetaOp::SelectPalette: {
            auto found = table_.find(v[0]);
            if (found != table_.end() && found->second.palette) state_.palette = found->second.palette;
            break;
        }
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

void MetafilePlayer::Play() {
    for (const MetaRecord& record : records_.records) Execute(record);
}

}  // namespace metafile_player

void PlayMetafile(const MetafileRecords& records, TCanvas& canvas, const TRect& rect) {
    // The picture is not cut to its rectangle, as Windows does not: only the
    // canvas's own clip bounds it.
    TRect visible = canvas.ClipRect();
    if (visible.Right <= visible.Left || visible.Bottom <= visible.Top) return;
    if (!gdi::FindDC(canvas.Handle())) return;
    metafile_player::MetafilePlayer player(records, canvas.Handle(), rect, visible);
    player.Play();
}
