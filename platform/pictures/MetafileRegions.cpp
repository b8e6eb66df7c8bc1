// The metafile player's clipping and regions.

#include <algorithm>
#include <cmath>

#include "MetafilePlayer.h"

namespace metafile_player {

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
            if (full_.AxisAligned()) {
                // The rectangle's pixels are those whose centres it holds, as a polygon fills.
                const RECT box = ClampToReach(DeviceBox(v));
                if (exclude) clip_.ExcludeRect(box);
                else clip_.IntersectRect(box);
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

}  // namespace metafile_player
