#include "MetafileClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int Width(const RECT& r) { return std::max<int>(0, r.right - r.left); }
int Height(const RECT& r) { return std::max<int>(0, r.bottom - r.top); }

RECT Intersection(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Offsets add up over many records: the edges stop far outside any device.
RECT Moved(const RECT& r, int dx, int dy) {
    auto move = [](LONG edge, int by) { return LONG(std::clamp<int64_t>(int64_t(edge) + by, -(1 << 30), 1 << 30)); };
    return RECT{move(r.left, dx), move(r.top, dy), move(r.right, dx), move(r.bottom, dy)};
}

}  // namespace

void FillPolygonMask(std::vector<uint8_t>& mask, const RECT& box, const std::vector<std::vector<POINT>>& polygons,
                     int fillMode) {
    struct Crossing {
        double x;
        int direction;
    };
    std::vector<Crossing> crossings;
    const int width = Width(box);
    for (int y = box.top; y < box.bottom; ++y) {
        const double cy = y + 0.5;
        crossings.clear();
        for (const auto& polygon : polygons)
            for (size_t i = 0; i < polygon.size(); ++i) {
                const POINT& a = polygon[i];
                const POINT& b = polygon[(i + 1) % polygon.size()];
                if (a.y == b.y) continue;
                const bool down = a.y < b.y;
                if (cy < std::min(a.y, b.y) || cy >= std::max(a.y, b.y)) continue;
                double t = (cy - a.y) / double(b.y - a.y);
                crossings.push_back(Crossing{a.x + t * (double(b.x) - a.x), down ? 1 : -1});
            }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        int winding = 0;
        uint8_t* row = mask.data() + size_t(y - box.top) * size_t(width);
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].direction;
            if (fillMode == WINDING ? winding == 0 : i % 2 == 1) continue;
            double from = std::clamp(std::ceil(crossings[i].x - 0.5), double(box.left), double(box.right));
            double to = std::clamp(std::ceil(crossings[i + 1].x - 0.5), double(box.left), double(box.right));
            for (int x = int(from); x < int(to); ++x) row[x - box.left] = 1;
        }
    }
}

MetafileClip::MetafileClip(DeviceContext& dc, const RECT& visible)
    : dc_(dc), visible_(visible), initial_(dc.state.clip) {}

std::vector<uint8_t> MetafileClip::Current() const {
    const RECT box = dc_.state.clip ? Intersection(*dc_.state.clip, visible_) : visible_;
    const gdi::ClipMask* mask = dc_.state.clipMask.get();
    const RECT& v = visible_;
    if (mask != nullptr && mask->box.left == v.left && mask->box.top == v.top && mask->box.right == v.right &&
        mask->box.bottom == v.bottom && Width(box) == Width(v) && Height(box) == Height(v))
        return mask->inside;
    std::vector<uint8_t> inside(size_t(Width(v)) * size_t(Height(v)), 0);
    for (int y = box.top; y < box.bottom; ++y) {
        uint8_t* row = inside.data() + size_t(y - v.top) * size_t(Width(v));
        if (mask == nullptr) {
            std::fill(row + (box.left - v.left), row + (box.right - v.left), uint8_t(1));
            continue;
        }
        for (int x = box.left; x < box.right; ++x) row[x - v.left] = mask->At(x, y);
    }
    return inside;
}

// The clip becomes the mask's box, shrunk to what the mask holds.
void MetafileClip::Store(std::vector<uint8_t> inside) {
    auto mask = std::make_shared<gdi::ClipMask>();
    mask->box = visible_;
    mask->inside = std::move(inside);
    RECT bounds{visible_.right, visible_.bottom, visible_.left, visible_.top};
    bool full = true;
    for (int y = visible_.top; y < visible_.bottom; ++y)
        for (int x = visible_.left; x < visible_.right; ++x) {
            bool in = mask->inside[size_t(y - visible_.top) * size_t(Width(visible_)) + size_t(x - visible_.left)];
            full = full && in;
            if (!in) continue;
            bounds = RECT{std::min<LONG>(bounds.left, x), std::min<LONG>(bounds.top, y),
                          std::max<LONG>(bounds.right, x + 1), std::max<LONG>(bounds.bottom, y + 1)};
        }
    if (bounds.right <= bounds.left) bounds = RECT{0, 0, 0, 0};
    dc_.state.clip = bounds;
    if (full) dc_.state.clipMask.reset();
    else dc_.state.clipMask = std::move(mask);
}

void MetafileClip::IntersectRect(const RECT& box) {
    RECT current = dc_.state.clip ? *dc_.state.clip : visible_;
    RECT result = Intersection(current, box);
    if (Width(result) == 0 || Height(result) == 0) result = RECT{0, 0, 0, 0};
    dc_.state.clip = result;
}

