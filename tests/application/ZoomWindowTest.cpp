// The zoom window: its copy of the preview's picture, its fit taken at show
// time, the full-screen modal show and the right-click that ends it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>
#include <memory>

#include "OrImage.h"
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

}  // namespace
