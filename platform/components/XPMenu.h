#pragma once
// A flat look for the controls of the owning form, applied when it is shown:
// frames drawn plain and buttons flat.

#include "Forms.h"

class TXPMenu : public TComponent, public TFormShowHook {
public:
    explicit TXPMenu(TComponent* owner) : TComponent(owner) {}
    std::string ClassName() const override { return "TXPMenu"; }
    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    void FormShowing(TForm& form) override;

private:
    bool active_ = true;
};

// The theme library the flat look draws with; nothing to set here.
class TXPThemeAPI : public TComponent {
public:
    explicit TXPThemeAPI(TComponent* owner) : TComponent(owner) {}
    std::string ClassName() const override { return "TXPThemeAPI"; }
};
