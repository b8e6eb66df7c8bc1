// The thumbnail control.

#include "ImgAspct.h"

#include "ExtCtrls.h"

TImageAspect::TImageAspect(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
    picture_->OnChange = [this](TObject*) {
        // A thumbnail shows its picture as the preview and the zoom do, whose
        // controls are not transparent: a picture with a key colour or a
        // mask draws its own colours there too.
        SetPictureTransparency(picture_->Graphic(), false);  // changes the picture again, then equal
        KeepDrawnSize();
        Invalidate();
    };
}

void TImageAspect::KeepDrawnSize() {
    // Once per picture: a picture that changes later (an animation's frame)
    // must not be replaced while it is at work.
    TGraphic* graphic = picture_->Graphic();
    if (reducing_ || graphic == checked_) return;
    checked_ = graphic;
    if (graphic == nullptr || graphic->Empty()) return;
    const TRect rect = AspectRect();
    if (IsRectEmpty(rect) || (rect.Width() >= graphic->Width() && rect.Height() >= graphic->Height())) return;
    std::unique_ptr<TGraphic> reduced;
    try {
        reduced = graphic->ReducedCopy(rect.Width(), rect.Height());
    } catch (const std::exception&) {
        // The picture stays whole; drawing it meets the same fault, where it
        // would have met it anyway.
        return;
    }
    if (!reduced) return;
    // The reduced picture fits the same rectangle, so it is drawn there 1:1.
    reducing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{reducing_};
    picture_->SetGraphic(reduced.get());
    checked_ = picture_->Graphic();
}

TImageAspect::~TImageAspect() { picture_->OnChange = nullptr; }

TRect TImageAspect::FitRect(int width, int height, int pictureWidth, int pictureHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return TRect{};
    double rx = double(width) / pictureWidth;
    double ry = double(height) / pictureHeight;
    if (rx > ry) {
        int fitted = static_cast<int>(pictureWidth * ry);
        return Bounds((width - fitted) / 2, 0, fitted, height);
    }
    int fitted = static_cast<int>(pictureHeight * rx);
    return Bounds(0, (height - fitted) / 2, width, fitted);
}

TRect TImageAspect::AspectRect() const {
    TGraphic* graphic = picture_->Graphic();
    if (graphic == nullptr || graphic->Empty()) return TRect{};
    return FitRect(Width(), Height(), graphic->Width(), graphic->Height());
}

void TImageAspect::Paint(TCanvas& canvas) {
    TRect rect = AspectRect();
    if (IsRectEmpty(rect)) return;
    canvas.StretchDraw(rect, picture_->Graphic());
}
