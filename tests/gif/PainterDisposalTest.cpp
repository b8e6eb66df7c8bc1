// What the painter shows after each frame: disposal methods and
// transparency, compared with ImageMagick's coalesced frames over an opaque
// background.

#include <sstream>

#include "PainterTestSupport.h"

using namespace painter_test;

namespace {

constexpr TColor Background = 0x996633;  // #336699

using gifmodel::Pixels;
using gifmodel::ReadPPM;

Pixels PixelsOf(TBitmap& bitmap) {
    Pixels pixels;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) pixels.push_back(bitmap.Canvas().Pixels(x, y));
    return pixels;
}

std::string Describe(const Pixels& pixels, int width) {
    std::ostringstream out;
    for (size_t i = 0; i < pixels.size(); ++i)
        out << std::hex << pixels[i] << ((i + 1) % size_t(width) == 0 ? "\n" : " ");
    return out.str();
}

struct Reference {
    std::vector<Pixels> frames;
    int width = 0, height = 0;
};

struct Animation {
    const char* folder;
    const char* name;
    int frames;
};

Reference Coalesced(const Animation& animation) {
    Reference reference;
    for (int i = 0; i < animation.frames; ++i)
        reference.frames.push_back(ReadPPM(std::string(FIXTURE_DIR) + "/" + animation.folder + "/" + animation.name +
                                               "-" + std::to_string(i) + ".ppm",
                                           reference.width, reference.height));
    return reference;
}

void LoadFixture(TGIFPicture& picture, const Animation& animation) {
    picture.LoadFromStream(
        *gifmodel::StreamOf(gifmodel::Fixture(std::string(animation.folder) + "/" + animation.name + ".gif")));
}

class PainterComposition : public testing::TestWithParam<Animation> {};

// A painter onto a bitmap of the picture's size.
TEST_P(PainterComposition, ShowsTheCoalescedFrames) {
    const Animation& animation = GetParam();
    const Reference reference = Coalesced(animation);
    FakeClock clock;
    TGIFPicture picture;
    LoadFixture(picture, animation);
    ASSERT_EQ(picture.GetWidth(), reference.width);
    auto target = SolidBitmap(reference.width, reference.height, Background);
    std::vector<Pixels> shown;
    picture.OnFramePainted = [&](TObject*) { shown.push_back(PixelsOf(*target)); };

    RunPainter(picture, *target, picture.DrawFlags(), [&] { return shown.size() >= size_t(animation.frames); });
    picture.StopAllPainters();

    ASSERT_GE(shown.size(), size_t(animation.frames));
    for (int i = 0; i < animation.frames; ++i)
        EXPECT_EQ(shown[i], reference.frames[i]) << "frame " << i << "\nours:\n"
                                                 << Describe(shown[i], reference.width) << "reference:\n"
                                                 << Describe(reference.frames[i], reference.width);
}

// Draw with the default flags: the painter composes into the picture's
// buffer, which starts as a copy of what lay behind the picture.
TEST_P(PainterComposition, DrawComposesTheBuffer) {
    const Animation& animation = GetParam();
    const Reference reference = Coalesced(animation);
    FakeClock clock;
    TGIFPicture picture;
    LoadFixture(picture, animation);
    auto control = SolidBitmap(reference.width, reference.height, Background);
    std::vector<Pixels> shown;
    picture.OnFramePainted = [&](TObject*) { shown.push_back(PixelsOf(*picture.BufferBitmap())); };

    picture.Draw(control->Canvas(), Rect(0, 0, reference.width, reference.height));
    // Draw returns once the first frame is in the buffer, and shows it.
    EXPECT_EQ(PixelsOf(*control), reference.frames[0]);
    WaitPumpingSynchronize([&] { return shown.size() >= size_t(animation.frames); }, false);
    picture.StopAllPainters();

    for (int i = 0; i < animation.frames; ++i)
        EXPECT_EQ(shown[i], reference.frames[i]) << "frame " << i << "\nours:\n"
                                                 << Describe(shown[i], reference.width) << "reference:\n"
                                                 << Describe(reference.frames[i], reference.width);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PainterComposition,
                         // Frames partly off the screen, wholly off it and at left 65535: only
                         // their parts on the screen show.
                         testing::Values(Animation{"painter", "restore", 5}, Animation{"painter", "previous", 4},
                                         Animation{"suite", "frames-off-screen", 5}),
                         [](const testing::TestParamInfo<Animation>& info) {
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

// Hand-built 4 x 4 pictures of full frames: frame i is all colour index
// i % 3 + 1 of the builder's global table, which is colour
// (40 i, 70 i, 90 i) for index i; some frames are transparent at (0, 0),
// where what lies beneath shows what the disposals left.
TColor IndexColor(int index) { return TColor(RGB(BYTE(index * 40), BYTE(index * 70), BYTE(index * 90))); }

struct DisposalCase {
    const char* name;
    std::vector<int> disposals;
    std::vector<bool> transparentCorners;
    TGIFDrawFlags extraFlags;
    // The colour of pixel (0, 0) after each frame of two passes.
    std::vector<TColor> expected;
};

std::ostream& operator<<(std::ostream& out, const DisposalCase& c) { return out << c.name; }

class PainterDisposal : public testing::TestWithParam<DisposalCase> {};

TEST_P(PainterDisposal, LeavesWhatItsDisposalsSay) {
    const DisposalCase& c = GetParam();
    FakeClock clock;
    TGIFPicture picture;
    Load(picture, painter_test::Animation(std::vector<int>(c.disposals.size(), 10), LoopExtension{2}, c.disposals,
                                          c.transparentCorners));
    auto target = SolidBitmap(4, 4, Background);
    std::vector<TColor> shown;
    picture.OnFramePainted = [&](TObject*) { shown.push_back(target->Canvas().Pixels(0, 0)); };

    RunPainter(picture, *target, dfThreaded | dfTransparent | dfAnimate | dfRepeat | c.extraFlags,
               [] { return false; });

    EXPECT_EQ(shown, c.expected);
}

const TColor B = Background, C1 = IndexColor(1), C2 = IndexColor(2), C3 = IndexColor(3);

INSTANTIATE_TEST_SUITE_P(
    Cases, PainterDisposal,
    testing::Values(
        // Without restoring frames the painter draws straight onto the
        // target, whatever the disposal values.
        DisposalCase{"KeptFramesShowThrough", {1, 0, 6}, {false, true, true}, 0, {C1, C1, C1, C1, C1, C1}},
        // An undefined disposal method counts as "do not dispose": the frame
        // is shown and kept, also in a painter that composes in buffers.
        DisposalCase{"UndefinedDisposalIsKept", {5, 2, 1}, {false, true, true}, 0, {C1, C1, B, C1, C1, B}},
        // Clearing at the start of each pass restores the first frame's area
        // before it is painted, so the last frame does not show through it.
        DisposalCase{"WithoutClearEachLoop", {1, 1, 1}, {true, false, false}, 0, {B, C2, C3, C3, C2, C3}},
        DisposalCase{"ClearEachLoop", {1, 1, 1}, {true, false, false}, dfClearEachLoop, {B, C2, C3, B, C2, C3}}),
    [](const testing::TestParamInfo<DisposalCase>& info) { return std::string(info.param.name); });

}  // namespace
