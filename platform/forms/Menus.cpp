// Context menus.

#include "Menus.h"

// Calls the OnPopup handler, if set, with the menu as sender.
void TPopupMenu::Popup(int x, int y) {
    (void)x;
    (void)y;
    if (OnPopup) OnPopup(this);
}
