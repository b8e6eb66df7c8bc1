// The picture button.

#include "TransBtn.h"

// Draws one of two pictures according to hovered_, which the mouse handlers switch; they and any
// change to either picture request a repaint.
TTransparentButton::TTransparentButton(TComponent* owner)
    : TGraphicControl(owner), picture_(std::make_unique<TPicture>()), hoverPicture_(std::make_unique<TPicture>()) {
    picture_->OnChange = [this](TObject*) { Invalidate(); };
    hoverPicture_->OnChange = [this](TObject*) { Invalidate(); };
}

TTransparentButton::~TTransparentButton() {
    // Both handlers capture this, so they are detached before the pictures are destroyed.
    picture_->OnChange = nullptr;
    hoverPicture_->OnChange = nullptr;
}

void TTransparentButton::MouseEnter() {
    hovered_ = true;
    Invalidate();
    TGraphicControl::MouseEnter();
}

void TTransparentButton::MouseLeave() {
    hovered_ = false;
    Invalidate();
    TGraphicControl::MouseLeave();
}

void TTransparentButton::Paint(TCanvas& canvas) {
    TGraphic* face = picture_->Graphic();
    // A missing or empty hover picture leaves the normal face in place.
    if (hovered_ && hoverPicture_->Graphic() != nullptr && !hoverPicture_->Graphic()->Empty())
        face = hoverPicture_->Graphic();
    if (face != nullptr && !face->Empty()) canvas.StretchDraw(ClientRect(), face);
    // Drawn after the face so the picture cannot cover it, and drawn even without a picture.
    PaintCaptionCentred(canvas);
}
