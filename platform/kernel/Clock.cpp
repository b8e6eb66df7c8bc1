/*
 * Supplies the millisecond clock and the sleep, each replaceable by an installed function. The
 * hooks share one mutex-guarded record that is never destroyed. They are copied under the lock and
 * called after it is released, so a hook may itself install another; installing an empty function
 * brings the system's own back.
 */
#include "Clock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

struct ClockHooks {
    std::mutex mutex;
    std::function<DWORD()> timeSource;
    std::function<void(DWORD)> sleep;
};

ClockHooks& Hooks() {
    static auto* hooks = new ClockHooks;
    return *hooks;
}

std::function<DWORD()> ReplacedTimeSource() {
    std::lock_guard lock(Hooks().mutex);
    return Hooks().timeSource;
}

}  // namespace

std::function<void(DWORD)> ReplacedSleep() {
    std::lock_guard lock(Hooks().mutex);
    return Hooks().sleep;
}

void SetTimeSource(std::function<DWORD()> source) {
    std::lock_guard lock(Hooks().mutex);
    Hooks().timeSource = std::move(source);
}

void SetSleepFunction(std::function<void(DWORD)> sleep) {
    std::lock_guard lock(Hooks().mutex);
    Hooks().sleep = std::move(sleep);
}

DWORD timeGetTime() {
    if (auto source = ReplacedTimeSource()) return source();
    auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    // Keeps the low 32 bits, so the count wraps to zero after about 49.7 days.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void Sleep(DWORD milliseconds) {
    if (auto sleep = ReplacedSleep()) {
        sleep(milliseconds);
    } else if (milliseconds == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}
