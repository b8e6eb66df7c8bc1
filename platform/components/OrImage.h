#pragma once
// A plain picture control: its picture is drawn stretched into its bounds.

#include <memory>

#include "Controls.h"

class TOrImage : public TGraphicControl {
public:
    explicit TOrImage(TComponent* owner);
    ~TOrImage() override;
    std::string ClassName() const override { return "TOrImage"; }

    TPicture& Picture() { return *picture_; }

protected:
    void Paint(TCanvas& canvas) override;
    bool IsTransparent() const override { return true; }

private:
    std::unique_ptr<TPicture> picture_;
};
