// TGIFPicture::Draw: still pictures at once, animations through one painter
// and the picture's buffer.

#include <chrono>
#include <thread>

#include "PainterTestSupport.h"

using namespace painter_test;

namespace {

constexpr TColor Background = clWhite;
TColor IndexColor(int index) { return TColor(RGB(BYTE(index * 40), BYTE(index * 70), BYTE(index * 90))); }

int PainterCount(TGIFPicture& picture) {
    TPainterListLock lock(picture);
    return lock.List().Count();
}

// One frame, or an animation drawn without dfAnimate: its first frame, at
// once, without a painter or a buffer.
TEST(Draw, StillPicturesAreDrawnAtOnce) {
    for (const auto& [frames, flags] : {std::pair{1, GIFDefaultSettings.DrawFlags},
                                        std::pair{3, TGIFDrawFlags(GIFDefaultSettings.DrawFlags & ~dfAnimate)}}) {
        TGIFPicture picture;
        Load(picture, Animation(std::vector<int>(size_t(frames), 10)));
        picture.SetDrawFlags(flags);
        auto control = SolidBitmap(8, 8, Background);

        picture.Draw(control->Canvas(), Rect(0, 0, 8, 8));

        EXPECT_EQ(control->Canvas().Pixels(7, 7), IndexColor(1)) << frames << " frames";
        EXPECT_EQ(PainterCount(picture), 0);
        EXPECT_EQ(picture.BufferBitmap(), nullptr);
    }
}

// The first Draw starts the one painter, which paints into the buffer;
// later Draws, on any canvas, only stretch the buffer.
TEST(Draw, AnimationHasOnePainterAndLaterDrawsShowItsBuffer) {
    FakeClock clock;
    TGIFPicture picture;
    Load(picture, Animation({10, 10, 10}, LoopExtension{0}));
    int changes = 0, painted = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    picture.OnFramePainted = [&](TObject*) { ++painted; };
    auto control = SolidBitmap(4, 4, Background);
    auto larger = SolidBitmap(8, 8, Background);

    picture.Draw(control->Canvas(), Rect(0, 0, 4, 4));
    TGIFPainter* painter = picture.DrawPainter();
    ASSERT_NE(painter, nullptr);
    EXPECT_TRUE(painter->FirstFramePainted());
    EXPECT_EQ(control->Canvas().Pixels(0, 0), IndexColor(1));
    EXPECT_GT(changes, 0);  // painting into the buffer makes the owner repaint

    WaitPumpingSynchronize([&] { return painted >= 2; }, false);  // the second frame is in
    picture.Draw(larger->Canvas(), Rect(0, 0, 8, 8));

    EXPECT_EQ(picture.DrawPainter(), painter);
    EXPECT_EQ(PainterCount(picture), 1);
    EXPECT_EQ(larger->Canvas().Pixels(7, 7), IndexColor(2));
    picture.StopAllPainters();
    EXPECT_EQ(picture.DrawPainter(), nullptr);
}

// With dfPaintInPlace the painter paints on the caller's canvas; drawing
// again at the same place does nothing, elsewhere it replaces the painter.
TEST(Draw, InPlacePainterIsReplacedOnlyForAnotherPlace) {
    FakeClock clock;
    TGIFPicture picture;
    Load(picture, Animation({10, 10, 10}, LoopExtension{0}));
    picture.SetDrawFlags(GIFDefaultSettings.DrawFlags | dfPaintInPlace);
    auto control = SolidBitmap(8, 8, Background);

    picture.Draw(control->Canvas(), Rect(0, 0, 4, 4));
    TGIFPainter* first = picture.DrawPainter();
    ASSERT_NE(first, nullptr);
    picture.Draw(control->Canvas(), Rect(0, 0, 4, 4));
    EXPECT_EQ(picture.DrawPainter(), first);

    picture.Draw(control->Canvas(), Rect(4, 4, 8, 8));
    TGIFPainter* second = picture.DrawPainter();
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(second->TargetRect(), Rect(4, 4, 8, 8));
    EXPECT_EQ(PainterCount(picture), 1);
    WaitPumpingSynchronize([&] { return second->FirstFramePainted(); }, false);
    EXPECT_EQ(control->Canvas().Pixels(7, 7), IndexColor(1));
    picture.StopAllPainters();
}

// Changing the picture's size releases the buffer while the painter has a
// paint queued; that paint leaves the freed buffer alone, and the next Draw
// starts a new painter.
TEST(Draw, BufferReleasedWhileAPaintIsQueuedIsNotPaintedInto) {
    FakeClock clock;
    TGIFPicture picture;
    Load(picture, Animation({1, 1, 1}, LoopExtension{0}));
    std::atomic<int> painting{0};
    int painted = 0;
    picture.OnFramePainting = [&](TObject*) { ++painting; };
    picture.OnFramePainted = [&](TObject*) { ++painted; };
    auto control = SolidBitmap(4, 4, Background);
    picture.Draw(control->Canvas(), Rect(0, 0, 4, 4));
    TGIFPainter* painter = picture.DrawPainter();
    ASSERT_NE(painter, nullptr);

    // Run the UI side up to the event before the second frame's paint, then
    // give the painter time to queue that paint.
    WaitPumpingSynchronize([&] { return painting >= 2; }, false);  // one call at a time
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    picture.SetWidth(6);
    EXPECT_EQ(picture.BufferBitmap(), nullptr);
    EXPECT_TRUE(painter->Terminated());
    WaitPumpingSynchronize([&] { return PainterCount(picture) == 0; }, false);
    EXPECT_EQ(painted, 1);

    picture.Draw(control->Canvas(), Rect(0, 0, 4, 4));
    ASSERT_NE(picture.DrawPainter(), nullptr);
    EXPECT_TRUE(picture.DrawPainter()->FirstFramePainted());
    EXPECT_EQ(picture.BufferBitmap()->Width(), 6);
    picture.StopAllPainters();
}

// Freeing a picture whose painter waits out a long delay, on the real
// clock, returns promptly.
TEST(Draw, FreeingAnAnimatedPictureStopsItsPainterPromptly) {
    auto picture = std::make_unique<TGIFPicture>();
    Load(*picture, Animation({5000, 5000}, LoopExtension{0}));
    auto control = SolidBitmap(4, 4, Background);
    picture->Draw(control->Canvas(), Rect(0, 0, 4, 4));
    ASSERT_NE(picture->DrawPainter(), nullptr);

    const auto start = std::chrono::steady_clock::now();
    picture.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A painter without its own thread runs its animation inside Draw, into the
// buffer, handling messages while it waits; a Draw entered from there does
// nothing. The next Draw shows the buffer.
TEST(Draw, NestedDrawDoesNothing) {
    FakeClock clock;
    TGIFPicture picture;
    Load(picture, Animation({10, 10}));
    picture.SetDrawFlags(GIFDefaultSettings.DrawFlags & ~dfThreaded);
    auto control = SolidBitmap(4, 4, Background);
    auto other = SolidBitmap(4, 4, Background);
    int painted = 0;
    picture.OnFramePainted = [&](TObject*) {
        ++painted;
        picture.Draw(other->Canvas(), Rect(0, 0, 4, 4));
    };

    picture.Draw(control->Canvas(), Rect(0, 0, 4, 4));

    EXPECT_EQ(painted, 2);
    EXPECT_EQ(other->Canvas().Pixels(0, 0), Background);
    EXPECT_EQ(PainterCount(picture), 0);
    picture.Draw(control->Canvas(), Rect(0, 0, 4, 4));
    EXPECT_EQ(control->Canvas().Pixels(0, 0), IndexColor(2));
}

}  // namespace
