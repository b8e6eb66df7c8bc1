// The picture control.

#include "ExtCtrls.h"
#include "Icon.h"
#include "Metafile.h"

// Shows a picture in a control, at its own size, centred or stretched over the client area. Any
// change to the owned picture comes back through its OnChange handler, which may resize the
// control, hands the transparency flag to the graphic and asks for a repaint. Paint then works out
// the target rectangle from the current flags. The handler captures this, so the destructor
// detaches it first.
TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
    picture_->OnChange = [this](TObject*) { PictureChanged(); };
}

TImage::~TImage() { picture_->OnChange = nullptr; }

void TImage::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    if (autoSize) PictureChanged();
}

void TImage::SetStretch(bool stretch) {
    stretch_ = stretch;
    Invalidate();
}

void TImage::SetCenter(bool center) {
    center_ = center;
    Invalidate();
}

void TImage::SetTransparent(bool transparent) {
    transparent_ = transparent;
    PictureChanged();
}

bool TImage::IsTransparent() const { return true; }

void SetPictureTransparency(TGraphic* graphic, bool transparent) {
    // Metafiles and icons carry their own transparency.
    if (graphic != nullptr && graphic->Transparent() != transparent &&
        !graphic->ClassType().InheritsFrom(&TMetafile::StaticClass()) &&
        !graphic->ClassType().InheritsFrom(&TIcon::StaticClass()))
        graphic->SetTransparent(transparent);
}

void TImage::PictureChanged() {
    TGraphic* graphic = picture_->Graphic();
    // A graphic without a width or height leaves the control at its present size.
    if (autoSize_ && graphic != nullptr && graphic->Width() > 0 && graphic->Height() > 0)
        SetBounds(Left(), Top(), graphic->Width(), graphic->Height());
    SetPictureTransparency(graphic, transparent_);  // changes the picture again, then equal
    Invalidate();
}

TRect TImage::DestRect() const {
    if (stretch_) return ClientRect();
    TGraphic* graphic = picture_->Graphic();
    int width = graphic != nullptr ? graphic->Width() : 0;
    int height = graphic != nullptr ? graphic->Height() : 0;
    // A 40-pixel graphic in a 100-pixel client starts at 30; one of 140 pixels starts at -20 and
    // overhangs both sides equally.
    if (center_) return Bounds((ClientWidth() - width) / 2, (ClientHeight() - height) / 2, width, height);
    return Bounds(0, 0, width, height);
}

void TImage::Paint(TCanvas& canvas) {
    TGraphic* graphic = picture_->Graphic();
    if (graphic == nullptr || graphic->Empty()) return;
    canvas.StretchDraw(DestRect(), graphic);
}
