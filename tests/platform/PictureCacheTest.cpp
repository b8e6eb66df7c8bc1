// Loading a file again: an unchanged file is not decoded again, and the copy
// it gets behaves as a fresh load would; a changed file is read again.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "Graphics.h"

namespace {

// A bitmap that counts how often it decodes a file.
class TCountedBitmap : public TBitmap {
    DECLARE_GRAPHIC_CLASS(TCountedBitmap)
public:
    void LoadFromStream(TStream& stream) override {
        ++Decodes;
        TBitmap::LoadFromStream(stream);
    }
    static inline int Decodes = 0;
};
GRAPHIC_CLASS_IMPLEMENTATION(TCountedBitmap, TBitmap)

// A 24-bit picture of one colour.
void WritePicture(const std::string& path, int width, int height, TColor color) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    bitmap.Canvas().Brush().SetColor(color);
    bitmap.Canvas().FillRect(Rect(0, 0, width, height));
    bitmap.SaveToFile(path);
}

void SetModificationTime(const std::string& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class PictureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        TPicture::RegisterFileFormat("counted", "Counted bitmap", TCountedBitmap::StaticClass());
        TCountedBitmap::Decodes = 0;
        // Tests may run side by side in separate processes: each has its file.
        path_ = testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + ".counted";
    }
    void TearDown() override {
        TPicture::UnregisterGraphicClass(TCountedBitmap::StaticClass());
        std::remove(path_.c_str());
    }
    static TColor PixelOf(TPicture& picture) {
        return static_cast<TBitmap*>(picture.Graphic())->Canvas().Pixels(0, 0);
    }
    std::string path_;
};

TEST_F(PictureCacheTest, AnUnchangedFileIsDecodedOnceAndItsCopiesStayApart) {
    WritePicture(path_, 4, 3, clRed);
    TPicture first, second, third;
    first.LoadFromFile(path_);
    second.LoadFromFile(path_);
    EXPECT_EQ(TCountedBitmap::Decodes, 1);
    ASSERT_NE(dynamic_cast<TCountedBitmap*>(second.Graphic()), nullptr);
    EXPECT_EQ(second.Width(), 4);
    EXPECT_EQ(second.Height(), 3);

    // Drawing on one copy reaches neither the other nor a later load.
    static_cast<TBitmap*>(first.Graphic())->Canvas().SetPixels(0, 0, clBlue);
    EXPECT_EQ(PixelOf(first), clBlue);
    EXPECT_EQ(PixelOf(second), clRed);
    third.LoadFromFile(path_);
    EXPECT_EQ(PixelOf(third), clRed);
    EXPECT_EQ(TCountedBitmap::Decodes, 1);

    // A plain bitmap of the same file is a picture of another class: decoded.
    TBitmap plain;
    plain.LoadFromFile(path_);
    EXPECT_EQ(TCountedBitmap::Decodes, 1);
    EXPECT_EQ(plain.Width(), 4);
}

TEST_F(PictureCacheTest, AChangedFileIsReadAgain) {
    TPicture picture;
    WritePicture(path_, 4, 3, clRed);
    SetModificationTime(path_, 1000000);
    picture.LoadFromFile(path_);

    // Another size.
    WritePicture(path_, 5, 3, clRed);
    SetModificationTime(path_, 1000000);
    picture.LoadFromFile(path_);
    EXPECT_EQ(TCountedBitmap::Decodes, 2);
    EXPECT_EQ(picture.Width(), 5);

    // The same size, another time.
    WritePicture(path_, 5, 3, clLime);
    SetModificationTime(path_, 2000000);
    picture.LoadFromFile(path_);
    EXPECT_EQ(TCountedBitmap::Decodes, 3);
    EXPECT_EQ(PixelOf(picture), clLime);

    // Replaced by another file of the same size and time.
    const std::string replacement = path_ + ".new";
    WritePicture(replacement, 5, 3, clYellow);
    SetModificationTime(replacement, 2000000);
    ASSERT_EQ(std::rename(replacement.c_str(), path_.c_str()), 0);
    picture.LoadFromFile(path_);
    EXPECT_EQ(TCountedBitmap::Decodes, 4);
    EXPECT_EQ(PixelOf(picture), clYellow);

    // A file gone raises as before, though its picture was just loaded.
    std::remove(path_.c_str());
    EXPECT_THROW(picture.LoadFromFile(path_), EFOpenError);
}

}  // namespace
