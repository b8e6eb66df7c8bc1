// The painter's schedule: which frame is shown when, for delays, speeds and
// loop counts, on the injected clock.

#include <chrono>

#include "PainterTestSupport.h"

using namespace painter_test;

namespace {

constexpr TGIFDrawFlags Threaded = dfThreaded | dfTransparent | dfAnimate | dfRepeat;
constexpr TGIFDrawFlags InCallingThread = dfTransparent | dfAnimate | dfRepeat;

struct ScheduleCase {
    const char* name;
    std::vector<int> delays;
    std::optional<LoopExtension> loop;
    TGIFDrawFlags flags;
    int percent;
    size_t limit;  // frames to watch of an endless animation
    std::vector<Shown> expected;
};

std::ostream& operator<<(std::ostream& out, const ScheduleCase& c) { return out << c.name; }

class PainterSchedule : public testing::TestWithParam<ScheduleCase> {};

TEST_P(PainterSchedule, ShowsFramesAtTheirTimes) {
    const ScheduleCase& c = GetParam();
    FakeClock clock;
    TGIFPicture picture;
    Load(picture, Animation(c.delays, c.loop));
    picture.SetAnimationPercent(c.percent);
    ShowLog log;
    log.Attach(picture, clock);
    auto target = SolidBitmap(4, 4, clWhite);

    RunPainter(picture, *target, c.flags, [&] { return log.shown.size() >= c.limit; });
    picture.StopAllPainters();

    EXPECT_TRUE(NoPainters(picture));
    log.shown.resize(std::min(log.shown.size(), c.limit));
    EXPECT_EQ(log.shown, c.expected);
}

// Delay 0 waits 10 units, 1 is raised to 3, 5000 stays for a threaded
// painter and is cut to 1000 without a thread; a unit is 12 ms.
const std::vector<int> Delays = {0, 1, 5000};
const size_t All = 100;

INSTANTIATE_TEST_SUITE_P(
    Cases, PainterSchedule,
    testing::Values(
        ScheduleCase{"LoopOf3", Delays, LoopExtension{3}, Threaded, 100, All,
                     {{0, 0}, {120, 1}, {156, 2}, {60156, 0}, {60276, 1}, {60312, 2}, {120312, 0}, {120432, 1},
                      {120468, 2}}},
        ScheduleCase{"Percent200HalvesEveryWait", Delays, LoopExtension{2}, Threaded, 200, All,
                     {{0, 0}, {60, 1}, {78, 2}, {30078, 0}, {30138, 1}, {30156, 2}}},
        ScheduleCase{"Percent50DoublesEveryWait", Delays, LoopExtension{2}, Threaded, 50, All,
                     {{0, 0}, {240, 1}, {312, 2}, {120312, 0}, {120552, 1}, {120624, 2}}},
        ScheduleCase{"LoopOf1IsOnePass", Delays, LoopExtension{1}, Threaded, 100, All,
                     {{0, 0}, {120, 1}, {156, 2}}},
        ScheduleCase{"NoLoopExtensionIsOnePass", Delays, std::nullopt, Threaded, 100, All,
                     {{0, 0}, {120, 1}, {156, 2}}},
        ScheduleCase{"LoopOf0RepeatsWithoutEnd", Delays, LoopExtension{0}, Threaded, 100, 7,
                     {{0, 0}, {120, 1}, {156, 2}, {60156, 0}, {60276, 1}, {60312, 2}, {120312, 0}}},
        ScheduleCase{"RepeatForeverWithoutLoopExtension", Delays, std::nullopt, Threaded | dfRepeatForever, 100, 5,
                     {{0, 0}, {120, 1}, {156, 2}, {60156, 0}, {60276, 1}}},
        ScheduleCase{"LaterPassesStartAtTheLoopExtension", Delays, LoopExtension{2, 2}, Threaded, 100, All,
                     {{0, 0}, {120, 1}, {156, 2}, {60156, 2}}},
        ScheduleCase{"NoRepeatFlagIsOnePass", Delays, LoopExtension{3}, Threaded & ~dfRepeat, 100, All,
                     {{0, 0}, {120, 1}, {156, 2}}},
        ScheduleCase{"NegativePercentDoesNotWait", Delays, LoopExtension{2}, Threaded, -1, All,
                     {{0, 0}, {0, 1}, {0, 2}, {0, 0}, {0, 1}, {0, 2}}},
        // Without a thread the first frame waits one unit too, a delay is at
        // most 1000 units, and a loop count of 0 means one pass.
        ScheduleCase{"InCallingThreadLoopOf3", Delays, LoopExtension{3}, InCallingThread, 100, All,
                     {{12, 0}, {132, 1}, {168, 2}, {12168, 0}, {12288, 1}, {12324, 2}, {24324, 0}, {24444, 1},
                      {24480, 2}}},
        ScheduleCase{"InCallingThreadLoopOf0IsOnePass", Delays, LoopExtension{0}, InCallingThread, 100, All,
                     {{12, 0}, {132, 1}, {168, 2}}},
        ScheduleCase{"InCallingThreadPercent0Waits12Seconds", Delays, std::nullopt, InCallingThread, 0, All,
                     {{12000, 0}, {24000, 1}, {36000, 2}}}),
    [](const testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

// Painting that takes time shortens the next wait by half the overrun, so
// that painting time does not add up over an animation.
TEST(PainterTiming, OverrunIsHalvedFromTheNextWait) {
    FakeClock clock;
    TGIFPicture picture;
    Load(picture, Animation({10, 10, 10}));
    ShowLog log;
    log.Attach(picture, clock);
    picture.OnFramePainted = [&](TObject*) { clock.now += 20; };  // each paint takes 20 ms
    auto target = SolidBitmap(4, 4, clWhite);

    RunPainter(picture, *target, Threaded, [] { return false; });

    EXPECT_EQ(log.shown, (std::vector<Shown>{{0, 0}, {130, 1}, {260, 2}}));
    EXPECT_TRUE(log.finished);
}

// A handler of OnFramePainted may choose the next frame itself.
TEST(PainterTiming, FramePaintedHandlerChoosesTheNextFrame) {
    FakeClock clock;
    TGIFPicture picture;
    Load(picture, Animation({10, 10, 10, 10}));
    ShowLog log;
    log.Attach(picture, clock);
    picture.OnFramePainted = [](TObject* sender) {
        auto* painter = static_cast<TGIFPainter*>(sender);
        if (painter->ActiveFrame() == 0) painter->SetActiveFrame(2);
    };
    auto target = SolidBitmap(4, 4, clWhite);

    RunPainter(picture, *target, Threaded, [] { return false; });

    EXPECT_EQ(log.shown, (std::vector<Shown>{{0, 0}, {120, 2}, {240, 3}}));
}

// At 0 per cent a threaded painter holds the first frame until it is
// stopped; the stop wakes its endless wait.
TEST(PainterTiming, ZeroPercentHoldsTheFirstFrameUntilStopped) {
    FakeClock clock;
    TGIFPicture picture;
    Load(picture, Animation({10, 10, 10}));
    picture.SetAnimationPercent(0);
    ShowLog log;
    log.Attach(picture, clock);
    auto target = SolidBitmap(4, 4, clWhite);

    RunPainter(picture, *target, Threaded, [&] { return log.shown.size() >= 1; });
    CheckSynchronize(50);  // real time in which a second frame would be queued
    EXPECT_EQ(log.shown.size(), 1u);

    picture.StopAllPainters();
    EXPECT_TRUE(NoPainters(picture));
    EXPECT_FALSE(log.finished);  // stopped, not at its end: no frame after the first
}

// On the real clock: a painter waiting out a 60-second delay stops at once.
TEST(PainterTiming, StopWakesALongWait) {
    TGIFPicture picture;
    Load(picture, Animation({5000, 5000}));
    std::atomic<int> painted{0};
    picture.OnFramePainted = [&](TObject*) { ++painted; };
    auto target = SolidBitmap(4, 4, clWhite);
    RunPainter(picture, *target, Threaded, [&] { return painted >= 1; });

    const auto start = std::chrono::steady_clock::now();
    picture.StopAllPainters();
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_TRUE(NoPainters(picture));
    EXPECT_EQ(painted, 1);
    EXPECT_LT(elapsed, std::chrono::seconds(2));
}

}  // namespace
