// What the thumbnail box shows on the screen: sixteen pictures with the box
// scrolled to the bottom, each whole, and nothing left of them after
// "Annuler". The empty seventeenth slot, which overlaps the last row, must
// draw nothing there. Run under the offscreen platform and under Xvfb.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <memory>

#include "ImgAspct.h"
#include "Programme.h"
#include "TestSupport.h"

namespace {

TColor SlotColour(int slot) { return RGB(20 + 13 * slot, 220 - 11 * slot, 40 + 7 * slot); }

QRgb ToQRgb(TColor colour) {
    COLORREF rgb = static_cast<COLORREF>(ColorToRGB(colour));
    return qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

class ThumbnailScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartPlatformOnce();
        ASSERT_EQ(chdir(MakeTemporaryFolder().c_str()), 0);
        folder_ = MakeTemporaryFolder();
        for (int slot = 1; slot <= 16; ++slot)
            WriteBitmapFile(folder_ + "/p" + std::to_string(10 + slot) + ".bmp", 400, 300, SlotColour(slot));
        form_ = std::make_unique<TPrincipalForm>(nullptr);
        PrincipalForm = form_.get();
        form_->DoCreate();
        form_->DirectoryListBox1->SetDirectory(folder_);
        form_->Show();
        QElapsedTimer waited;
        waited.start();
        while (!form_->Widget()->windowHandle()->isExposed() && waited.elapsed() < 5000) {
            QApplication::processEvents();
            usleep(10000);
        }
        QApplication::processEvents();
    }
    void TearDown() override {
        form_->Hide();
        form_.reset();
        PrincipalForm = nullptr;
    }

    QScrollArea* Box() const { return static_cast<QScrollArea*>(form_->ScrollBox2->Widget()); }
    void ScrollToTheBottom() {
        Box()->verticalScrollBar()->setValue(Box()->verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    QImage Screen() const {
        QApplication::processEvents();
        return QGuiApplication::primaryScreen()->grabWindow(form_->Widget()->winId()).toImage();
    }

    // Every pixel of the box's visible area shows the slot that covers it
    // (its picture's colour inside its picture's place, the box's colour
    // around it) or the box's colour; the number of pixels that do not.
    int WrongPixels(const QImage& screen, bool picturesShown) const {
        QWidget* window = form_->Widget();
        QWidget* viewport = Box()->viewport();
        QRect visible(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
        const QRgb box = ToQRgb(form_->ScrollBox2->Color());
        int wrong = 0;
        for (int y = visible.top(); y <= visible.bottom(); ++y)
            for (int x = visible.left(); x <= visible.right(); ++x) {
                QRgb expected = box;
                for (int slot = 1; slot <= 16 && picturesShown; ++slot) {
                    TImageAspect* aspect = form_->Thumbnail(slot);
                    QPoint local = aspect->Widget()->mapFrom(window, QPoint(x, y));
                    if (PtInRect(aspect->AspectRect(), TPoint{local.x(), local.y()})) expected = ToQRgb(SlotColour(slot));
                }
                QRgb shown = screen.pixel(x, y) & 0xFFFFFF;
                if (shown != (expected & 0xFFFFFF)) {
                    if (wrong == 0) ADD_FAILURE() << "first wrong pixel at " << x << "," << y << ": " << std::hex << shown;
                    ++wrong;
                }
            }
        return wrong;
    }

    std::string folder_;
    std::unique_ptr<TPrincipalForm> form_;
};

TEST_F(ThumbnailScreenTest, SixteenPicturesInTheBoxScrolledToTheBottomShowWholeAndAnnulerLeavesNone) {
    ScrollToTheBottom();
    for (int row = 0; row < 16; ++row) {
        form_->FileListBox1->SetItemIndex(row);
        form_->FileListBox1DblClick(form_->FileListBox1);
        QApplication::processEvents();
    }
    ASSERT_EQ(form_->ListBox1->Items().Count(), 16);
    ASSERT_GT(Box()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(WrongPixels(Screen(), true), 0);

    // Scrolled away and back, the last rows are drawn anew.
    Box()->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    ScrollToTheBottom();
    EXPECT_EQ(WrongPixels(Screen(), true), 0);

    form_->TransparentButton3Click(nullptr);
    EXPECT_EQ(WrongPixels(Screen(), false), 0);
}

}  // namespace
