// The painter's run: passes over the frames, the loop extension, and the
// wait before each frame.
//
// On a threaded painter this runs on the painter's own thread, which keeps
// only the run's counters and the clock: whatever it needs of a frame is
// read, and the frame rendered, by QueryFrame on the UI thread.
//
// A delay unit lasts FrameDelayUnitMs, 12 ms rather than the file format's
// 10 ms, so that animations keep the speed they have always been shown at;
// that constant and the default, minimum and maximum delays are the unit's
// settings in GIFPicture.h.

#include <climits>

#include "Forms.h"
#include "GIFPainter.h"
#include "GIFPainterSupport.h"

TGIFPainter::FrameFacts TGIFPainter::QueryFrame(int index, bool render) {
    FrameFacts facts;
    CallSynchronized([&] {
        if (index < 0 || index >= image_->Frames().ItemCount()) return;
        TGIFSubImage* frame = image_->Frame(index);
        facts.Exists = true;
        facts.Empty = frame->IsEmpty();
        if (facts.Empty) return;
        // Rendered before the wait, so that the rendering counts as part of
        // the delay and the paint itself is short.
        if (render) frame->EnsureBitmap();
        const TGIFExtensionList& extensions = frame->ExtensionList();
        for (int i = 0; i < extensions.ItemCount(); ++i) {
            TGIFExtension* extension = extensions.ItemAt(i);
            if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extension)) {
                if (!facts.HasLoop) facts.RepeatCount = loop->RepeatCount();
                facts.HasLoop = true;
            } else if (auto* control = dynamic_cast<TGIFGraphicControlExtension*>(extension)) {
                facts.Disposal = PainterDisposal(control->DisposalMethod());
            }
        }
        if (const TGIFGraphicControlExtension* control = frame->ControlExtension()) facts.Delay = control->DelayTime();
    });
    return facts;
}

// Delay units to wait after a frame.
int TGIFPainter::NextDelayAfter(const FrameFacts& facts) const {
    if (facts.Delay == 0) return DefaultFrameDelay;
    int delay = std::max(facts.Delay, MinimumFrameDelay);
    if (!(drawFlags_ & dfThreaded)) delay = std::min(delay, MaximumFrameDelay);
    return delay;
}

void TGIFPainter::RunAnimation() {
    const bool threaded = drawFlags_ & dfThreaded;
    restartRequested_ = true;
    while (restartRequested_ && !Terminated()) {
        activeFrame_ = 0;
        RaisePainterEvent(OnPaintStarting);
        firstFramePainted_ = false;
        restartRequested_ = false;
        int passesLeft = 1;  // -1: no end
        int loopStart = 0;
        bool loopMet = false;
        int nextDelay = threaded ? 0 : 1;
        previousDisposal_ = TGIFGraphicControlExtension::DisposalKeep;
        DWORD lastTime = timeGetTime();
        int lastWait = 0;
        auto running = [this] { return !Terminated() && !restartRequested_; };

        while ((passesLeft != 0 || (drawFlags_ & dfRepeatForever)) && running()) {
            activeFrame_ = loopStart;
            if (firstFramePainted_) RaisePainterEvent(OnLoopRestart);
            while (running()) {
                const FrameFacts facts = QueryFrame(activeFrame_, nextDelay > 0);
                if (!facts.Exists || facts.Empty) break;
                WaitBeforeFrame(nextDelay, lastTime, lastWait);
                if (Terminated()) break;
                RaisePainterEvent(OnFramePainting);
                if (Terminated()) break;

                currentDisposal_ = facts.Disposal;
                if (facts.HasLoop && !loopMet) {
                    loopMet = true;
                    passesLeft = facts.RepeatCount;
                    if (threaded && (facts.RepeatCount == 0 || (drawFlags_ & dfRepeatForever))) passesLeft = -1;
                    loopStart = activeFrame_;
                }
                CallSynchronized([this] { PaintFrame(); });
                previousDisposal_ = currentDisposal_;
                if (Terminated()) break;

                nextDelay = NextDelayAfter(facts);
                const int shown = activeFrame_;
                RaisePainterEvent(OnFramePainted);
                if (Terminated()) break;
                // A handler of OnFramePainted may have chosen the next frame.
                if (activeFrame_ == shown) activeFrame_ = shown + 1;
                if (!(drawFlags_ & dfAnimate)) break;
            }
            if (passesLeft > 0) --passesLeft;
            if (!((drawFlags_ & dfAnimate) && (drawFlags_ & dfRepeat))) break;
        }
        activeFrame_ = -1;
        RaisePainterEvent(OnPaintFinished);
    }
}

void TGIFPainter::WaitBeforeFrame(int nextDelay, DWORD& lastTime, int& lastWait) {
    if (nextDelay <= 0) {
        Sleep(0);
        return;
    }
    const bool threaded = drawFlags_ & dfThreaded;
    const DWORD now = timeGetTime();
    const int fallback = MaximumFrameDelay * FrameDelayUnitMs;
    int64_t wait = fallback;
    if (animationPercent_ > 0) {
        // Half the time spent beyond the previous wait (usually painting) is
        // taken off this one, so that painting time does not add up.
        const int64_t late = int64_t(int32_t(now - lastTime)) - lastWait;
        const int64_t budget = int64_t(nextDelay) * FrameDelayUnitMs - late / 2;
        if (budget >= -(INT_MAX / 100) && budget <= INT_MAX / 100) {
            wait = MulDiv(int(budget), 100, animationPercent_);
            lastWait = int(wait);
        } else {
            wait = fallback;
            lastWait = 0;
        }
    }
    lastTime = now;

    if (threaded) {
        // 0 per cent holds the frame until the painter is woken; a negative
        // value shows the frames without waiting; a painter that has fallen
        // behind does not wait.
        if (!wakeEvent_) return;
        if (animationPercent_ < 0 || (animationPercent_ > 0 && wait <= 0)) return;
        const DWORD milliseconds = animationPercent_ == 0 ? INFINITE : DWORD(wait);
        if (WaitForSingleObject(wakeEvent_, milliseconds) != WAIT_TIMEOUT) {
            lastWait = 0;
            lastTime = timeGetTime();
        }
    } else {
        WaitInCallingThread(int(std::max<int64_t>(wait, 1)));
    }
}

// A painter without its own thread sleeps in slices and handles the calling
// thread's messages between them, so that the program stays responsive.
void TGIFPainter::WaitInCallingThread(int wait) {
    DWORD start = timeGetTime();
    while (wait > 0 && !Terminated() && !restartRequested_) {
        Sleep(DWORD(std::min(wait, 100)));
        const DWORD now = timeGetTime();
        wait -= int32_t(now - start);
        start = now;
        if (Terminated() || restartRequested_) break;
        Application->ProcessMessages();
        // The quit request stays set for the main loop.
        if (QuitRequested()) Terminate();
    }
}
