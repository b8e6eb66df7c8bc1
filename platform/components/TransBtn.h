#pragma once
// A picture button: its face picture stretched into its bounds over what lies
// beneath it, the caption centred on top; a click runs OnClick.

#include <memory>

#include "Controls.h"

class TTransparentButton : public TGraphicControl {
public:
    explicit TTransparentButton(TComponent* owner);
    ~TTransparentButton() override;
    std::string ClassName() const override { return "TTransparentButton"; }

    TPicture& Picture() { return *picture_; }
    // Shown instead while the mouse is over the button; empty means Picture.
    TPicture& HoverPicture() { return *hoverPicture_; }
    bool Hovered() const { return hovered_; }
    void MouseEnter() override;
    void MouseLeave() override;

protected:
    void Paint(TCanvas& canvas) override;
    bool IsTransparent() const override { return true; }

private:
    std::unique_ptr<TPicture> picture_;
    std::unique_ptr<TPicture> hoverPicture_;
    bool hovered_ = false;
};