void MetafileClip::ExcludeRect(const RECT& box) {
    const RECT clip = dc_.state.clip ? Intersection(*dc_.state.clip, visible_) : visible_;
    const RECT cut = Intersection(box, clip);
    if (Width(cut) == 0 || Height(cut) == 0) return;
    std::shared_ptr<gdi::ClipMask> mask;
    if (!dc_.state.clipMask) {
        mask = std::make_shared<gdi::ClipMask>();
        mask->box = visible_;
        mask->inside = Current();
    } else if (dc_.state.clipMask.use_count() == 1 && dc_.state.clipMask->box.left == visible_.left &&
               dc_.state.clipMask->box.top == visible_.top && dc_.state.clipMask->box.right == visible_.right &&
               dc_.state.clipMask->box.bottom == visible_.bottom) {
        // No saved state holds this mask: it changes in place.
        mask = std::const_pointer_cast<gdi::ClipMask>(dc_.state.clipMask);
    } else {
        mask = std::make_shared<gdi::ClipMask>();
        mask->box = visible_;
        mask->inside = Current();
    }
    const size_t stride = size_t(Width(visible_));
    for (int y = cut.top; y < cut.bottom; ++y)
        std::fill_n(mask->inside.begin() + ptrdiff_t(size_t(y - visible_.top) * stride + size_t(cut.left - visible_.left)),
                    Width(cut), uint8_t(0));
    dc_.state.clip = clip;
    dc_.state.clipMask = std::move(mask);
}

void MetafileClip::Combine(const std::vector<std::vector<POINT>>& polygons, int fillMode, int mode) {
    if (mode < RGN_AND || mode > RGN_COPY) return;
    std::vector<uint8_t> region(size_t(Width(visible_)) * size_t(Height(visible_)), 0);
    FillPolygonMask(region, visible_, polygons, fillMode);
    if (mode != RGN_COPY) {
        std::vector<uint8_t> current = Current();
        for (size_t i = 0; i < region.size(); ++i) {
            const bool a = current[i], b = region[i];
            region[i] = mode == RGN_AND ? a && b : mode == RGN_OR ? a || b : mode == RGN_XOR ? a != b : a && !b;
        }
    }
    // The region never reaches past the clip the picture was given.
    if (initial_) {
        RECT limit = *initial_;
        for (int y = visible_.top; y < visible_.bottom; ++y)
            for (int x = visible_.left; x < visible_.right; ++x)
                if (x < limit.left || x >= limit.right || y < limit.top || y >= limit.bottom)
                    region[size_t(y - visible_.top) * size_t(Width(visible_)) + size_t(x - visible_.left)] = 0;
    }
    Store(std::move(region));
}

void MetafileClip::CombineRects(const std::vector<RECT>& rects, int mode) {
    std::vector<std::vector<POINT>> polygons;
    polygons.reserve(rects.size());
    for (const RECT& r : rects)
        polygons.push_back({POINT{r.left, r.top}, POINT{r.right, r.top}, POINT{r.right, r.bottom},
                            POINT{r.left, r.bottom}});
    // Rectangles of a region never overlap, so winding fills each alike.
    Combine(polygons, WINDING, mode);
}

void MetafileClip::Offset(int dx, int dy) {
    if (dc_.state.clip) dc_.state.clip = Moved(*dc_.state.clip, dx, dy);
    if (!dc_.state.clipMask) return;
    auto moved = std::make_shared<gdi::ClipMask>(*dc_.state.clipMask);
    RECT box = Moved(moved->box, dx, dy);
    // A mask pushed against the limit keeps its size by not moving at all.
    if (box.right - box.left == moved->box.right - moved->box.left &&
        box.bottom - box.top == moved->box.bottom - moved->box.top)
        moved->box = box;
    dc_.state.clipMask = std::move(moved);
}

void MetafileClip::Reset() {
    dc_.state.clip = initial_;
    dc_.state.clipMask.reset();
}

MetafileClip::Snapshot MetafileClip::Save(const RECT& box) const {
    Snapshot saved;
    gdi::Surface* target = dc_.Target();
    if (target == nullptr) return saved;
    saved.box = Intersection(Intersection(box, visible_), RECT{0, 0, target->width, target->height});
    const size_t rowBytes = size_t(Width(saved.box)) * 4;
    saved.pixels.resize(rowBytes * size_t(Height(saved.box)));
    uint8_t* out = saved.pixels.data();
    for (int y = saved.box.top; y < saved.box.bottom; ++y)
        for (int x = saved.box.left; x < saved.box.right; ++x, out += 4) {
            uint32_t value = gdi::ReadPixel(target->Row(y), x, target->bits);
            std::memcpy(out, &value, 4);
        }
    return saved;
}

void MetafileClip::Restore(const Snapshot& saved) const {
    gdi::Surface* target = dc_.Target();
    const gdi::ClipMask* mask = dc_.state.clipMask.get();
    if (target == nullptr || mask == nullptr) return;
    const uint8_t* in = saved.pixels.data();
    for (int y = saved.box.top; y < saved.box.bottom; ++y)
        for (int x = saved.box.left; x < saved.box.right; ++x, in += 4) {
            if (mask->At(x, y)) continue;
            uint32_t value;
            std::memcpy(&value, in, 4);
            gdi::WritePixel(target->Row(y), x, target->bits, value);
        }
}
