// The label: its caption drawn through the canvas in its font.

#include "QtBridge.h"
#include "StdCtrls.h"

// Draws the caption in the label's own font, placed by alignment and layout, and can size the
// label to its text. Caption, font and auto-size changes go through AdjustSize, while the
// remaining setters only ask for a repaint, because Paint measures the text again each time.
TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {}

void TLabel::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    Invalidate();
}

void TLabel::SetLayout(TTextLayout layout) {
    layout_ = layout;
    Invalidate();
}

void TLabel::SetTransparent(bool transparent) {
    transparent_ = transparent;
    Invalidate();
}

void TLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    AdjustSize();
}

void TLabel::CaptionChanged() {
    AdjustSize();
    Invalidate();
}

void TLabel::FontChanged() {
    AdjustSize();
    TGraphicControl::FontChanged();
}

void TLabel::AdjustSize() {
    // Measuring needs fonts, so without a Qt application the bounds stay as they are.
    if (!autoSize_ || !forms::FontsAvailable()) return;
    int width = 0, height = 0;
    forms::MeasureText(Font(), Caption(), width, height);
    SetBounds(Left(), Top(), width, height);
}

void TLabel::Paint(TCanvas& canvas) {
    if (Caption().empty()) return;
    canvas.Font().Assign(&Font());
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    int textWidth = canvas.TextWidth(Caption());
    int textHeight = canvas.TextHeight(Caption());
    int x = 0, y = 0;
    // With a width of 100 and text of 60, centring gives 20 and right alignment 40; left alignment
    // keeps 0.
    if (alignment_ == taCenter) x = (Width() - textWidth) / 2;
    else if (alignment_ == taRightJustify) x = Width() - textWidth;
    if (layout_ == tlCenter) y = (Height() - textHeight) / 2;
    else if (layout_ == tlBottom) y = Height() - textHeight;
    canvas.TextOut(x, y, Caption());
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}
