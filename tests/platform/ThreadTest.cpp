/*
 * Tests the thread class and the queue through which workers run calls on the UI thread, a role
 * played here by the thread running the tests. A worker's Synchronize blocks until that thread
 * pumps the queue, through CheckSynchronize, WaitFor, WaitPumpingSynchronize or the destruction of
 * a thread. Most tests therefore start a worker and then pump until it is done. The wakeup hook
 * and the quit request are shared by the process, so the tests that set them also clear them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "Threads.h"
#include "Windows.h"

namespace {

// Runs a function as its Execute.
class FunctionThread : public TThread {
public:
    FunctionThread(bool createSuspended, std::function<void(FunctionThread&)> body)
        : TThread(createSuspended), body_(std::move(body)) {}
    // Waits here because body_ is destroyed right after this destructor body, before the base
    // destructor runs, and Execute may still be using it.
    ~FunctionThread() override { TerminateAndWait(); }
    using TThread::SetReturnValue;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(FunctionThread&)> body_;
};

TEST(Thread, SynchronizeFromSeveralThreadsRunsOnTheUiThreadAndRethrows) {
    const auto uiThread = std::this_thread::get_id();
    // Needs no atomic: the increments all happen on one thread, which offUiThread verifies.
    int counter = 0;  // touched only on the UI thread
    bool offUiThread = false;
    std::atomic<int> caught{0};
    std::vector<std::unique_ptr<FunctionThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(std::make_unique<FunctionThread>(true, [&](FunctionThread&) {
            for (int i = 0; i < 50; ++i)
                TThread::Synchronize([&] {
                    offUiThread |= std::this_thread::get_id() != uiThread;
                    ++counter;
                });
            try {
                // Thrown on the UI thread but caught in the worker that made the call, so each of
                // the four workers adds one to caught.
                TThread::Synchronize([] { throw EConvertError("boom"); });
            } catch (const EConvertError& e) {
                if (e.Message() == "boom") ++caught;
            }
        }));
        threads.back()->Resume();
    }
    // Waiting on the UI thread also runs the queued calls. A plain join would deadlock, with the
    // workers blocked in Synchronize. 4 workers times 50 calls give 200.
    for (auto& thread : threads) thread->WaitFor();
    EXPECT_EQ(counter, 200);
    EXPECT_FALSE(offUiThread);
    EXPECT_EQ(caught, 4);
}

TEST(Thread, SynchronizeOnTheUiThreadRunsDirectly) {
    bool ran = false;
    // Queueing would make the UI thread wait for itself, so the call runs in place and its
    // exception reaches the caller directly.
    TThread::Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_THROW(TThread::Synchronize([] { throw EAbort("x"); }), EAbort);
}

TEST(Thread, ANeverStartedThreadIsFreedWithoutRunning) {
    bool executed = false, terminated = false;
    auto* thread = new FunctionThread(true, [&](FunctionThread&) { executed = true; });
    thread->OnTerminate = [&](TObject*) { terminated = true; };
    EXPECT_TRUE(thread->Suspended());
    // Returns 0 at once, since a thread that has not been resumed has nothing to wait for.
    EXPECT_EQ(thread->WaitFor(), 0);
    delete thread;
    EXPECT_FALSE(executed);
    EXPECT_FALSE(terminated);
}

TEST(Thread, CreatedRunningStartsWithoutResume) {
    auto* thread = TThread::Create<FunctionThread>(false, [](FunctionThread& self) { self.SetReturnValue(7); });
    EXPECT_FALSE(thread->Suspended());
    EXPECT_EQ(thread->WaitFor(), 7);
    EXPECT_TRUE(thread->Finished());
    delete thread;
}

// Tells the test when it has been freed.
class SelfFreeingThread : public TThread {
public:
    // Created suspended, so that OnTerminate can be assigned before the thread can finish and free
    // itself.
    explicit SelfFreeingThread(std::atomic<bool>& freed) : TThread(true), freed_(freed) { SetFreeOnTerminate(true); }
    ~SelfFreeingThread() override {
        // The flag is set before the notification; in the other order a waiter could wake, find it
        // still false and go back to waiting.
        freed_ = true;
        NotifySynchronizeWaiters();
    }

protected:
    void Execute() override {}

private:
    std::atomic<bool>& freed_;
};

TEST(Thread, OnTerminateRunsOnTheUiThreadAndFreeOnTerminateFrees) {
    std::atomic<bool> freed{false};
    std::thread::id terminateThread;
    auto* thread = new SelfFreeingThread(freed);
    thread->OnTerminate = [&](TObject* sender) {
        EXPECT_EQ(sender, thread);
        terminateThread = std::this_thread::get_id();
    };
    // From here on the object may be freed at any pump, so the test follows the freed flag and
    // does not touch the thread again.
    thread->Resume();
    EXPECT_TRUE(WaitPumpingSynchronize([&] { return freed.load(); }));
    EXPECT_EQ(terminateThread, std::this_thread::get_id());
}

TEST(Thread, DestroyingARunningThreadStopsItEvenWhenItWaitsOnTheUiThread) {
    std::atomic<int> rounds{0};
    // Waiting for three rounds ensures the worker is inside its loop, repeatedly blocking on the
    // UI thread, when it is deleted.
    auto* thread = TThread::Create<FunctionThread>(false, [&](FunctionThread& self) {
        while (!self.Terminated()) {
            TThread::Synchronize([] {});
            ++rounds;
        }
    });
    while (rounds < 3) CheckSynchronize(100);
    delete thread;  // must not deadlock: the wait runs the queued calls
    EXPECT_GE(rounds, 3);
}

TEST(Thread, AnExceptionFromExecuteIsKeptAndTheThreadStillEnds) {
    bool terminated = false;
    FunctionThread thread(true, [](FunctionThread&) { throw EInvalidGraphic("bad"); });
    thread.OnTerminate = [&](TObject*) { terminated = true; };
    thread.Resume();
    // The worker's exception does not come out of WaitFor. It is stored, and OnTerminate still
    // runs.
    thread.WaitFor();
    EXPECT_TRUE(terminated);
    ASSERT_TRUE(thread.FatalException());
    EXPECT_THROW(std::rethrow_exception(thread.FatalException()), EInvalidGraphic);
}

TEST(Thread, CheckSynchronizeRunsQueuedCallsOnlyOnTheUiThread) {
    EXPECT_FALSE(CheckSynchronize());
    std::atomic<bool> ran{false};
    std::atomic<bool> fromOtherThread{true};
    std::thread worker([&] {
        // Called off the UI thread, this runs nothing and returns false.
        fromOtherThread = CheckSynchronize();
        TThread::Synchronize([&] { ran = true; });
    });
    EXPECT_TRUE(CheckSynchronize(5000));
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(fromOtherThread);
}

TEST(Thread, TheWakeupHookIsCalledWhenACallIsQueued) {
    std::atomic<int> wakeups{0};
    SetSynchronizeWakeup([&] { ++wakeups; });
    std::thread worker([] { TThread::Synchronize([] {}); });
    while (!CheckSynchronize(100)) {
    }
    worker.join();
    // The hook refers to the local wakeups, so it is removed before the test returns, and after
    // the join so that no worker can be calling it.
    SetSynchronizeWakeup(nullptr);
    EXPECT_EQ(wakeups, 1);
}

TEST(Thread, APumpingWaitReturnsOnAQuitRequestAndKeepsIt) {
    std::atomic<bool> release{false};
    int calls = 0;
    std::thread worker([&] {
        TThread::Synchronize([&] { ++calls; });
        // Posted after Synchronize has returned, so the call has already run when the wait below
        // sees the request.
        PostQuitRequest(3);
        while (!release) Sleep(1);
    });
    // The condition is never true, so only the quit request can end this wait. It returns false
    // and leaves the request pending.
    EXPECT_FALSE(WaitPumpingSynchronize([] { return false; }));
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(QuitExitCode(), 3);
    // A wait that does not stop for it still sees its condition come true.
    EXPECT_TRUE(WaitPumpingSynchronize([&] { return calls == 1; }, false));
    EXPECT_TRUE(QuitRequested());
    // The request would otherwise remain for the tests that follow.
    ClearQuitRequest();
    release = true;
    worker.join();
    EXPECT_FALSE(QuitRequested());
}

TEST(Thread, TerminateIsSeenAcrossThreadsAndWakesPumpingWaits) {
    std::atomic<bool> started{false};
    FunctionThread thread(false, [&](FunctionThread& self) {
        started = true;
        while (!self.Terminated()) Sleep(1);
    });
    // A thread built directly with createSuspended false gets this call by hand; the tests above
    // go through TThread::Create.
    thread.AfterConstruction();
    std::thread stopper([&] {
        while (!started) Sleep(1);
        thread.Terminate();
    });
    // The condition changes on another thread without a queued call, so Terminate itself has to
    // wake this wait.
    EXPECT_TRUE(WaitPumpingSynchronize([&] { return thread.Terminated(); }));
    stopper.join();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
}

TEST(Thread, WaitForOnAnotherThreadBlocksUntilTheEnd) {
    FunctionThread thread(true, [](FunctionThread& self) {
        while (!self.Terminated()) Sleep(1);
        self.SetReturnValue(9);
    });
    thread.Resume();
    std::atomic<int> result{-1};
    // Here WaitFor is called off the UI thread, and the body makes no Synchronize calls that would
    // need pumping.
    std::thread waiter([&] { result = thread.WaitFor(); });
    // Gives the waiter time to enter WaitFor; the value still being -1 shows that it has not
    // returned early.
    Sleep(20);
    EXPECT_EQ(result, -1);
    thread.Terminate();
    waiter.join();
    EXPECT_EQ(result, 9);
}

}  // namespace
