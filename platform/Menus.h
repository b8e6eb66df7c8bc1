#pragma once
// Context menus. A right-click on a control pops up its own context menu, or
// its nearest parent's; the window's menus here have no items, so popping up
// only runs OnPopup.

#include <string>

#include "Classes.h"

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* owner) : TComponent(owner) {}
    std::string ClassName() const override { return "TPopupMenu"; }

    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool value) { autoPopup_ = value; }
    // Runs OnPopup; x and y are screen coordinates.
    void Popup(int x, int y);
    TComponent* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* component) { popupComponent_ = component; }

    TNotifyEvent OnPopup;

private:
    bool autoPopup_ = true;
    TComponent* popupComponent_ = nullptr;
};
