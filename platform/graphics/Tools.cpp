// Brushes, pens and fonts of a canvas: each change drops the GDI object,
// which is made again on next use.

#include <utility>

#include "Graphics.h"
#include "gdi/GdiObjects.h"

// The setters call this last, after the old handle is dropped, so a listener that asks for Handle
// gets an object with the new properties.
void TGraphicsObject::Changed() {
    if (OnChange) OnChange(this);
}

TBrush::~TBrush() {
    if (handle_ != nullptr) DeleteObject(handle_);
}

void TBrush::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    // The member is cleared as the object is deleted, so the next Handle call makes a new brush
    // instead of returning a dead one.
    if (handle_ != nullptr) DeleteObject(std::exchange(handle_, nullptr));
    Changed();
}

void TBrush::SetStyle(TBrushStyle style) {
    if (style == style_) return;
    style_ = style;
    if (handle_ != nullptr) DeleteObject(std::exchange(handle_, nullptr));
    Changed();
}

// Makes the GDI brush on first use and returns the same one until the colour or style changes. The
// brush object owns it and deletes it, so callers must not.
HBRUSH TBrush::Handle() {
    if (handle_ != nullptr) return handle_;
    // System colours are resolved first and the mask keeps the low 24 bits: 0xFF00000F is index 15
    // of the system table and becomes 0xC0C0C0.
    LOGBRUSH brush{BS_SOLID, static_cast<COLORREF>(ColorToRGB(color_)) & 0xFFFFFF, 0};
    switch (style_) {
        case TBrushStyle::bsSolid: break;
        case TBrushStyle::bsClear: brush.lbStyle = BS_NULL; break;
        case TBrushStyle::bsHorizontal: brush.lbStyle = BS_HATCHED; brush.lbHatch = gdi::HS_HORIZONTAL; break;
        case TBrushStyle::bsVertical: brush.lbStyle = BS_HATCHED; brush.lbHatch = gdi::HS_VERTICAL; break;
        case TBrushStyle::bsFDiagonal: brush.lbStyle = BS_HATCHED; brush.lbHatch = gdi::HS_FDIAGONAL; break;
        case TBrushStyle::bsBDiagonal: brush.lbStyle = BS_HATCHED; brush.lbHatch = gdi::HS_BDIAGONAL; break;
        case TBrushStyle::bsCross: brush.lbStyle = BS_HATCHED; brush.lbHatch = gdi::HS_CROSS; break;
        case TBrushStyle::bsDiagCross: brush.lbStyle = BS_HATCHED; brush.lbHatch = gdi::HS_DIAGCROSS; break;
    }
    handle_ = CreateBrushIndirect(&brush);
    return handle_;
}

// Copies through the setters, so the handle is dropped only when something differs. Listeners hear
// once per differing property: twice at most, not at all for an equal brush.
void TBrush::Assign(const TPersistent* source) {
    if (auto brush = dynamic_cast<const TBrush*>(source)) {
        SetColor(brush->color_);
        SetStyle(brush->style_);
        return;
    }
    TGraphicsObject::Assign(source);
}

TPen::~TPen() {
    if (handle_ != nullptr) DeleteObject(handle_);
}

void TPen::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    if (handle_ != nullptr) DeleteObject(std::exchange(handle_, nullptr));
    Changed();
}

void TPen::SetWidth(int width) {
    if (width == width_) return;
    width_ = width;
    if (handle_ != nullptr) DeleteObject(std::exchange(handle_, nullptr));
    Changed();
}

void TPen::SetStyle(TPenStyle style) {
    if (style == style_) return;
    style_ = style;
    if (handle_ != nullptr) DeleteObject(std::exchange(handle_, nullptr));
    Changed();
}

HPEN TPen::Handle() {
    // The style is passed on as a plain number, so the values of TPenStyle must match the pen
    // styles CreatePen expects.
    if (handle_ == nullptr)
        handle_ = CreatePen(static_cast<int>(style_), width_, static_cast<COLORREF>(ColorToRGB(color_)) & 0xFFFFFF);
    return handle_;
}

void TPen::Assign(const TPersistent* source) {
    if (auto pen = dynamic_cast<const TPen*>(source)) {
        SetColor(pen->color_);
        SetWidth(pen->width_);
        SetStyle(pen->style_);
        return;
    }
    TGraphicsObject::Assign(source);
}

namespace {

// Point sizes are converted with this fixed density and not with that of the actual screen.
constexpr int kScreenPixelsPerInch = 96;

}  // namespace

TFont::~TFont() {
    if (handle_ != nullptr) DeleteObject(handle_);
}

void TFont::SetName(const std::string& name) {
    if (name == name_) return;
    name_ = name;
    if (handle_ != nullptr) DeleteObject(std::exchange(handle_, nullptr));
    Changed();
}

// Point sizes are held as negative heights. Size 12 is stored as -(12 * 96 / 72) = -16, and
// reading it back gives 12. MulDiv rounds, so size 10 becomes -13 and still reads back as 10. A
// positive height reads as a negative size.
int TFont::Size() const { return -MulDiv(height_, 72, kScreenPixelsPerInch); }

void TFont::SetSize(int points) { SetHeight(-MulDiv(points, kScreenPixelsPerInch, 72)); }

void TFont::SetHeight(int height) {
    if (height == height_) return;
    height_ = height;
    if (handle_ != nullptr) DeleteObject(std::exchange(handle_, nullptr));
    Changed();
}

void TFont::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    // The handle is kept, because the colour is not part of the font description that Handle
    // builds.
    Changed();
}

void TFont::SetStyle(TFontStyles style) {
    if (style == style_) return;
    style_ = style;
    if (handle_ != nullptr) DeleteObject(std::exchange(handle_, nullptr));
    Changed();
}

HFONT TFont::Handle() {
    if (handle_ != nullptr) return handle_;
    LOGFONTA font{};
    font.lfHeight = height_;
    font.lfWeight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
    font.lfItalic = (style_ & fsItalic) ? 1 : 0;
    font.lfUnderline = (style_ & fsUnderline) ? 1 : 0;
    font.lfStrikeOut = (style_ & fsStrikeOut) ? 1 : 0;
    // Copies at most one character less than the field holds. The string's copy adds no
    // terminator; the zeroed structure supplies it.
    name_.copy(font.lfFaceName, sizeof font.lfFaceName - 1);
    handle_ = CreateFontIndirectA(&font);
    return handle_;
}

void TFont::Assign(const TPersistent* source) {
    if (auto font = dynamic_cast<const TFont*>(source)) {
        SetName(font->name_);
        SetHeight(font->height_);
        SetColor(font->color_);
        SetStyle(font->style_);
        return;
    }
    TGraphicsObject::Assign(source);
}
