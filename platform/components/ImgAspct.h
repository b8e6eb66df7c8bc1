#pragma once
// A thumbnail: its picture scaled to fit the control with the aspect ratio
// kept and centred; small pictures are enlarged. Every change of the picture
// repaints it. A picture larger than where it is drawn is replaced by the
// picture of that size that it draws (when it has one), so that a thumbnail
// of a camera picture holds a thumbnail's pixels, not the camera's.

#include <memory>

#include "Controls.h"

class TImageAspect : public TGraphicControl {
public:
    explicit TImageAspect(TComponent* owner);
    ~TImageAspect() override;
    std::string ClassName() const override { return "TImageAspect"; }

    TPicture& Picture() { return *picture_; }
    // Where the picture is drawn; empty when there is nothing to draw.
    TRect AspectRect() const;
    // The fit of a `pictureWidth` x `pictureHeight` picture in a `width` x
    // `height` control.
    static TRect FitRect(int width, int height, int pictureWidth, int pictureHeight);
    // A slot without a picture, or with one that has no pixels, draws
    // nothing, not even its background.
    bool PaintsSurface() const override { return !IsRectEmpty(AspectRect()); }

protected:
    void Paint(TCanvas& canvas) override;
    bool IsTransparent() const override { return true; }

private:
    void KeepDrawnSize();
    std::unique_ptr<TPicture> picture_;
    bool reducing_ = false;
    const TGraphic* checked_ = nullptr;  // the picture last looked at for a reduction
};
