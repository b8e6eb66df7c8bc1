// The zoom window: its copy of the preview's picture, its fit taken at show
// time, the full-screen modal show that a click on the preview or its box
// opens, the right-click that ends it, and one look for a picture in the
// preview, the zoom and the thumbnail.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "ImgAspct.h"
#include "OrImage.h"
#include "PNGGraphic.h"
#include "Programme.h"
#include "TestSupport.h"
#include "Zooms.h"

namespace {

class ZoomWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartPlatformOnce();
        ASSERT_EQ(chdir(MakeTemporaryFolder().c_str()), 0);
        main_ = std::make_unique<TPrincipalForm>(nullptr);
        PrincipalForm = main_.get();
        main_->DoCreate();
        zoom_ = std::make_unique<TViewForm>(nullptr);
        ViewForm = zoom_.get();
        zoom_->DoCreate();
    }
    void TearDown() override {
        zoom_.reset();
        main_.reset();
        ViewForm = nullptr;
        PrincipalForm = nullptr;
    }

    void SetPreview(int width, int height) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(TPixelFormat::pf8bit);
        bitmap.SetSize(width, height);
        main_->Image1->Picture().SetGraphic(&bitmap);
    }
    TRect ZoomBounds() const { return zoom_->Image1->BoundsRect(); }
    // How often `action` opened the zoom; each zoom is closed at once by a
    // right-click, after noting the width of the picture it showed.
    int ZoomsOpenedBy(const std::function<void()>& action, int& shownWidth) {
        int opened = 0;
        QTimer closer;
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!zoom_->Visible()) return;
            ++opened;
            shownWidth = zoom_->Image1->Picture().Width();
            zoom_->Image1->DoContextPopup(TPoint{});
        });
        closer.start();
        action();
        return opened;
    }

    std::unique_ptr<TPrincipalForm> main_;
    std::unique_ptr<TViewForm> zoom_;
};

TEST_F(ZoomWindowTest, FitsThePreviewPictureIntoTheBoxAsItIsAtShowTime) {
    struct Case {
        int width, height;
        TRect expected;
    };
    const Case cases[] = {
        {3000, 1000, Bounds(5, 195, 1014, 338)},
        {1000, 3000, Bounds(392, 5, 239, 718)},
        {200, 100, Bounds(412, 314, 200, 100)},
    };
    zoom_->SetBounds(0, 0, 1024, 728);
    ASSERT_EQ(zoom_->ScrollBox1->Width(), 1024);
    for (const Case& c : cases) {
        SetPreview(c.width, c.height);
        zoom_->FormShow(zoom_.get());
        EXPECT_EQ(ZoomMaxWidth, 1014);
        EXPECT_EQ(ZoomMaxHeight, 718);
        EXPECT_EQ(ZoomBounds(), c.expected) << c.width << " x " << c.height;
    }
}

TEST_F(ZoomWindowTest, OwnsACopyOfThePreviewPicture) {
    SetPreview(300, 200);
    zoom_->FormShow(zoom_.get());
    TGraphic* copy = zoom_->Image1->Picture().Graphic();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, main_->Image1->Picture().Graphic());
    EXPECT_EQ(&copy->ClassType(), &TBitmap::StaticClass());
    main_->Image1->Picture().SetGraphic(nullptr);
    EXPECT_EQ(zoom_->Image1->Picture().Width(), 300);

    // An empty preview gives an empty zoom in the middle of the box.
    zoom_->SetBounds(0, 0, 1024, 728);
    zoom_->FormShow(zoom_.get());
    EXPECT_EQ(zoom_->Image1->Picture().Graphic(), nullptr);
    EXPECT_EQ(ZoomBounds(), Bounds(512, 364, 0, 0));
}

TEST_F(ZoomWindowTest, PreviewClickShowsItFullScreenOnTopUntilARightClick) {
    SetPreview(300, 200);
    ASSERT_GT(Screen->Width(), 300);
    for (int show = 1; show <= 2; ++show) {
        SCOPED_TRACE(show);
        bool visible = false;
        TRect window, picture;
        TFormStyle style = fsNormal;
        QTimer::singleShot(0, [&] {
            visible = zoom_->Visible();
            window = zoom_->BoundsRect();
            style = zoom_->FormStyle();
            picture = ZoomBounds();
            zoom_->Image1->DoContextPopup(TPoint{});
        });
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [&] { zoom_->SetModalResult(mrAbort); });
        safety.start(10000);

        main_->Image1->Click();
        EXPECT_TRUE(safety.isActive()) << "the right-click did not close the zoom";
        EXPECT_TRUE(visible);
        EXPECT_FALSE(zoom_->Visible());
        EXPECT_EQ(style, fsStayOnTop);
        EXPECT_EQ(window, Bounds(0, 0, Screen->Width(), Screen->Height()));
        // The window was screen-sized when it was created: each show fits
        // the picture into that box, here at its own size.
        EXPECT_EQ(picture, Bounds((Screen->Width() - 300) / 2, (Screen->Height() - 200) / 2, 300, 200));
    }
}

