#pragma once
// The animation painter: a thread that steps through a picture's frames with
// their delays, disposal methods and loop count, and has each frame painted
// on the UI thread.
//
// Threads. The painter's own thread only times the frames and waits; it
// never touches the picture, its frames or any canvas. Everything else - the
// reading of a frame's extensions, the rendering of the next frame, all
// painting and every painter event - runs on the UI thread through the
// synchronised call. So the UI thread and a painter never render or copy the
// same frame at once, without any lock around the frames.
//
// A synchronised call checks the stop request again when it runs, so a call
// queued before a stop (for instance for a buffer bitmap released since)
// does nothing.

#include <atomic>
#include <exception>
#include <memory>

#include "GIFPictureClass.h"

// Holds a picture's painter-list lock for one scope; the lock also guards the
// picture's draw painter.
class TPainterListLock {
public:
    explicit TPainterListLock(TGIFPicture& image) : painters_(image.Painters()), list_(painters_.LockList()) {}
    ~TPainterListLock() { painters_.UnlockList(); }
    TPainterListLock(const TPainterListLock&) = delete;
    TPainterListLock& operator=(const TPainterListLock&) = delete;
    TList<TGIFPainter*>& List() { return list_; }

private:
    TThreadList<TGIFPainter*>& painters_;
    TList<TGIFPainter*>& list_;
};

class TGIFPainter : public TThread {
public:
    TGIFPainter(TGIFPicture* image, TCanvas* canvas, const TRect& rect, TGIFDrawFlags flags);
    // Also stores the new painter into *slot (the picture's draw painter).
    TGIFPainter(TGIFPainter** slot, TGIFPicture* image, TCanvas* canvas, const TRect& rect, TGIFDrawFlags flags);
    ~TGIFPainter() override;
    std::string ClassName() const override { return "TGIFPainter"; }

    // Resumes the thread of a threaded painter; nothing otherwise.
    void StartPainting();
    // Asks the painter to stop and cuts its wait short. UI thread only.
    void RequestStop();
    // Runs the animation in the calling thread: painters without dfThreaded.
    void RunInCallingThread() { Execute(); }
    // Lets the picture go without waiting for the end of the thread: from now
    // on the painter touches neither the picture nor its target. UI thread only.
    void Abandon();
    // Whether the UI thread is inside one of this painter's synchronised calls
    // (a painter event, a paint): such a painter cannot end before that call
    // has returned, so it is abandoned rather than waited for.
    bool InSynchronizedCall() const { return synchronizedDepth_ > 0; }

    TGIFPicture* PainterImage() const { return image_; }
    TCanvas* TargetCanvas() const { return targetCanvas_; }
    const TRect& TargetRect() const { return targetRect_; }
    TGIFDrawFlags DrawFlags() const { return drawFlags_; }
    int AnimationPercent() const { return animationPercent_; }
    // The frame shown; -1 outside a run. A handler of OnFramePainted may set
    // it to choose the next frame.
    int ActiveFrame() const { return activeFrame_.load(); }
    void SetActiveFrame(int index) { activeFrame_ = index; }
    bool FirstFramePainted() const { return firstFramePainted_.load(); }
    void RequestRestart() { restartRequested_ = true; }
    TBitmap* ComposeBuffer() const { return composeBuffer_.get(); }
    TColor BackgroundColor() const { return backgroundColor_; }
    // The exception that ended the last run, or none.
    std::exception_ptr KeptException() const { return keptException_; }

    TNotifyEvent OnPaintStarting, OnFramePainting, OnFramePainted, OnLoopRestart, OnPaintFinished;

protected:
    void Execute() override;

private:
    // Leaves the picture's painter list and forgets the picture and target.
    void LetGoOfPicture();
    // What the run loop needs of one frame, read on the UI thread.
    struct FrameFacts {
        bool Exists = false;  // the index is below the number of frames
        bool Empty = true;
        // The last control extension's, 4 to 7 counted as keeping the frame.
        int Disposal = TGIFGraphicControlExtension::DisposalKeep;
        int Delay = 0;        // the control extension's delay, 0 without one
        bool HasLoop = false;
        int RepeatCount = 0;  // of the first loop extension
    };

    void CreateBuffers();
    void RunAnimation();
    FrameFacts QueryFrame(int index, bool render);
    int NextDelayAfter(const FrameFacts& facts) const;
    void WaitBeforeFrame(int nextDelay, DWORD& lastTime, int& lastWait);
    void WaitInCallingThread(int wait);
    void CallSynchronized(const std::function<void()>& method);
    void RaisePainterEvent(const TNotifyEvent& event);
    void PaintFrame();
    void PaintFrameDirect();
    void PaintFrameBuffered();
    void ClearFrameArea();
    void Detach(TObject* sender);
    void ReleaseResources();

    TGIFPicture* image_;
    TCanvas* targetCanvas_;
    // The picture's buffer bitmap when the target is its canvas: a paint
    // finds out that the buffer was released or replaced since.
    TBitmap* targetBuffer_ = nullptr;
    TRect targetRect_;
    TGIFDrawFlags drawFlags_;
    int animationPercent_;
    std::atomic<int> activeFrame_{-1};
    int currentDisposal_ = TGIFGraphicControlExtension::DisposalKeep;
    int previousDisposal_ = TGIFGraphicControlExtension::DisposalKeep;
    std::unique_ptr<TBitmap> composeBuffer_;
    std::unique_ptr<TBitmap> scratchBuffer_;
    std::unique_ptr<TBitmap> savedBackground_;
    HDC savedDC_ = nullptr;
    std::atomic<bool> restartRequested_{false};
    std::atomic<bool> firstFramePainted_{false};
    TGIFPainter** painterSlot_ = nullptr;
    HANDLE wakeEvent_ = nullptr;
    std::exception_ptr keptException_;
    TColor backgroundColor_ = clWhite;
    bool detached_ = false;
    int synchronizedDepth_ = 0;  // UI thread only
};
