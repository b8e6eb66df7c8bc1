// The painter's life: creation with its buffers, start, stop, the
// synchronised calls and the end, when it lets go of its picture.

#include "GIFPainter.h"

#include "GIFPainterSupport.h"

TGIFPainter::TGIFPainter(TGIFPicture* image, TCanvas* canvas, const TRect& rect, TGIFDrawFlags flags)
    : TGIFPainter(nullptr, image, canvas, rect, flags) {}

TGIFPainter::TGIFPainter(TGIFPainter** slot, TGIFPicture* image, TCanvas* canvas, const TRect& rect,
                         TGIFDrawFlags flags)
    : TThread(true),
      image_(image),
      targetCanvas_(canvas),
      targetRect_(rect),
      drawFlags_(flags),
      animationPercent_(image->AnimationPercent()),
      painterSlot_(slot) {
    SetFreeOnTerminate(true);
    OnTerminate = [this](TObject* sender) { Detach(sender); };
    if (slot) *slot = this;
    if (TBitmap* buffer = image->BufferBitmap(); buffer && canvas == &buffer->Canvas()) targetBuffer_ = buffer;
    if ((flags & dfThreaded) && (flags & dfAnimate) && image->Frames().ItemCount() > 1 && animationPercent_ >= 0)
        wakeEvent_ = CreateEventA(nullptr, 0, 0, nullptr);

    if (image->PaintBackground() != clNone)
        backgroundColor_ = ColorToRGB(image->PaintBackground());
    else if (image->Header().GlobalColorMap().ColorCount() > 0)
        backgroundColor_ = image->BackgroundColor();
    else
        backgroundColor_ = ColorToRGB(clWindow);

    // Taken here, on the UI thread, rather than on the painter's own thread,
    // which never touches a canvas.
    if (flags & dfCheckCanvas) savedDC_ = canvas->Handle();
    CreateBuffers();
}

TGIFPainter::~TGIFPainter() {
    // A threaded painter has detached on the UI thread when its Execute
    // ended; one that never ran, or ran in the calling thread, detaches here.
    if (!detached_) Detach(this);
}

// A buffer of the target's size; pixels in 24 bits whatever the target
// holds, so that composing never loses colours.
static std::unique_ptr<TBitmap> MakeBuffer(int width, int height, TColor brushColor) {
    auto buffer = std::make_unique<TBitmap>();
    buffer->SetPixelFormat(TPixelFormat::pf24bit);
    buffer->SetSize(width, height);
    buffer->Canvas().SetCopyMode(SRCCOPY);
    buffer->Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
    buffer->Canvas().Brush().SetColor(brushColor);
    return buffer;
}

void TGIFPainter::CreateBuffers() {
    bool restoresBackground = (drawFlags_ & dfClearEachLoop) != 0;
    bool restoresPrevious = false;
    for (int i = 0; i < image_->Frames().ItemCount(); ++i) {
        const TGIFGraphicControlExtension* control = image_->Frame(i)->ControlExtension();
        if (!control) continue;
        const int disposal = PainterDisposal(control->DisposalMethod());
        restoresBackground |= disposal == TGIFGraphicControlExtension::DisposalBackground;
        restoresPrevious |= disposal == TGIFGraphicControlExtension::DisposalPrevious;
    }
    const int width = targetRect_.Width(), height = targetRect_.Height();
    const TRect whole = Rect(0, 0, width, height);
    if (restoresBackground && (drawFlags_ & dfTransparent)) {
        savedBackground_ = MakeBuffer(width, height, backgroundColor_);
        savedBackground_->Canvas().CopyRect(whole, *targetCanvas_, targetRect_);
    }
    if (restoresBackground || restoresPrevious) {
        composeBuffer_ = MakeBuffer(width, height, backgroundColor_);
        composeBuffer_->Canvas().CopyRect(whole, *targetCanvas_, targetRect_);
        scratchBuffer_ = MakeBuffer(width, height, backgroundColor_);
    }
}

void TGIFPainter::StartPainting() {
    if (drawFlags_ & dfThreaded) Resume();
}

void TGIFPainter::RequestStop() {
    Terminate();
    if (!(drawFlags_ & dfThreaded)) return;
    if (wakeEvent_) SetEvent(wakeEvent_);
    SetPriority(TThreadPriority::tpNormal);
    // A painter that never ran still has to run to its end to let go of its
    // picture; stopped, it ends at once.
    if (Suspended()) Resume();
}

void TGIFPainter::Abandon() {
    RequestStop();
    LetGoOfPicture();
}

void TGIFPainter::LetGoOfPicture() {
    if (image_) {
        TPainterListLock lock(*image_);
        if (painterSlot_ && *painterSlot_ == this) *painterSlot_ = nullptr;
        lock.List().Remove(this);
    }
    image_ = nullptr;
    targetCanvas_ = nullptr;
    painterSlot_ = nullptr;
}

void TGIFPainter::Detach(TObject*) {
    if (detached_) return;
    detached_ = true;
    LetGoOfPicture();
    ReleaseResources();
    // Waits for the end of a painter test the picture's painters again.
    NotifySynchronizeWaiters();
}

void TGIFPainter::ReleaseResources() {
    composeBuffer_.reset();
    scratchBuffer_.reset();
    savedBackground_.reset();
    if (wakeEvent_) CloseHandle(wakeEvent_);
    wakeEvent_ = nullptr;
}

void TGIFPainter::CallSynchronized(const std::function<void()>& method) {
    if (Terminated()) return;
    auto run = [this, &method] {
        // Checked again when the call runs: a stop may have come after the
        // call was queued, and its target may be gone since.
        if (Terminated() || !image_) return;
        ++synchronizedDepth_;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{synchronizedDepth_};
        method();
    };
    if (drawFlags_ & dfThreaded)
        TThread::Synchronize(run);
    else
        run();
}

void TGIFPainter::RaisePainterEvent(const TNotifyEvent& event) {
    if (!event) return;
    CallSynchronized([this, &event] { event(this); });
}

void TGIFPainter::Execute() {
    try {
        RunAnimation();
    } catch (...) {
        // Nothing may leave the painter's thread: the run ends, the painter
        // ends as usual, and the exception is kept for whoever asks.
        keptException_ = std::current_exception();
        Terminate();
    }
}
