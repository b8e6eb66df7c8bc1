// One picture, one look: a PNG with transparency shows the same colours in
// the preview, in the zoom and in its thumbnail, the colours that drawing
// its bitmap gives (alpha and key colours are not applied in any of them).

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "ImgAspct.h"
#include "OrImage.h"
#include "PNGGraphic.h"
#include "Programme.h"
#include "TestSupport.h"
#include "Zooms.h"

namespace {

class TransparentPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartPlatformOnce();
        TPicture::RegisterFileFormat("png", "PNG", TPNGGraphic::StaticClass());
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
        TPicture::UnregisterGraphicClass(TPNGGraphic::StaticClass());
    }

    std::unique_ptr<TPrincipalForm> main_;
    std::unique_ptr<TViewForm> zoom_;
};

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

TEST_F(TransparentPictureTest, ShowsTheSameColoursInThePreviewTheZoomAndItsThumbnail) {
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
