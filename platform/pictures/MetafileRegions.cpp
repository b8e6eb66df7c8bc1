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
    if (record.op == MetaOp::FrameRegion) {
        // A frame wider than what can be seen is held at that width, so the
        // region's mask stays within three times the visible part.
        const int frameX = std::clamp(Clamp(std::abs(record.v[2] * full_.m11)), 1,
                                      std::max<int>(1, visible_.right - visible_.left));
        const int frameY = std::clamp(Clamp(std::abs(record.v[3] * full_.m22)), 1,
                                      std::max<int>(1, visible_.bottom - visible_.top));
        for (const RECT& span : FrameSpans(rects, frameX, frameY)) fill(span);
        return;
    }
    for (const RECT& r : rects) {
        if (record.op == MetaOp::InvertRegion)
            clip_.Masked(r, [&] { PatBlt(dc_, r.left, r.top, r.right - r.left, r.bottom - r.top, DSTINVERT); });
        else
            fill(r);
    }
}

// The frame of a region: its pixels less than `frameX` across or `frameY`
// down from a pixel outside it, as runs of one row. The region is held in a
// mask of what can be seen and the frames' reach around it, so that its
// edges out of sight make no frame.
std::vector<RECT> MetafilePlayer::FrameSpans(const std::vector<RECT>& rects, int frameX, int frameY) const {
    RECT box{visible_.left - frameX, visible_.top - frameY, visible_.right + frameX, visible_.bottom + frameY};
    const int width = box.right - box.left, height = box.bottom - box.top;
    std::vector<uint8_t> inside(size_t(width) * size_t(height), 0);
    std::vector<std::vector<POINT>> polygons;
    for (const RECT& r : rects)
        polygons.push_back({{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}});
    FillPolygonMask(inside, box, polygons, WINDING);
    // Inside pixels with every pixel within the frame's reach across also
    // inside, then the same down: what the frame leaves.
    auto within = [&](const std::vector<uint8_t>& from, bool across, int reach) {
        std::vector<uint8_t> kept(from.size(), 0);
        const int lines = across ? height : width, length = across ? width : height;
        std::vector<int> sum(size_t(length) + 1);
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) -> uint8_t {
                return from[across ? size_t(line) * width + i : size_t(i) * width + line];
            };
            for (int i = 0; i < length; ++i) sum[size_t(i) + 1] = sum[size_t(i)] + at(i);
            for (int i = 0; i < length; ++i) {
                const int low = std::max(0, i - reach + 1), high = std::min(length, i + reach);
                const bool all = sum[size_t(high)] - sum[size_t(low)] == high - low && low == i - reach + 1 &&
                                 high == i + reach;
                kept[across ? size_t(line) * width + i : size_t(i) * width + line] = at(i) && all;
            }
        }
        return kept;
    };
    const std::vector<uint8_t> core = within(within(inside, true, frameX), false, frameY);
    std::vector<RECT> spans;
    for (int y = visible_.top; y < visible_.bottom; ++y) {
        const size_t row = size_t(y - box.top) * size_t(width);
        for (int x = visible_.left; x < visible_.right;) {
            const size_t i = row + size_t(x - box.left);
            if (!inside[i] || core[i]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < visible_.right && inside[row + size_t(end - box.left)] && !core[row + size_t(end - box.left)])
                ++end;
            spans.push_back(RECT{x, y, end, y + 1});
            x = end;
        }
    }
    return spans;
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
