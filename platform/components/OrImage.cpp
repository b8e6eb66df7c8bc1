// The plain stretched picture control.

#include "OrImage.h"

// Repaints whenever its picture changes, and draws nothing while the picture is missing or empty.
TOrImage::TOrImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
    picture_->OnChange = [this](TObject*) { Invalidate(); };
}

// Detaches the handler, which captures this, before picture_ is destroyed.
TOrImage::~TOrImage() { picture_->OnChange = nullptr; }

void TOrImage::Paint(TCanvas& canvas) {
    TGraphic* graphic = picture_->Graphic();
    if (graphic != nullptr && !graphic->Empty()) canvas.StretchDraw(ClientRect(), graphic);
}