// A left click at `at` of the preview box, delivered to whatever lies there
// as the window system would.
void ClickPreviewBox(TScrollBox* box, QPoint at) {
    QWidget* content = box->ClientWidget();
    QWidget* target = content->childAt(at) != nullptr ? content->childAt(at) : content;
    QPointF local = target->mapFrom(content, at);
    QPointF global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The box's click is the picture's: beside a small picture, on it, and on an
// empty preview, one click opens one zoom.
TEST_F(ZoomWindowTest, AClickOnThePreviewOrBesideItInItsBoxOpensTheZoom) {
    struct Case {
        int width, height;  // of the preview's picture; 0 for none
        QPoint at;          // in the box
    };
    const Case cases[] = {{40, 30, {3, 3}}, {40, 30, {150, 120}}, {40, 30, {80, 64}}, {0, 0, {80, 64}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " at " + std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
        if (c.width > 0) SetPreview(c.width, c.height);
        else main_->Image1->Picture().SetGraphic(nullptr);
        main_->AdjustImage();
        int shownWidth = -1;
        EXPECT_EQ(ZoomsOpenedBy([&] { ClickPreviewBox(main_->ScrollBox1, c.at); }, shownWidth), 1);
        EXPECT_EQ(shownWidth, c.width);
    }
}

std::string FixtureBytes(const std::string& name) {
    std::ifstream in(std::string(FIXTURE_DIR) + "/transparency/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The colour a control shows at the centre of pixel (x, y) of its picture
// drawn into `place` of it.
COLORREF ShownAt(TControl& control, const TRect& place, int x, int y, int width, int height) {
    TBitmap& shown = control.PaintOffscreen();
    int atX = place.Left + (2 * x + 1) * place.Width() / (2 * width);
    int atY = place.Top + (2 * y + 1) * place.Height() / (2 * height);
    return GetPixel(shown.Canvas().Handle(), atX, atY);
}

// One picture, one look: a PNG with transparency shows the same colours in
// the preview, in the zoom and in its thumbnail, the colours that drawing
// its bitmap gives (neither alpha nor a key colour is applied in any).
TEST_F(ZoomWindowTest, ATransparentPictureLooksTheSameInThePreviewTheZoomAndItsThumbnail) {
    struct PNGRegistration {
        PNGRegistration() { TPicture::RegisterFileFormat("png", "PNG", TPNGGraphic::StaticClass()); }
        ~PNGRegistration() { TPicture::UnregisterGraphicClass(TPNGGraphic::StaticClass()); }
    } registration;
    struct Point {
        int x, y;
        COLORREF colour;
    };
    struct Case {
        const char* file;
        Point points[3];
    } cases[] = {
        // Transparent (stored black), opaque red, half-transparent green.
        {"rgba.png", {{30, 15, RGB(0, 0, 0)}, {5, 20, RGB(255, 0, 0)}, {5, 5, RGB(0, 255, 0)}}},
        {"palette-trns.png", {{30, 15, RGB(0, 0, 0)}, {5, 20, RGB(255, 0, 0)}, {5, 5, RGB(255, 0, 0)}}},
        {"rgb-trns.png", {{30, 15, RGB(0, 0, 0)}, {5, 20, RGB(255, 0, 0)}, {5, 5, RGB(255, 0, 0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string folder = MakeTemporaryFolder();
        WriteBytes(folder + "/" + c.file, FixtureBytes(c.file));
        main_->DirectoryListBox1->SetDirectory(folder);  // previews its first file
        main_->FileListBox1->SetItemIndex(0);
        main_->FileListBox1DblClick(main_->FileListBox1);
        zoom_->FormShow(zoom_.get());
        ASSERT_EQ(main_->Image1->Picture().Width(), 40);
        ASSERT_EQ(zoom_->Image1->Picture().Width(), 40);
        TImageAspect& thumbnail = *main_->Thumbnail(1);
        ASSERT_EQ(thumbnail.Picture().Width(), 40);

        for (const Point& p : c.points) {
            SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
            EXPECT_EQ(ShownAt(*main_->Image1, main_->Image1->ClientRect(), p.x, p.y, 40, 30), p.colour);
            EXPECT_EQ(ShownAt(*zoom_->Image1, zoom_->Image1->ClientRect(), p.x, p.y, 40, 30), p.colour);
            EXPECT_EQ(ShownAt(thumbnail, thumbnail.AspectRect(), p.x, p.y, 40, 30), p.colour);
        }
        main_->TransparentButton3Click(nullptr);
    }
}

}  // namespace
