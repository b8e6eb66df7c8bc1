#pragma once
// The panel and the picture control, both drawn through their canvas.

#include <memory>
#include <string>

#include "Controls.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TCustomControl {
public:
    explicit TPanel(TComponent* owner);
    std::string ClassName() const override { return "TPanel"; }

    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut bevel);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut bevel);
    // bsSingle draws a one-pixel black frame.
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);

protected:
    void Paint(TCanvas& canvas) override;
    // Frame, bevels and the centred caption over what is already painted.
    void PaintFrame(TCanvas& canvas);

private:
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
    TBorderStyle borderStyle_ = bsNone;
};

// Gives a picture its control's transparency: bitmaps and the pictures drawn
// like them follow the control, metafiles and icons keep their own. Changes
// the picture (and so runs its owner's change event) only when it differs.
void SetPictureTransparency(TGraphic* graphic, bool transparent);

// Shows its picture's graphic, drawn with TCanvas::StretchDraw: into its
// whole client area when Stretch, at the picture's size otherwise (centred
// when Center, at the top left when not). A transparent picture is drawn over
// what lies beneath the control. Every change of the picture repaints it.
class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;
    std::string ClassName() const override { return "TImage"; }

    TPicture& Picture() { return *picture_; }
    void SetPicture(const TPicture& picture) { picture_->Assign(&picture); }
    // Takes the picture's size whenever the picture changes.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);
    bool Center() const { return center_; }
    void SetCenter(bool center);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);
    // Where the graphic is drawn, in client coordinates.
    TRect DestRect() const;

protected:
    void Paint(TCanvas& canvas) override;
    bool IsTransparent() const override;

private:
    void PictureChanged();
    std::unique_ptr<TPicture> picture_;
    bool autoSize_ = false;
    bool stretch_ = false;
    bool center_ = false;
    bool transparent_ = false;
};
