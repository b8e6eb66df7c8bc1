// Controls: canvas painting of pictures, context menus and the wheel.

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QWheelEvent>

#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"

namespace {

// The setup runs once for the suite, not per test, so the tests share one initialised forms unit
// and must not count on a fresh one.
class ControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt reads this variable when its application object is built, so it is set before the
        // forms unit starts. The last argument 0 leaves a platform already chosen in the
        // environment in place.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        InitializeFormsUnit();
    }
};

// A 32-bit bitmap of 2 x 2 pixels: red, green / blue, white.
std::unique_ptr<TBitmap> FourColours() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(2, 2);
    const uint32_t colours[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};  // 0xRRGGBB
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) static_cast<uint32_t*>(bitmap->ScanLine(y))[x] = colours[y][x];
    return bitmap;
}

// The mask drops the top byte, which carries no colour, so the result compares directly with
// 0xRRGGBB values. Neither x nor y is checked against the bitmap's size.
uint32_t PixelAt(TBitmap& image, int x, int y) { return static_cast<const uint32_t*>(image.ScanLine(y))[x] & 0xFFFFFF; }

// A COLORREF holds red in its low byte while the bitmap's words hold blue there, so the channels
// are taken apart and put back in the other order: RGB(255, 0, 0) is 0x0000FF as a COLORREF and
// comes out as 0xFF0000. ColorToRGB runs first because a TColor may name a system colour.
uint32_t Rgb(TColor color) {
    COLORREF c = static_cast<COLORREF>(ColorToRGB(color));
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

TEST_F(ControlsTest, ImageDrawsItsPictureStretchedOrCentredOverItsParent) {
    TForm form(nullptr);
    form.SetColor(clTeal);
    TImage image(nullptr);
    image.SetParent(&form);
    image.SetBounds(0, 0, 4, 4);
    image.SetStretch(true);
    auto bitmap = FourColours();
    image.Picture().SetGraphic(bitmap.get());

    TBitmap& stretched = image.PaintOffscreen();
    ASSERT_EQ(stretched.Width(), 4);
    const uint32_t expected[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // At twice the size a source pixel covers a 2 x 2 block, and the integer divisions find it:
    // (3, 1) gives 0 * 2 + 1, the green entry.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(stretched, x, y), expected[(y / 2) * 2 + x / 2]) << x << "," << y;

    image.SetStretch(false);
    image.SetCenter(true);
    // The free space is halved and rounded down: (6 - 2) / 2 = 2 across and (5 - 2) / 2 = 1 down,
    // hence the rectangle at (2, 1).
    image.SetBounds(0, 0, 6, 5);
    EXPECT_EQ(image.DestRect(), Bounds(2, 1, 2, 2));
    TBitmap& centred = image.PaintOffscreen();
    EXPECT_EQ(PixelAt(centred, 2, 1), 0xFF0000u);
    // Less the offset (2, 1) this is source pixel (1, 1), the white one.
    EXPECT_EQ(PixelAt(centred, 3, 2), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(centred, 0, 0), Rgb(clTeal));  // the parent shows around it
    EXPECT_EQ(PixelAt(centred, 5, 4), Rgb(clTeal));

    // Without a graphic the image draws nothing of its own, so the pixel that was red a moment ago
    // shows the form's colour.
    image.Picture().SetGraphic(nullptr);
    EXPECT_EQ(PixelAt(image.PaintOffscreen(), 2, 1), Rgb(clTeal));
}

TEST_F(ControlsTest, AutoSizedImageFollowsEveryPictureChange) {
    TImage image(nullptr);
    image.SetAutoSize(true);
    auto bitmap = FourColours();
    image.Picture().SetGraphic(bitmap.get());
    EXPECT_EQ(image.Width(), 2);
    // The change bypasses the image, so the new width can reach it only if the graphic reports its
    // change up through the picture.
    image.Picture().Graphic()->SetWidth(7);  // the graphic itself changes
    EXPECT_EQ(image.Width(), 7);
}

TEST_F(ControlsTest, RightClickOnAChildPopsUpTheFormsMenu) {
    TForm form(nullptr);
    TPopupMenu menu(nullptr);
    form.SetPopupMenu(&menu);
    TPanel panel(nullptr);
    panel.SetParent(&form);
    TLabel label(nullptr);
    label.SetParent(&panel);
    int popups = 0;
    menu.OnPopup = [&](TObject* sender) {
        EXPECT_EQ(sender, &menu);
        ++popups;
    };
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(10, 10));
    // sendEvent delivers before it returns, so the counter can be read at once. Neither the label
    // nor the panel has a menu, so the search climbs both parents to the form, and PopupComponent
    // names the form, not the label clicked.
    QCoreApplication::sendEvent(label.Widget(), &event);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(menu.PopupComponent(), &form);

    TPopupMenu own(nullptr);  // a control's own menu comes first
    label.SetPopupMenu(&own);
    int ownPopups = 0;
    own.OnPopup = [&](TObject*) { ++ownPopups; };
    QCoreApplication::sendEvent(label.Widget(), &event);
    EXPECT_EQ(ownPopups, 1);
    EXPECT_EQ(popups, 1);
}

TEST_F(ControlsTest, HandledWheelLeavesTheListWhereItWas) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 200);
    TListBox list(nullptr);
    list.SetParent(&form);
    list.SetBounds(0, 0, 100, 60);
    for (int i = 0; i < 100; ++i) list.Items().Add("line " + std::to_string(i));
    form.Show();
    // The list needs its layout done before the scroll bar has a range. With a maximum of 0 the
    // later check for value 0 would pass whether or not the wheel was handled.
    QCoreApplication::processEvents();
    QScrollBar* bar = list.ListWidget()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    auto turn = [&] {
        // An angle of -120 is one notch down, the direction in which a list standing at the top
        // can still move. The event goes to the viewport, the widget of a Qt scroll area that
        // receives the wheel.
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list.ListWidget()->viewport(), &event);
    };
    int calls = 0;
    form.OnMouseWheel = [&](TObject*, TShiftState, int delta, const TPoint&, bool& handled) {
        EXPECT_EQ(delta, -120);
        ++calls;
        handled = true;
    };
    turn();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(bar->value(), 0);

    // This handler counts but leaves the flag as it came, so the scrolling below also shows that
    // the flag starts out false.
    form.OnMouseWheel = [&](TObject*, TShiftState, int, const TPoint&, bool&) { ++calls; };
    turn();
    EXPECT_EQ(calls, 2);
    EXPECT_GT(bar->value(), 0);  // unhandled: the list scrolls
    form.Hide();
}

}  // namespace
