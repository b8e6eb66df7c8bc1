// The metafile player's bitmaps, pattern fills and gradients.

#include <algorithm>
#include <cmath>

#include "MetafilePlayer.h"
#include "gdi/ShapeDrawer.h"

namespace metafile_player {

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
    // The cells start at the brush origin, which the picture's fit moves with it.
    const int originX = Clamp(outer_.X(state_.brushOrigin.X, state_.brushOrigin.Y)) % cells.width;
    const int originY = Clamp(outer_.Y(state_.brushOrigin.X, state_.brushOrigin.Y)) % cells.height;
    const uint8_t* at = inside.data();
    for (int y = box.top; y < box.bottom; ++y) {
        const int row = (((y - originY) % cells.height) + cells.height) % cells.height;
        for (int x = box.left; x < box.right; ++x, ++at) {
            const int column = (((x - originX) % cells.width) + cells.width) % cells.width;
            if (*at) drawer.Plot(x, y, values[size_t(row) * cells.width + column]);
        }
    }
}

void MetafilePlayer::DrawBitmap(const MetaRecord& record) {
    drawn_ = true;
    PackedDib dib;
    if (!ParsePackedDib(record.dib, dib)) return;
    const int32_t* v = record.v;
    // A source outside the bitmap has nothing to copy.
    if (v[4] < 0 || v[5] < 0 || v[6] <= 0 || v[7] <= 0 || v[4] > dib.width - v[6] || v[5] > dib.height - v[7])
        return;
    if (record.op == MetaOp::ParallelogramBitmap) {
        // The unit square onto the parallelogram of the record's three corners.
        const TPoint* p = record.points.data() + (record.points.size() >= 4 ? 1 : 0);
        if (record.points.size() < 3) return;
        const Affine square{double(p[1].X) - p[0].X, double(p[1].Y) - p[0].Y, double(p[2].X) - p[0].X,
                            double(p[2].Y) - p[0].Y, double(p[0].X), double(p[0].Y)};
        DrawSampledBitmap(record, dib, square.Then(full_), 0, 0, 1, 1, false);
        return;
    }
    // Halftone shrinking averages the pixels that fall together, as the
    // preview's small boxes want; copies alone, as other operations mix
    // pixels Windows would not average.
    const double across = std::abs(v[2] * full_.m11), down = std::abs(v[3] * full_.m22);
    const bool smooth = state_.stretchMode == HALFTONE && (across < v[6] || down < v[7]) &&
                        static_cast<DWORD>(v[8]) == SRCCOPY && record.mask.empty() && record.op == MetaOp::StretchDIB;
    if (!full_.AxisAligned() || !record.mask.empty() || record.op == MetaOp::KeyedBitmap || smooth) {
        DrawSampledBitmap(record, dib, full_, v[0], v[1], v[2], v[3], smooth);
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
namespace {

// The average colour of the source pixels under device pixel (x, y): the box
// its corners come back to through `inverse`, in the source's own pixels.
COLORREF Average(const gdi::Surface& source, const Affine& inverse, int x, int y, double left, double top,
                 double width, double height, int columns, int rows) {
    double minU = INFINITY, maxU = -INFINITY, minW = INFINITY, maxW = -INFINITY;
    for (int dx = 0; dx <= 1; ++dx)
        for (int dy = 0; dy <= 1; ++dy) {
            const double u = (inverse.X(x + dx, y + dy) - left) / width * columns;
            const double w = (inverse.Y(x + dx, y + dy) - top) / height * rows;
            minU = std::min(minU, u), maxU = std::max(maxU, u), minW = std::min(minW, w), maxW = std::max(maxW, w);
        }
    // Each source pixel counts by how much of it the box covers.
    minU = std::clamp(minU, 0.0, double(columns)), maxU = std::clamp(maxU, minU, double(columns));
    minW = std::clamp(minW, 0.0, double(rows)), maxW = std::clamp(maxW, minW, double(rows));
    const int u0 = std::min(int(minU), columns - 1), u1 = std::clamp(int(std::ceil(maxU)), u0 + 1, columns);
    const int w0 = std::min(int(minW), rows - 1), w1 = std::clamp(int(std::ceil(maxW)), w0 + 1, rows);
    auto cover = [](int cell, double from, double to) {
        return std::max(std::min(cell + 1.0, to) - std::max(double(cell), from), 1e-9);
    };
    double red = 0, green = 0, blue = 0, total = 0;
    for (int row = w0; row < w1; ++row)
        for (int column = u0; column < u1; ++column) {
            const double weight = cover(row, minW, maxW) * cover(column, minU, maxU);
            COLORREF c = gdi::ValueToColor(source, gdi::ReadPixel(source.Row(row), column, source.bits));
            red += weight * GetRValue(c), green += weight * GetGValue(c), blue += weight * GetBValue(c);
            total += weight;
        }
    return RGB(int(red / total + 0.5), int(green / total + 0.5), int(blue / total + 0.5));
}

}  // namespace

void MetafilePlayer::DrawSampledBitmap(const MetaRecord& record, const PackedDib& dib, const Affine& map,
                                       double left, double top, double width, double height, bool smooth) {
    const int32_t* v = record.v;
    gdi::ShapeDrawer drawer(*context_);
    const double determinant = map.Determinant();
    if (!drawer.Ready() || determinant == 0 || !std::isfinite(determinant) || width == 0 || height == 0) return;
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
    const Affine& m = map;
    const Affine inverse{m.m22 / determinant, -m.m12 / determinant, -m.m21 / determinant, m.m11 / determinant,
                         (m.m21 * m.dy - m.m22 * m.dx) / determinant, (m.m12 * m.dx - m.m11 * m.dy) / determinant};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (double x : {left, left + width})
        for (double y : {top, top + height}) {
            PointD p{map.X(x, y), map.Y(x, y)};
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    const RECT area = context_->DrawableArea();
    const int x0 = std::max<int>(area.left, Clamp(minX)), x1 = std::min<int>(area.right, Clamp(maxX));
    const int y0 = std::max<int>(area.top, Clamp(minY)), y1 = std::min<int>(area.bottom, Clamp(maxY));
    for (int y = y0; source && y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double lx = inverse.X(x + 0.5, y + 0.5), ly = inverse.Y(x + 0.5, y + 0.5);
            const double u = (lx - left) / width, w = (ly - top) / height;
            if (!(u >= 0 && u < 1 && w >= 0 && w < 1)) continue;
            const int sx = std::min(v[6] - 1, int(u * v[6])), sy = std::min(v[7] - 1, int(w * v[7]));
            // The mask's 0 bits, drawn black, keep what is under them.
            if (mask && (gdi::ValueToColor(*mask, gdi::ReadPixel(mask->Row(sy), sx, mask->bits)) & 0xFFFFFF) == 0)
                continue;
            COLORREF color = gdi::ValueToColor(*source, gdi::ReadPixel(source->Row(sy), sx, source->bits));
            if (record.op == MetaOp::KeyedBitmap && (color & 0xFFFFFF) == key) continue;
            if (smooth) color = Average(*source, inverse, x, y, left, top, width, height, v[6], v[7]);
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
    if (vertices == 0) return;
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

}  // namespace metafile_player
