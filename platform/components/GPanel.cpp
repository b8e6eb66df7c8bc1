// The gradient panel.

#include "GPanel.h"

// Paints the face one pixel column at a time, asking GradientColor for each column's colour, and
// draws the frame last because the columns cover the whole face.
TGPanel::TGPanel(TComponent* owner) : TPanel(owner) {}

void TGPanel::SetStartColor(TColor color) {
    startColor_ = color;
    Invalidate();
}

void TGPanel::SetEndColor(TColor color) {
    endColor_ = color;
    Invalidate();
}

TColor TGPanel::GradientColor(int x, int width) const {
    // Turns system colours such as clBtnFace into real RGB values before the channels are split.
    COLORREF from = static_cast<COLORREF>(ColorToRGB(startColor_));
    COLORREF to = static_cast<COLORREF>(ColorToRGB(endColor_));
    // Dividing by width - 1 lets the last column reach the end colour; a width of 1 would
    // otherwise divide by zero.
    int span = std::max(width - 1, 1);
    // From 200 to 100 over 5 columns, span is 4: x = 1 gives 175 and x = 4 gives 100.
    auto mix = [&](int a, int b) { return a + (b - a) * x / span; };
    return static_cast<TColor>(RGB(static_cast<BYTE>(mix(GetRValue(from), GetRValue(to))),
                                   static_cast<BYTE>(mix(GetGValue(from), GetGValue(to))),
                                   static_cast<BYTE>(mix(GetBValue(from), GetBValue(to)))));
}

void TGPanel::Paint(TCanvas& canvas) {
    for (int x = 0; x < Width(); ++x) {
        canvas.Brush().SetColor(GradientColor(x, Width()));
        canvas.FillRect(Rect(x, 0, x + 1, Height()));
    }
    PaintFrame(canvas);
}
