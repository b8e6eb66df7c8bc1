// The flat look.

#include "XPMenu.h"

#include <QFrame>
#include <QPushButton>
#include <QWidget>

// Flattens the frames and buttons found at any depth when the form is shown, leaving frames
// without a shape alone.
void TXPMenu::FormShowing(TForm& form) {
    if (!active_ || form.Widget() == nullptr) return;
    for (QFrame* frame : form.Widget()->findChildren<QFrame*>())
        if (frame->frameShape() != QFrame::NoFrame) frame->setFrameShadow(QFrame::Plain);
    for (QPushButton* button : form.Widget()->findChildren<QPushButton*>()) button->setFlat(true);
}
