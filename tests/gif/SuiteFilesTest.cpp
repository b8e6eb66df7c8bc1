// GIF files of kinds that encoders in the wild write and other viewers show,
// built by hand (fixtures/suite/make_suite.py): a table that fills up without
// a clear code, minimum code sizes 1 and 9 to 11, frames off the screen, a
// short loop block, an application block of size 9, and no colour table at
// all. Our frames are compared with giflib's, or with ImageMagick's where
// giflib refuses the file; the animation off its screen is compared with
// ImageMagick's coalesced frames in PainterDisposalTest.cpp.

#include <gtest/gtest.h>

#include "GIFModelTestSupport.h"

using namespace gifmodel;

namespace {

Bytes SuiteFile(const std::string& name) { return Fixture("suite/" + name); }

std::vector<TGIFSubImage*> FramesWithPixels(TGIFPicture& picture) {
    std::vector<TGIFSubImage*> frames;
    for (int i = 0; i < picture.Frames().ItemCount(); ++i)
        if (!picture.Frame(i)->IsEmpty()) frames.push_back(picture.Frame(i));
    return frames;
}

struct GiflibCase {
    const char* file;
    std::vector<std::string> warnings;
};

class SuiteFilesLikeGiflib : public testing::TestWithParam<GiflibCase> {};

TEST_P(SuiteFilesLikeGiflib, KeepEveryFrameWithGiflibsPixels) {
    const GiflibCase& c = GetParam();
    const Bytes file = SuiteFile(c.file);
    ASSERT_FALSE(file.empty());
    Loaded loaded(file);
    EXPECT_EQ(loaded.warnings.messages, c.warnings);
    const GiflibFile reference(file);
    ASSERT_TRUE(reference.ok()) << "giflib error " << reference.error;
    const auto frames = FramesWithPixels(loaded.picture);
    ASSERT_EQ(int(frames.size()), reference.gif->ImageCount);
    for (int i = 0; i < reference.gif->ImageCount; ++i) {
        SCOPED_TRACE(i);
        const SavedImage& image = reference.gif->SavedImages[i];
        ASSERT_EQ(frames[i]->Width(), image.ImageDesc.Width);
        ASSERT_EQ(frames[i]->Height(), image.ImageDesc.Height);
        EXPECT_EQ(Bytes(frames[i]->Pixels(), frames[i]->Pixels() + frames[i]->PixelCount()),
                  Bytes(image.RasterBits, image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SuiteFilesLikeGiflib,
    testing::Values(GiflibCase{"deferred-clear.gif", {}}, GiflibCase{"deferred-clear-late.gif", {}},
                    GiflibCase{"code-size-1.gif", {}},
                    // Passed over with a warning: the loop extension says
                    // nothing reliable, the application block has no identifier.
                    GiflibCase{"loop-short.gif", {"Invalid GIF data"}},
                    GiflibCase{"application-size-9.gif", {"Unsupported Application Extension block size"}}),
    [](const testing::TestParamInfo<GiflibCase>& info) {
        std::string name = info.param.file;
        std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        return name;
    });

TEST(SuiteFiles, PassedOverBlocksLeaveTheOtherExtensions) {
    Loaded loop(SuiteFile("loop-short.gif"));
    ASSERT_EQ(loop.picture.Frames().ItemCount(), 2);
    ASSERT_EQ(loop.picture.Frame(0)->ExtensionList().ItemCount(), 1);
    EXPECT_NE(loop.picture.Frame(0)->ControlExtension(), nullptr);
    Loaded application(SuiteFile("application-size-9.gif"));
    ASSERT_EQ(application.picture.Frames().ItemCount(), 2);
    ASSERT_EQ(application.picture.Frame(1)->ExtensionList().ItemCount(), 1);
    EXPECT_NE(application.picture.Frame(1)->ControlExtension(), nullptr);
}

TEST(SuiteFiles, WideMinimumCodeSizesShowImageMagicksPixels) {
    for (int size : {9, 10, 11}) {
        const std::string name = "code-size-" + std::to_string(size);
        SCOPED_TRACE(name);
        int width = 0, height = 0;
        const Pixels reference = ReadPPM(std::string(FIXTURE_DIR) + "/suite/" + name + ".ppm", width, height);
        Loaded loaded(SuiteFile(name + ".gif"));
        EXPECT_TRUE(loaded.warnings.messages.empty());
        ASSERT_EQ(loaded.picture.Width(), width);
        ASSERT_EQ(loaded.picture.Height(), height);
        TGIFSubImage& frame = *loaded.picture.Frame(0);
        TGIFColorMap& colors = loaded.picture.Header().GlobalColorMap();
        Pixels ours;
        for (int i = 0; i < frame.PixelCount(); ++i) ours.push_back(colors.ColorAt(frame.Pixels()[i]));
        EXPECT_EQ(ours, reference);
    }
}

TEST(SuiteFiles, NoColourTableIsRefusedWhenLoading) {
    TGIFPicture picture;
    auto stream = StreamOf(SuiteFile("no-color-table.gif"));
    try {
        picture.LoadFromStream(*stream);
        ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
        // The preview stays empty without a message for this exception.
        EXPECT_NE(dynamic_cast<const GIFException*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "No global or local color table defined");
    }
    EXPECT_EQ(stream->Position(), 0);
}

TEST(SuiteFiles, FrameFarLargerThanItsScreenShowsItsPartOnTheScreen) {
    // A damaged 54-byte file: a 1538 x 17408 frame at (3, 2) of a 4 x 4
    // screen, four pixels of data (indexes 1, 2, 3, 4), the rest index 0.
    Loaded loaded(SuiteFile("frame-larger-than-screen.gif"));
    EXPECT_EQ(loaded.picture.Width(), 4);
    EXPECT_EQ(loaded.picture.Height(), 4);
    constexpr TColor Background = 0x996633;
    auto target = std::make_unique<TBitmap>();
    target->SetPixelFormat(TPixelFormat::pf24bit);
    target->SetSize(4, 4);
    target->Canvas().Brush().SetColor(Background);
    target->Canvas().FillRect(Rect(0, 0, 4, 4));
    loaded.picture.Draw(target->Canvas(), Rect(0, 0, 4, 4));
    TGIFColorMap& colors = loaded.picture.Header().GlobalColorMap();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const TColor expected = x != 3 || y < 2 ? Background : colors.ColorAt(y == 2 ? 1 : 0);
            EXPECT_EQ(target->Canvas().Pixels(x, y), expected);
        }
    // Only that part is rendered, and the picture of the screen is 4 x 4.
    TBitmap* rendered = loaded.picture.Frame(0)->FrameBitmap();
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(rendered->Width(), 1);
    EXPECT_EQ(rendered->Height(), 2);
    TBitmap* composed = loaded.picture.ComposedBitmap();
    EXPECT_EQ(composed->Width(), 4);
    EXPECT_EQ(composed->Height(), 4);
}

}  // namespace
