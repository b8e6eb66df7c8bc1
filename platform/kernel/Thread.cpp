#include "Threads.h"

TThread::TThread(bool createSuspended) : createSuspended_(createSuspended) {}

TThread::~TThread() {
    if (thread_.get_id() == std::this_thread::get_id()) {
        // A thread that frees itself at its end: nobody is left to join it.
        thread_.detach();
        return;
    }
    if (started_ && !finished_) {
        Terminate();
        WaitFor();
    }
    Join();
}

void TThread::AfterConstruction() {
    if (!createSuspended_) Resume();
}

void TThread::Resume() {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    thread_ = std::thread(&TThread::Run, this);
}

void TThread::Terminate() {
    terminated_ = true;
    NotifySynchronizeWaiters();
}

std::exception_ptr TThread::FatalException() const {
    std::lock_guard lock(mutex_);
    return fatalException_;
}

void TThread::Run() {
    try {
        Execute();
    } catch (...) {
        std::lock_guard lock(mutex_);
        fatalException_ = std::current_exception();
    }
    DoTerminate();
    bool freeSelf = FreeOnTerminate();
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        finishedChanged_.notify_all();
    }
    NotifySynchronizeWaiters();
    // Without FreeOnTerminate a waiter may free this object from now on; it
    // joins this thread first, so returning from here is safe.
    if (freeSelf) delete this;
}

void TThread::DoTerminate() {
    if (!OnTerminate) return;
    try {
        Synchronize([this] { OnTerminate(this); });
    } catch (...) {
        // An exception from the handler cannot reach anyone on this thread;
        // keep it beside one from Execute.
        std::lock_guard lock(mutex_);
        if (!fatalException_) fatalException_ = std::current_exception();
    }
}

int TThread::WaitFor() {
    if (!started_) return ReturnValue();
    if (thread_.get_id() == std::this_thread::get_id()) throw EThread("Un thread ne peut pas s'attendre lui-même");
    if (IsMainThread()) {
        // The thread may be blocked in Synchronize, or in OnTerminate, which
        // this thread has to run.
        WaitPumpingSynchronize([this] { return finished_.load(); }, false);
    } else {
        std::unique_lock lock(mutex_);
        finishedChanged_.wait(lock, [this] { return finished_.load(); });
    }
    Join();
    return ReturnValue();
}

void TThread::TerminateAndWait() {
    Terminate();
    WaitFor();
}

void TThread::Join() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) thread_.join();
}
