// Stopping painters: from their own event handlers, after a failure, and
// while a quit request is pending.

#include <chrono>
#include <thread>

#include "PainterTestSupport.h"

using namespace painter_test;

namespace {

constexpr TGIFDrawFlags Threaded = dfThreaded | dfTransparent | dfAnimate | dfRepeat;

// Runs the UI side for a while, so that painters that let go of their
// picture can end.
void PumpFor(unsigned milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) CheckSynchronize(5);
}

// Event handlers run inside the painter's synchronised call; a handler that
// empties or frees the picture must not wait for that very painter.
TEST(PainterStop, HandlerThatResetsItsPictureDoesNotDeadlock) {
    FakeClock clock;
    TGIFPicture picture;
    Load(picture, Animation({10, 10, 10}, LoopExtension{0}));
    int painted = 0;
    picture.OnFramePainted = [&](TObject*) {
        if (++painted == 2) picture.ResetImage();
    };
    auto target = SolidBitmap(4, 4, clWhite);

    RunPainter(picture, *target, Threaded, [] { return false; });
    PumpFor(20);

    EXPECT_EQ(painted, 2);
    EXPECT_TRUE(picture.GetEmpty());
    EXPECT_TRUE(NoPainters(picture));
}

TEST(PainterStop, HandlerThatFreesItsPictureDoesNotDeadlock) {
    FakeClock clock;
    auto* picture = new TGIFPicture;
    Load(*picture, Animation({10, 10, 10}, LoopExtension{0}));
    int painted = 0;
    bool freed = false;
    picture->OnFramePainted = [&](TObject*) {
        if (++painted == 2) {
            delete picture;
            freed = true;
        }
    };
    auto target = SolidBitmap(4, 4, clWhite);
    TGIFPainter* painter = picture->StartPainter(nullptr, target->Canvas(), Threaded, Rect(0, 0, 4, 4));
    ASSERT_NE(painter, nullptr);
    painter->StartPainting();

    WaitPumpingSynchronize([&] { return freed; }, false);
    PumpFor(20);  // the painter ends without touching the freed picture
    EXPECT_EQ(painted, 2);
}

// An exception from a handler ends the run on the painter's thread: the
// painter ends as usual, without its closing event.
TEST(PainterStop, ExceptionInAHandlerEndsTheRun) {
    FakeClock clock;
    TGIFPicture picture;
    Load(picture, Animation({10, 10, 10}, LoopExtension{0}));
    ShowLog log;
    log.Attach(picture, clock);
    picture.OnFramePainted = [&](TObject*) {
        if (log.shown.size() == 2) throw EInvalidGraphic("broken handler");
    };
    auto target = SolidBitmap(4, 4, clWhite);

    RunPainter(picture, *target, Threaded, [] { return false; });

    EXPECT_TRUE(NoPainters(picture));
    EXPECT_EQ(log.shown.size(), 2u);
    EXPECT_FALSE(log.finished);
}

// Without a thread the run happens inside StartPainter, which then raises
// what ended it.
TEST(PainterStop, ExceptionOfAPainterWithoutThreadReachesTheCaller) {
    FakeClock clock;
    TGIFPicture picture;
    Load(picture, Animation({10, 10, 10}));
    picture.OnFramePainting = [](TObject*) { throw EInvalidGraphic("broken handler"); };
    auto target = SolidBitmap(4, 4, clWhite);

    EXPECT_THROW(picture.StartPainter(nullptr, target->Canvas(), dfAnimate, Rect(0, 0, 4, 4)), EInvalidGraphic);
    EXPECT_TRUE(NoPainters(picture));
}

// A quit request met while waiting for painters ends the wait and stays
// set for the main loop; the painters no longer touch the picture.
TEST(PainterStop, QuitWhileStoppingIsKeptForTheMainLoop) {
    FakeClock clock;
    auto picture = std::make_unique<TGIFPicture>();
    Load(*picture, Animation({10, 10, 10}, LoopExtension{0}));
    int painted = 0;
    picture->OnFramePainted = [&](TObject*) { ++painted; };
    auto target = SolidBitmap(4, 4, clWhite);
    RunPainter(*picture, *target, Threaded, [&] { return painted >= 1; });

    PostQuitRequest(3);
    picture->StopAllPainters();
    EXPECT_TRUE(NoPainters(*picture));
    picture.reset();
    PumpFor(20);

    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(QuitExitCode(), 3);
    ClearQuitRequest();
    EXPECT_EQ(painted, 1);
}

// A paint queued before a stop does nothing when it runs.
TEST(PainterStop, PaintQueuedBeforeAStopDoesNothing) {
    FakeClock clock;
    TGIFPicture picture;
    Load(picture, Animation({10, 10, 10}, LoopExtension{0}));
    auto target = SolidBitmap(4, 4, clWhite);
    int painted = 0;
    picture.OnFramePainted = [&](TObject*) { ++painted; };
    TGIFPainter* painter = picture.StartPainter(nullptr, target->Canvas(), Threaded & ~dfTransparent,
                                                Rect(0, 0, 4, 4));
    ASSERT_NE(painter, nullptr);
    painter->StartPainting();
    // The painter now waits in its first synchronised call; the stop comes
    // before the UI thread runs it.
    while (painter->ActiveFrame() != 0) std::this_thread::yield();
    painter->RequestStop();
    WaitPumpingSynchronize([&] { return NoPainters(picture); }, false);

    EXPECT_EQ(painted, 0);
    EXPECT_EQ(target->Canvas().Pixels(0, 0), clWhite);
}

}  // namespace
