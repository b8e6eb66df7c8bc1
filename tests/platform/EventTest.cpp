/*
 * Checks the Windows-style events, clock, sleep and last error against real threads and against a
 * replaced clock. Events are created, signalled and waited for through handles, and the result of
 * the wait tells a signal from a time-out or a bad handle. The time source and the sleep function
 * are shared by the whole process, so the fixture that replaces them resets both after its test.
 * The last error, in contrast, is kept per thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Windows.h"

namespace {

// Reads the standard library's steady clock, which SetTimeSource does not touch, so it measures
// real time even while the tested clock is a fake.
long long ElapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

TEST(Event, AutoResetLetsOneWaitThroughManualResetStaysSignalled) {
    // The second argument asks for manual reset and the third gives the initial state: the first
    // event starts unsignalled, the second signalled.
    HANDLE autoReset = CreateEventA(nullptr, 0, 0, nullptr);
    HANDLE manualReset = CreateEventA(nullptr, 1, 1, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);
    SetEvent(autoReset);
    // A timeout of 0 polls without blocking. The successful wait uses up the signal, so the same
    // poll right after it times out.
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(manualReset, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manualReset, 0), WAIT_OBJECT_0);
    ResetEvent(manualReset);
    EXPECT_EQ(WaitForSingleObject(manualReset, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(autoReset));
    EXPECT_TRUE(CloseHandle(manualReset));
}

TEST(Event, ATimedWaitTellsTimeOutFromSignal) {
    HANDLE event = CreateEventA(nullptr, 0, 0, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 60), WAIT_TIMEOUT);
    // The bound lies a little under the 60 ms asked for, to allow for timer rounding.
    EXPECT_GE(ElapsedMs(start), 55);

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(event);
    });
    start = std::chrono::steady_clock::now();
    // The signal comes after about 20 ms. The wide gap between 5000 and the 10000 ms timeout
    // tolerates a slow machine and still tells a wake-up from a wait that ran out.
    EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
    EXPECT_LT(ElapsedMs(start), 5000);
    // The thread uses the handle, so it has to end before the handle is closed.
    setter.join();
    CloseHandle(event);
}

TEST(Event, EachSetReleasesOneInfiniteWaiterOfAnAutoResetEvent) {
    HANDLE event = CreateEventA(nullptr, 0, 0, nullptr);
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++through;
        });
    for (int released = 1; released <= 3; ++released) {
        // An event holds one signal, not a count: two sets before a waiter wakes would merge into
        // one and leave a thread waiting for good. Therefore the loop waits for the counter before
        // it sets again.
        SetEvent(event);
        while (through < released) std::this_thread::yield();
        // Gives a second waiter, released by mistake, the time to show up in the exact count that
        // follows.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(through, released);
    }
    for (auto& waiter : waiters) waiter.join();
    CloseHandle(event);
}

TEST(Event, AClosedHandleFailsWithInvalidHandle) {
    // The event is created signalled, so a wait that failed to notice the closed handle would
    // succeed instead of failing.
    HANDLE event = CreateEventA(nullptr, 0, 1, nullptr);
    ASSERT_TRUE(CloseHandle(event));
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(event));
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST(Clock, TimeGetTimeFollowsSleep) {
    DWORD before = timeGetTime();
    Sleep(30);
    DWORD elapsed = timeGetTime() - before;  // unsigned: right across a wrap too
    EXPECT_GE(elapsed, 29u);
    EXPECT_LT(elapsed, 5000u);
}

// Puts the system's clock back whatever the test does.
class ReplacedClock : public ::testing::Test {
protected:
    void TearDown() override {
        SetTimeSource(nullptr);
        SetSleepFunction(nullptr);
    }
};

TEST_F(ReplacedClock, TestsDriveTheClockSleepAndTimedWaits) {
    // Starts 16 ms before the 32-bit wrap, so sleeping 100 ms lands on 100 - 16 = 84, which is
    // 0x54.
    DWORD now = 0xFFFFFFF0u;
    std::vector<DWORD> sleeps;
    SetTimeSource([&] { return now; });
    SetSleepFunction([&](DWORD ms) {
        // The fake sleep records the request and moves the clock itself. The recorded list later
        // shows that the timed wait slept its whole 60000 ms in one call.
        sleeps.push_back(ms);
        now += ms;
    });
    HANDLE event = CreateEventA(nullptr, 0, 0, nullptr);

    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    Sleep(100);
    EXPECT_EQ(timeGetTime(), 0x54u);  // wrapped
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 60000), WAIT_TIMEOUT);
    EXPECT_LT(ElapsedMs(start), 1000);  // no real minute went by
    EXPECT_EQ(sleeps, (std::vector<DWORD>{100, 60000}));

    // A stop request made during the wait ends it as a signal.
    SetSleepFunction([&](DWORD) { SetEvent(event); });
    // This sleep function leaves the clock still and sets the event, so the result shows that the
    // wait looks at the event again after sleeping.
    EXPECT_EQ(WaitForSingleObject(event, 500), WAIT_OBJECT_0);
    CloseHandle(event);

    SetTimeSource(nullptr);
    SetSleepFunction(nullptr);
    DWORD before = timeGetTime();
    Sleep(20);
    EXPECT_GE(timeGetTime() - before, 19u);
}

TEST(LastError, IsKeptPerThreadAndHasTexts) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // Starts at 1 so that the 0 expected below must have been read by the other thread. The join
    // makes the value ready before it is compared.
    DWORD seenElsewhere = 1;
    std::thread([&] { seenElsewhere = GetLastError(); }).join();
    EXPECT_EQ(seenElsewhere, 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_NE(SysErrorMessage(ERROR_MOD_NOT_FOUND), "");
    EXPECT_EQ(SysErrorMessage(0), "");
    EXPECT_EQ(SysErrorMessage(31337), "");
}

}  // namespace
