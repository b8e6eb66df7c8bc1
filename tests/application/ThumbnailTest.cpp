// A thumbnail of a picture larger than its slot holds a picture of the size
// it is drawn at, and shows exactly what drawing the whole picture showed:
// bitmaps of each common layout, a JPEG picture and a GIF picture.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "GIFPicture.h"
#include "ImgAspct.h"
#include "TestSupport.h"

namespace {

// Every pixel different from its neighbours, so that a pixel taken from the
// wrong place shows.
void Paint(TBitmap& bitmap, int width, int height) {
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.Canvas().SetPixels(x, y, static_cast<TColor>(RGB(x * 7, y * 5, (x ^ y) * 3)));
}

void WriteBitmap(const std::string& path, TPixelFormat format, int width, int height) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(format);
    Paint(bitmap, width, height);
    bitmap.SaveToFile(path);
}

void CopyFixture(const std::string& fixture, const std::string& path) {
    TMemoryStream file;
    file.LoadFromFile(fixture);
    file.SaveToFile(path);
}

class ThumbnailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartPlatformOnce();
        InitializeGIFPictureUnit();
    }
    static void TearDownTestSuite() { FinalizeGIFPictureUnit(); }
};

TEST_F(ThumbnailTest, HoldsItsSizeAndShowsWhatTheWholePictureShowed) {
    const std::string folder = MakeTemporaryFolder();
    struct Case {
        std::string name;
        std::function<void(const std::string&)> make;
        int width, height;
    } cases[] = {
        {"wide24.bmp", [](const std::string& p) { WriteBitmap(p, TPixelFormat::pf24bit, 400, 300); }, 400, 300},
        {"tall8.bmp", [](const std::string& p) { WriteBitmap(p, TPixelFormat::pf8bit, 250, 500); }, 250, 500},
        {"wide32.bmp", [](const std::string& p) { WriteBitmap(p, TPixelFormat::pf32bit, 700, 200); }, 700, 200},
        {"photo.jpg", [](const std::string& p) { CopyFixture(PLATFORM_FIXTURE_DIR "/jpeg/smooth.jpg", p); }, 640, 480},
        {"plasma.gif", [](const std::string& p) { CopyFixture(GIF_FIXTURE_DIR "/bench_plasma.gif", p); }, 800, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        c.make(path);
        TImageAspect slot(nullptr);
        slot.SetBounds(0, 0, 135, 100);
        const TRect rect = TImageAspect::FitRect(135, 100, c.width, c.height);

        // What the slot showed when it drew the whole picture.
        TPicture whole;
        whole.LoadFromFile(path);
        TBitmap expected;
        expected.Assign(&slot.PaintOffscreen());
        expected.Canvas().StretchDraw(rect, whole.Graphic());

        slot.Picture().LoadFromFile(path);
        EXPECT_EQ(slot.Picture().Width(), rect.Width());
        EXPECT_EQ(slot.Picture().Height(), rect.Height());
        EXPECT_EQ(slot.AspectRect(), rect);
        const TBitmap& shown = slot.PaintOffscreen();
        int different = 0;
        for (int y = 0; y < 100; ++y)
            different += std::memcmp(shown.ScanLine(y), expected.ScanLine(y), 135 * 4) != 0;
        EXPECT_EQ(different, 0);
    }
}

TEST_F(ThumbnailTest, PicturesThatFitStayWhole) {
    const std::string folder = MakeTemporaryFolder();
    WriteBitmapFile(folder + "/small.bmp", 100, 50);
    TImageAspect slot(nullptr);
    slot.SetBounds(0, 0, 135, 100);
    slot.Picture().LoadFromFile(folder + "/small.bmp");
    EXPECT_EQ(slot.Picture().Width(), 100);
    EXPECT_EQ(slot.AspectRect(), Rect(0, 16, 135, 83));
}

}  // namespace
