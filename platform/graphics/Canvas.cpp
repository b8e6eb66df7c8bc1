// The canvas: drawing tools over a device context, either a bitmap's own
// memory context or any context handed to it.

#include <algorithm>

#include "BitmapImage.h"

TCanvas::TCanvas() = default;

TCanvas::TCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}

// Only a context the canvas created itself is deleted; one passed to SetHandle stays with its
// owner.
TCanvas::~TCanvas() {
    if (ownsDC_ && dc_ != nullptr) DeleteDC(dc_);
}

HDC TCanvas::Handle() {
    RequireHandle();
    return dc_;
}

void TCanvas::SetHandle(HDC dc) {
    // Setting the current context again must return here, or an owned context would be deleted and
    // then kept in use.
    if (dc == dc_) return;
    if (ownsDC_ && dc_ != nullptr) DeleteDC(dc_);
    dc_ = dc;
    ownsDC_ = false;
    bitmap_ = nullptr;  // a canvas given a context draws there from now on
}

// Called before each drawing step, since the bitmap's handle, its palette or the tools may have
// changed since the last one. The memory context is created on first use and then kept.
void TCanvas::RequireHandle() {
    if (bitmap_ != nullptr) {
        if (dc_ == nullptr) {
            dc_ = CreateCompatibleDC(nullptr);
            ownsDC_ = true;
        }
        // Has to come before the handles are read: separating a shared image can give this bitmap
        // a new one. Methods that only read, such as Pixels and ClipRect, pass through here as
        // well.
        bitmap_->Unshare();
        HBITMAP pixels = bitmap_->image_->bitmap;
        // A bitmap without pixels still needs something selected, so the stock one stands in.
        HGDIOBJ wanted = pixels != nullptr ? pixels : gdi::StockMonoBitmap();
        if (GetCurrentObject(dc_, OBJ_BITMAP) != wanted) SelectObject(dc_, wanted);
        HPALETTE palette = bitmap_->image_->palette;
        if (palette == nullptr) palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
        if (GetCurrentObject(dc_, OBJ_PAL) != palette) SelectPalette(dc_, palette, 1);
    }
    SelectTools();
}

// Swaps the stock bitmap and palette in, because GDI will not delete a bitmap while a context has
// it selected. The context survives, and the next RequireHandle selects the current handles again.
void TCanvas::ReleaseBitmap() {
    if (dc_ == nullptr || !ownsDC_) return;
    SelectObject(dc_, gdi::StockMonoBitmap());
    SelectPalette(dc_, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 1);
}

void TCanvas::SelectTools() {
    if (dc_ == nullptr) return;
    HBRUSH brush = brush_.Handle();
    // The background mode is set only along with a new brush, so a mode the caller has set on the
    // context lasts until the brush changes.
    if (GetCurrentObject(dc_, OBJ_BRUSH) != brush) {
        SelectObject(dc_, brush);
        // Hatched brushes leave what lies between their lines.
        SetBkMode(dc_, brush_.Style() == TBrushStyle::bsSolid ? OPAQUE : TRANSPARENT);
    }
    SelectObject(dc_, pen_.Handle());
    SelectObject(dc_, font_.Handle());
}

TRect TCanvas::ClipRect() {
    RequireHandle();
    auto context = gdi::FindDC(dc_);
    if (!context) return TRect{};
    const gdi::Surface* target = context->Target();
    if (target == nullptr) {
        // A context with no surface of its own has an extent only if it is the screen.
        if (!context->screen) return TRect{};
        return TRect{0, 0, GetDeviceCaps(dc_, HORZRES), GetDeviceCaps(dc_, VERTRES)};
    }
    RECT area = context->DrawableArea();
    // Device pixels back to logical ones, for the usual text mapping.
    const gdi::Mapping& m = context->state.mapping;
    // With the viewport origin at 10 and the window origin at 0, device column 0 is logical column
    // -10. In other mapping modes the device rectangle is returned unconverted.
    if (m.mode == MM_TEXT)
        return TRect{area.left - m.viewportOrg.x + m.windowOrg.x, area.top - m.viewportOrg.y + m.windowOrg.y,
                     area.right - m.viewportOrg.x + m.windowOrg.x, area.bottom - m.viewportOrg.y + m.windowOrg.y};
    return TRect{area.left, area.top, area.right, area.bottom};
}

