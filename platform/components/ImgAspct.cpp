// The thumbnail control.

#include "ImgAspct.h"

TImageAspect::TImageAspect(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
    picture_->OnChange = [this](TObject*) { Invalidate(); };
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
