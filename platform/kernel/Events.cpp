// Kernel events. A handle is looked up in a table of live events, so a
// closed or foreign handle fails with ERROR_INVALID_HANDLE instead of
// crashing, and a wait in progress keeps its event alive when another thread
// closes the handle.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "Clock.h"

struct KernelObject {
    std::mutex mutex;
    std::condition_variable signalledChanged;
    bool manualReset = false;
    bool signalled = false;

    // Under `mutex`: an auto-reset event lets one waiter through and resets.
    bool TakeSignal() {
        if (!signalled) return false;
        if (!manualReset) signalled = false;
        return true;
    }
};

namespace {

struct EventTable {
    std::mutex mutex;
    std::unordered_map<KernelObject*, std::shared_ptr<KernelObject>> events;
};

EventTable& Table() {
    static auto* table = new EventTable;
    return *table;
}

std::shared_ptr<KernelObject> Find(HANDLE handle) {
    EventTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.events.find(handle);
    if (it != table.events.end()) return it->second;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

}  // namespace

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char*) {
    auto event = std::make_shared<KernelObject>();
    event->manualReset = manualReset != 0;
    event->signalled = initialState != 0;
    EventTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.events.emplace(event.get(), event);
    return event.get();
}

BOOL SetEvent(HANDLE handle) {
    auto event = Find(handle);
    if (!event) return 0;
    std::lock_guard lock(event->mutex);
    event->signalled = true;
    event->signalledChanged.notify_all();
    return 1;
}

BOOL ResetEvent(HANDLE handle) {
    auto event = Find(handle);
    if (!event) return 0;
    std::lock_guard lock(event->mutex);
    event->signalled = false;
    return 1;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto event = Find(handle);
    if (!event) return WAIT_FAILED;
    std::unique_lock lock(event->mutex);
    if (event->TakeSignal()) return WAIT_OBJECT_0;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    auto signalled = [&] { return event->signalled; };
    if (milliseconds == INFINITE) {
        event->signalledChanged.wait(lock, signalled);
    } else if (auto sleep = ReplacedSleep()) {
        lock.unlock();
        sleep(milliseconds);
        lock.lock();
    } else {
        event->signalledChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled);
    }
    return event->TakeSignal() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
    EventTable& table = Table();
    std::lock_guard lock(table.mutex);
    if (table.events.erase(handle) != 0) return 1;
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}
