// The panel: its colour, frame, bevels and centred caption.

#include "ExtCtrls.h"

// Paints the panel from the outside in: an optional black frame, the outer bevel, the inner bevel
// and then the caption. PaintFrame passes one rectangle along, and each ring shrinks it so that
// the next lies inside. The setters only store a value and ask for a repaint.
TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {}

void TPanel::SetBevelOuter(TBevelCut bevel) {
    bevelOuter_ = bevel;
    Invalidate();
}

void TPanel::SetBevelInner(TBevelCut bevel) {
    bevelInner_ = bevel;
    Invalidate();
}

void TPanel::SetBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
    Invalidate();
}

void TPanel::Paint(TCanvas& canvas) { PaintFrame(canvas); }

namespace {

// A one-pixel bevel inside `rect`, which then shrinks by a pixel.
void DrawBevel(TCanvas& canvas, TRect& rect, TBevelCut cut) {
    // bvNone takes no room, while bvSpace draws nothing but still shrinks the rectangle, leaving a
    // one-pixel gap.
    if (cut == bvNone || rect.Width() <= 0 || rect.Height() <= 0) return;
    if (cut != bvSpace) {
        TColor topLeft = cut == bvRaised ? clWhite : clBtnShadow;
        TColor bottomRight = cut == bvRaised ? clBtnShadow : clWhite;
        canvas.Pen().SetColor(topLeft);
        // Right and bottom lie just outside the rectangle, hence the -1: in a 10 by 10 rectangle
        // at 0 the lines run between 0 and 9.
        canvas.MoveTo(rect.Left, rect.Bottom - 1);
        canvas.LineTo(rect.Left, rect.Top);
        canvas.LineTo(rect.Right - 1, rect.Top);
        canvas.Pen().SetColor(bottomRight);
        canvas.LineTo(rect.Right - 1, rect.Bottom - 1);
        canvas.LineTo(rect.Left, rect.Bottom - 1);
    }
    rect = Rect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
}

}  // namespace

void TPanel::PaintFrame(TCanvas& canvas) {
    TRect rect = ClientRect();
    if (borderStyle_ == bsSingle) {
        canvas.Brush().SetColor(clBlack);
        canvas.FrameRect(rect);
        rect = Rect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
    }
    DrawBevel(canvas, rect, bevelOuter_);
    DrawBevel(canvas, rect, bevelInner_);
    PaintCaptionCentred(canvas);
}
