// The caption-bar remover.

#include "TitleBar.h"

#include "Forms.h"

TTitlebar::TTitlebar(TComponent* owner) : TComponent(owner) {
    // The form's size is its client size, so taking the caption bar away
    // leaves the client area as it was.
    if (auto* form = dynamic_cast<TForm*>(owner)) form->SetCaptionBarVisible(false);
}
