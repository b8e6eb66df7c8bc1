// A mouse click in a list reports the item it selected.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>

#include "Forms.h"
#include "StdCtrls.h"

TEST(ListBoxClick, OnClickSeesTheItemTheMouseSelected) {
    // The final 0 keeps a platform already set in the environment. Qt reads the variable when the
    // application object is created, so it is set first.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitializeFormsUnit();
    TListBox list(nullptr);
    list.SetBounds(0, 0, 120, 100);
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) list.Items().Add(name);
    list.Widget()->show();
    std::vector<int> seen;
    list.OnClick = [&](TObject*) { seen.push_back(list.ItemIndex()); };

    QListWidget* widget = list.ListWidget();
    // visualItemRect answers in viewport coordinates, so the events are sent to the viewport and
    // not to the list widget.
    QPoint at = widget->visualItemRect(widget->item(1)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &event);
    }
    // A single entry shows that press and release fire OnClick once; its value 1 shows the
    // selection had already moved when the handler ran.
    EXPECT_EQ(seen, (std::vector<int>{1}));
}
