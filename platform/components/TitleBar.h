#pragma once
// Removes its form's caption bar when it is created; the form keeps its
// client size. The component itself is never seen.

#include "Classes.h"

class TForm;

class TTitlebar : public TComponent {
public:
    // The owner is the form whose caption bar goes.
    explicit TTitlebar(TComponent* owner);
    std::string ClassName() const override { return "TTitlebar"; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }

private:
    bool visible_ = false;
};
