#pragma once
// Threads and the synchronised call.
//
// The UI thread is the process's initial thread (the one that runs main),
// unless SetMainThread() names another one; the last call wins. Only the UI
// thread runs synchronised calls: from its event loop (woken through the hook
// set by SetSynchronizeWakeup), from CheckSynchronize, and while it waits in
// WaitPumpingSynchronize or TThread::WaitFor. This process-local queue stands
// in for the platform's hidden thread window: it always exists.
//
// Threads stop cooperatively: Terminate() sets a flag that Execute polls, and
// a waiter joins the thread. Nothing is ever killed.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "Classes.h"

using TThreadMethod = std::function<void()>;

// Makes the calling thread the UI thread.
void SetMainThread();
bool IsMainThread();

// Runs the synchronised calls queued so far, on the UI thread only; when none
// is queued it waits up to `timeoutMs` for one. Returns whether any ran.
// Called on another thread it does nothing and returns false.
bool CheckSynchronize(unsigned timeoutMs = 0);

// Called, on the queuing thread, each time a synchronised call is queued or a
// quit is requested, so that the event loop can wake up and run
// CheckSynchronize. Empty by default.
void SetSynchronizeWakeup(std::function<void()> wakeup);

// The quit request of the message loop. A pumping wait that meets it returns
// and leaves it set, so the main loop still sees it; the main loop clears it.
void PostQuitRequest(int exitCode = 0);
bool QuitRequested();
int QuitExitCode();
void ClearQuitRequest();

// Blocks until `done()` holds, running synchronised calls meanwhile when
// called on the UI thread and handling nothing else. `done` is evaluated again
// after each call it runs and whenever NotifySynchronizeWaiters is called
// (threads call it when they end or are terminated). With `returnOnQuit` a
// quit request ends the wait at once: the result is then false.
bool WaitPumpingSynchronize(const std::function<bool()>& done, bool returnOnQuit = true);

// Wakes the waits of WaitPumpingSynchronize so that they test their condition
// again; for state that changes outside a synchronised call.
void NotifySynchronizeWaiters();

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// A thread object on std::thread. A subclass overrides Execute, which polls
// Terminated() to stop.
//
// C++ constructs the subclass after this base, so a thread cannot start from
// this constructor. A thread created running starts in AfterConstruction(),
// which Create<T>(...) calls; one constructed with `new` or on the stack
// calls it itself, or is created suspended and resumed.
//
// A thread that was never started runs neither Execute nor OnTerminate; it can
// be freed at any time. The destructor of a running thread terminates and
// joins it; a subclass whose Execute uses the subclass's own members calls
// TerminateAndWait() in its destructor, before those members go.
class TThread : public TObject {
public:
    explicit TThread(bool createSuspended);
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    std::string ClassName() const override { return "TThread"; }

    template <class T, class... Args>
    static T* Create(Args&&... args) {
        T* thread = new T(std::forward<Args>(args)...);
        thread->AfterConstruction();
        return thread;
    }
    // Starts a thread that was constructed running; nothing otherwise.
    void AfterConstruction();

    // Starts a suspended thread; nothing once it has started.
    void Resume();
    void Start() { Resume(); }
    bool Suspended() const { return !started_; }

    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    bool Finished() const { return finished_.load(); }

    // Waits for the end of Execute and of OnTerminate and returns ReturnValue.
    // On the UI thread it runs synchronised calls meanwhile. A thread that was
    // never started returns at once. Not for a thread that frees itself.
    int WaitFor();
    void TerminateAndWait();

    // Freed by its own thread after Execute and OnTerminate have run.
    bool FreeOnTerminate() const { return freeOnTerminate_.load(); }
    void SetFreeOnTerminate(bool value) { freeOnTerminate_ = value; }
    // Kept for callers; threads all run at the system's normal priority.
    TThreadPriority Priority() const { return priority_.load(); }
    void SetPriority(TThreadPriority priority) { priority_ = priority; }
    int ReturnValue() const { return returnValue_.load(); }
    // The exception that escaped Execute, or none.
    std::exception_ptr FatalException() const;

    // Runs `method` on the UI thread and blocks until it has run; rethrows its
    // exception in the caller. On the UI thread it runs the method directly.
    static void Synchronize(const TThreadMethod& method);

    // Runs on the UI thread after Execute has ended.
    TNotifyEvent OnTerminate;

protected:
    virtual void Execute() = 0;
    void SetReturnValue(int value) { returnValue_ = value; }

private:
    void Run();
    void DoTerminate();
    void Join();

    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable finishedChanged_;
    std::exception_ptr fatalException_;
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> freeOnTerminate_{false};
    std::atomic<TThreadPriority> priority_{TThreadPriority::tpNormal};
    std::atomic<int> returnValue_{0};
    bool createSuspended_;
};
