#pragma once
// A panel whose face is a two-colour gradient from left to right.

#include "ExtCtrls.h"

class TGPanel : public TPanel {
public:
    explicit TGPanel(TComponent* owner);
    std::string ClassName() const override { return "TGPanel"; }

    TColor StartColor() const { return startColor_; }
    void SetStartColor(TColor color);
    TColor EndColor() const { return endColor_; }
    void SetEndColor(TColor color);
    // The colour of column x of a face `width` pixels wide.
    TColor GradientColor(int x, int width) const;

protected:
    void Paint(TCanvas& canvas) override;

private:
    TColor startColor_ = clBtnFace;
    TColor endColor_ = clBtnFace;
};