void TCanvas::SetPenPos(TPoint point) { MoveTo(point.X, point.Y); }

void TCanvas::Changing() {
    if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
    if (OnChange) OnChange(this);
}

void TCanvas::FillRect(const TRect& rect) {
    // Changing comes before RequireHandle, here and in the other drawing methods, so that whatever
    // its handler alters is picked up when the tools and bitmap are selected.
    Changing();
    RequireHandle();
    RECT r = rect;
    ::FillRect(dc_, &r, brush_.Handle());
    Changed();
}

void TCanvas::FrameRect(const TRect& rect) {
    Changing();
    RequireHandle();
    RECT r = rect;
    ::FrameRect(dc_, &r, brush_.Handle());
    Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& canvas, const TRect& source) {
    Changing();
    RequireHandle();
    // Asking through Handle makes the source canvas select its own bitmap first.
    HDC sourceDC = canvas.Handle();
    StretchBlt(dc_, dest.Left, dest.Top, dest.Width(), dest.Height(), sourceDC, source.Left, source.Top,
               source.Width(), source.Height(), copyMode_);
    Changed();
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    // An empty graphic returns before the events, so listeners hear of no change.
    if (graphic == nullptr || graphic->Empty()) return;
    Changing();
    RequireHandle();
    graphic->Draw(*this, Bounds(x, y, graphic->Width(), graphic->Height()));
    Changed();
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
    // Unlike Draw, this passes an empty graphic on to its own Draw and raises both events.
    if (graphic == nullptr) return;
    Changing();
    RequireHandle();
    graphic->Draw(*this, rect);
    Changed();
}

// Paints nothing, so it raises no events.
void TCanvas::MoveTo(int x, int y) {
    RequireHandle();
    MoveToEx(dc_, x, y, nullptr);
    penPos_ = TPoint{x, y};
}

void TCanvas::LineTo(int x, int y) {
    Changing();
    RequireHandle();
    // The start comes from penPos_, not from the context, whose own position is lost when another
    // context is set.
    MoveToEx(dc_, penPos_.X, penPos_.Y, nullptr);
    ::LineTo(dc_, x, y);
    penPos_ = TPoint{x, y};
    Changed();
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    Changing();
    RequireHandle();
    ::Rectangle(dc_, left, top, right, bottom);
    Changed();
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    Changing();
    RequireHandle();
    ::Ellipse(dc_, left, top, right, bottom);
    Changed();
}

namespace {

std::vector<POINT> ToPoints(const std::vector<TPoint>& points) {
    std::vector<POINT> result;
    result.reserve(points.size());
    for (const TPoint& p : points) result.push_back(POINT{p.X, p.Y});
    return result;
}

}  // namespace

void TCanvas::Polygon(const std::vector<TPoint>& points) {
    Changing();
    RequireHandle();
    std::vector<POINT> converted = ToPoints(points);
    ::Polygon(dc_, converted.data(), static_cast<int>(converted.size()));
    Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
    Changing();
    RequireHandle();
    std::vector<POINT> converted = ToPoints(points);
    ::Polyline(dc_, converted.data(), static_cast<int>(converted.size()));
    // GDI's Polyline leaves the current position alone, so the end point is recorded here for the
    // next LineTo. An empty list keeps the old position.
    if (!points.empty()) penPos_ = points.back();
    Changed();
}

TColor TCanvas::Pixels(int x, int y) {
    RequireHandle();
    COLORREF color = GetPixel(dc_, x, y);
    // GetPixel returns this value for a point outside the clipping region.
    return color == 0xFFFFFFFFu ? clNone : static_cast<TColor>(color);
}

void TCanvas::SetPixels(int x, int y, TColor color) {
    Changing();
    RequireHandle();
    // The mask clears the top byte, leaving a plain red, green and blue value.
    SetPixel(dc_, x, y, static_cast<COLORREF>(ColorToRGB(color)) & 0xFFFFFF);
    Changed();
}

// The drawing methods do not take this lock themselves; a caller sharing the canvas between
// threads holds it around its own sequence of calls.
void TCanvas::Lock() { lock_.lock(); }
void TCanvas::Unlock() { lock_.unlock(); }
// Returns at once; Unlock is due only after a true result.
bool TCanvas::TryLock() { return lock_.try_lock(); }
