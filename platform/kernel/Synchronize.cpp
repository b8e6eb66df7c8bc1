// The queue of synchronised calls that the UI thread runs, the quit request,
// and the waits that pump the queue.

#include <deque>
#include <sys/syscall.h>
#include <unistd.h>

#include "Threads.h"

namespace {

// Lives on the stack of the thread inside Synchronize. The queue holds bare pointers to it, which
// stay valid because that thread waits until done is set.
struct PendingCall {
    const TThreadMethod* method;
    std::exception_ptr error;
    bool done = false;
};

struct SynchronizeState {
    std::mutex mutex;
    std::condition_variable changed;    // the UI thread's waits
    std::condition_variable completed;  // the callers of Synchronize
    std::deque<PendingCall*> queue;
    unsigned long long generation = 0;  // bumped on every change a wait may care about
    std::function<void()> wakeup;
    bool hasMainThread = false;
    std::thread::id mainThread;
    bool quit = false;
    int exitCode = 0;
};

// Never destroyed: threads that free themselves may still be finishing while
// the process exits.
SynchronizeState& State() {
    static auto* state = new SynchronizeState;
    return *state;
}

// Expects the state's mutex to be held and returns with it released. The hook is copied under the
// lock and called outside it, so it may use the functions here without deadlock.
void Wake(std::unique_lock<std::mutex>& lock) {
    SynchronizeState& state = State();
    ++state.generation;
    state.changed.notify_all();
    std::function<void()> wakeup = state.wakeup;
    lock.unlock();
    if (wakeup) wakeup();
}

// Runs the oldest queued call; false when there is none.
bool RunOneCall() {
    SynchronizeState& state = State();
    std::unique_lock lock(state.mutex);
    if (state.queue.empty()) return false;
    PendingCall* call = state.queue.front();
    state.queue.pop_front();
    // The method runs unlocked, so it may post a quit request or let other threads queue more
    // calls.
    lock.unlock();
    try {
        (*call->method)();
    } catch (...) {
        // The exception is kept for the waiting thread, and the UI thread carries on.
        call->error = std::current_exception();
    }
    lock.lock();
    // Once this is set and the lock released, the caller may return and its record is gone, so
    // nothing touches the call afterwards.
    call->done = true;
    state.completed.notify_all();
    return true;
}

}  // namespace

void SetMainThread() {
    SynchronizeState& state = State();
    std::lock_guard lock(state.mutex);
    state.hasMainThread = true;
    state.mainThread = std::this_thread::get_id();
}

bool IsMainThread() {
    SynchronizeState& state = State();
    {
        std::lock_guard lock(state.mutex);
        if (state.hasMainThread) return state.mainThread == std::this_thread::get_id();
    }
    // Until SetMainThread has been called, the process's first thread counts as the main one: on
    // Linux its thread id equals the process id.
    return syscall(SYS_gettid) == getpid();
}

void SetSynchronizeWakeup(std::function<void()> wakeup) {
    SynchronizeState& state = State();
    std::lock_guard lock(state.mutex);
    state.wakeup = std::move(wakeup);
}

void TThread::Synchronize(const TThreadMethod& method) {
    if (IsMainThread()) {
        // Queuing here would make the UI thread wait for itself.
        method();
        return;
    }
    SynchronizeState& state = State();
    PendingCall call{&method, nullptr, false};
    std::unique_lock lock(state.mutex);
    state.queue.push_back(&call);
    Wake(lock);
    lock.lock();
    // The flag is tested before sleeping, so a call completed while the lock was free is not
    // missed.
    state.completed.wait(lock, [&] { return call.done; });
    lock.unlock();
    if (call.error) std::rethrow_exception(call.error);
}

bool CheckSynchronize(unsigned timeoutMs) {
    if (!IsMainThread()) return false;
    if (timeoutMs > 0) {
        SynchronizeState& state = State();
        std::unique_lock lock(state.mutex);
        // Only a queued call or the timeout ends this wait; a quit request does not.
        state.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !state.queue.empty(); });
    }
    bool ran = false;
    while (RunOneCall()) ran = true;
    return ran;
}

void PostQuitRequest(int exitCode) {
    SynchronizeState& state = State();
    std::unique_lock lock(state.mutex);
    state.quit = true;
    state.exitCode = exitCode;
    Wake(lock);
}

bool QuitRequested() {
    SynchronizeState& state = State();
    std::lock_guard lock(state.mutex);
    return state.quit;
}

int QuitExitCode() {
    SynchronizeState& state = State();
    std::lock_guard lock(state.mutex);
    return state.exitCode;
}

void ClearQuitRequest() {
    SynchronizeState& state = State();
    std::lock_guard lock(state.mutex);
    state.quit = false;
    state.exitCode = 0;
}

// For changes to what a done condition tests outside this state. Unlike Wake, it does not call the
// wakeup hook.
void NotifySynchronizeWaiters() {
    SynchronizeState& state = State();
    std::lock_guard lock(state.mutex);
    ++state.generation;
    state.changed.notify_all();
}

bool WaitPumpingSynchronize(const std::function<bool()>& done, bool returnOnQuit) {
    SynchronizeState& state = State();
    bool pumps = IsMainThread();
    for (;;) {
        unsigned long long seen;
        {
            std::lock_guard lock(state.mutex);
            // Read before done is tested, so a change in between is not lost: if 7 is seen and a
            // notification makes it 8, the wait below returns at once.
            seen = state.generation;
        }
        // Tested before the quit request, so finished work wins, and without the lock, so it may
        // call functions here.
        if (done()) return true;
        if (returnOnQuit && QuitRequested()) return false;
        // Runs one call at a time, so done is tested again after each.
        if (pumps && RunOneCall()) continue;
        std::unique_lock lock(state.mutex);
        state.changed.wait(lock, [&] {
            return state.generation != seen || (pumps && !state.queue.empty()) || (returnOnQuit && state.quit);
        });
    }
}
