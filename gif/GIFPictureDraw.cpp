// Drawing the picture, and starting and stopping its painters. All of it runs
// on the UI thread.
//
// Waits for painters run the queued synchronised calls meanwhile and handle
// nothing else. A quit request met while waiting ends the wait and stays set,
// so the main loop still sees it. Painter threads are never killed: a painter
// that cannot be waited for - one running in the calling thread further up
// the stack, or one whose event handler is what stops it - is abandoned
// instead: it is stopped and no longer touches this picture when it ends.

#include "GIFFrameRender.h"
#include "GIFPainter.h"

namespace {

// Shows the buffer: stretched into `rect`, or repeated at the picture's size
// from its corner.
void DrawBufferTo(TCanvas& canvas, const TRect& rect, TBitmap& buffer, bool tile, int width, int height) {
    if (!tile) {
        canvas.StretchDraw(rect, &buffer);
        return;
    }
    if (width <= 0 || height <= 0) return;
    for (int64_t x = rect.Left; x < rect.Right; x += width)
        for (int64_t y = rect.Top; y < rect.Bottom; y += height)
            canvas.StretchDraw(Bounds(int(x), int(y), width, height), &buffer);
}

bool IsThreaded(const TGIFPainter* painter) { return painter->DrawFlags() & dfThreaded; }

}  // namespace

void TGIFPicture::Draw(TCanvas& canvas, const TRect& rect) {
    if (inDraw_ || GetEmpty()) return;
    inDraw_ = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{inDraw_};

    const TGIFDrawFlags flags = drawFlags_;
    const bool transparent = flags & dfTransparent, tile = flags & dfTile;
    if (frames_->ItemCount() == 1 || !(flags & dfAnimate)) {
        Frame(0)->PaintTo(canvas, rect, transparent, tile);
        return;
    }
    if (bufferBitmap_ && !(flags & dfPaintInPlace)) {
        DrawBufferTo(canvas, rect, *bufferBitmap_, tile, GetWidth(), GetHeight());
        return;
    }

    TPainterListLock lock(*this);
    if (drawPainter_ && drawPainter_->TargetCanvas() == &canvas && drawPainter_->TargetRect() == rect) return;
    if (!StopDrawPainter()) return;

    TCanvas* target = &canvas;
    TRect targetRect = rect;
    if (!(flags & dfPaintInPlace)) {
        // What lies behind the picture shows through its transparent parts.
        TBitmap* buffer = NeedBuffer();
        target = &buffer->Canvas();
        targetRect = target->ClipRect();
        target->CopyRect(targetRect, canvas, rect);
    }
    StartPainter(&drawPainter_, *target, flags, targetRect);
    if (!drawPainter_) return;
    drawPainter_->StartPainting();
    if (flags & dfPaintInPlace) return;

    const bool firstFrameShown = WaitPumpingSynchronize(
        [this] { return !drawPainter_ || drawPainter_->Terminated() || drawPainter_->FirstFramePainted(); }, true);
    if (firstFrameShown && bufferBitmap_) DrawBufferTo(canvas, rect, *bufferBitmap_, tile, GetWidth(), GetHeight());
}

std::unique_ptr<TGraphic> TGIFPicture::ReducedCopy(int width, int height) {
    if (GetEmpty()) return nullptr;
    const TGIFDrawFlags flags = drawFlags_;
    TGIFSubImage* first = Frame(0);
    const bool animates = frames_->ItemCount() > 1 && (flags & dfAnimate);
    const bool seeThrough = (flags & dfTransparent) && first->IsTransparent();
    const bool coversScreen = first->Left() == 0 && first->Top() == 0 && first->Width() == GetWidth() &&
                              first->Height() == GetHeight();
    if (animates || seeThrough || (flags & dfTile) || !coversScreen) return nullptr;
    // A frame not rendered yet gives the same reduction from its indexes.
    if (!first->BitmapCreated() && !UsesCubePalette() && !PaletteModified() && width > 0 && height > 0)
        return RenderSampled(*first, width, height);
    // Drawn as Draw draws it: the frame's bitmap stretched into the rectangle.
    TBitmap* bitmap = first->EnsureBitmap();
    return bitmap ? bitmap->ReducedCopy(width, height) : nullptr;
}

TGIFPainter* TGIFPicture::StartPainter(TGIFPainter** slot, TCanvas& canvas, TGIFDrawFlags flags, const TRect& rect) {
    if (GetEmpty() || rect.Left >= rect.Right || rect.Top >= rect.Bottom) {
        if (slot) *slot = nullptr;
        return nullptr;
    }
    if (frames_->ItemCount() == 1) flags &= TGIFDrawFlags(~(dfThreaded | dfAnimate));

    auto* painter = new TGIFPainter(slot, this, &canvas, rect, flags);
    painters_.Add(painter);
    painter->OnPaintStarting = OnPaintStarting;
    painter->OnFramePainting = OnFramePainting;
    painter->OnFramePainted = OnFramePainted;
    painter->OnLoopRestart = OnLoopRestart;
    painter->OnPaintFinished = OnPaintFinished;
    if (flags & dfThreaded) {
        painter->SetPriority(painterPriority_);
        return painter;  // still suspended: the caller starts it
    }

    // Runs to its end here. It clears the slot itself when it detaches; this
    // picture may have been reset or freed meanwhile, so it is not touched
    // after the run.
    std::exception_ptr error;
    {
        std::unique_ptr<TGIFPainter> running(painter);
        running->RunInCallingThread();
        error = running->KeptException();
    }
    // What ended the run surfaces here, in the thread that ran it.
    if (error) std::rethrow_exception(error);
    return nullptr;
}

bool TGIFPicture::StopDrawPainter() {
    for (;;) {
        TGIFPainter* painter;
        {
            TPainterListLock lock(*this);
            painter = drawPainter_;
            if (painter) {
                painter->RequestStop();
                if (!IsThreaded(painter) || painter->InSynchronizedCall()) {
                    painter->Abandon();
                    painter = nullptr;
                }
            }
        }
        if (!painter) break;
        // The threaded painter clears drawPainter_ itself when it detaches,
        // in a synchronised call that this wait runs.
        // A quit request ends the wait; the buffer stays until the painter
        // has ended.
        if (!WaitPumpingSynchronize([this, painter] { return drawPainter_ != painter; }, true)) return false;
    }
    ReleaseBuffer();
    return true;
}

void TGIFPicture::StopAllPainters() {
    for (;;) {
        int waitingFor = 0;
        {
            TPainterListLock lock(*this);
            TList<TGIFPainter*>& list = lock.List();
            for (int i = list.Count() - 1; i >= 0; --i) {
                TGIFPainter* painter = list[i];
                painter->RequestStop();
                if (!IsThreaded(painter) || painter->InSynchronizedCall())
                    painter->Abandon();  // takes it out of the list
                else
                    ++waitingFor;
            }
        }
        if (waitingFor == 0) break;
        const bool ended = WaitPumpingSynchronize(
            [this] {
                TPainterListLock lock(*this);
                return lock.List().Count() == 0;
            },
            true);
        if (!ended) {
            KillThreadedPainters();
            break;
        }
    }
    ReleaseBuffer();
}

void TGIFPicture::KillThreadedPainters() {
    TPainterListLock lock(*this);
    TList<TGIFPainter*>& list = lock.List();
    for (int i = list.Count() - 1; i >= 0; --i)
        if (IsThreaded(list[i])) list[i]->Abandon();
}
