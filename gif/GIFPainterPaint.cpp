// Painting one frame of a run, on the UI thread: straight onto the target,
// or composed in the painter's buffers when frames restore their area.
//
// The buffers start at (0, 0) and are as large as the target rectangle, so
// every restore rectangle is computed in buffer coordinates: for a painter
// whose rectangle does not start at (0, 0) it still covers the frame.

#include "GIFPainter.h"
#include "GIFPainterSupport.h"

void TGIFPainter::PaintFrame() {
    if (targetBuffer_ && image_->BufferBitmap() != targetBuffer_) {
        Terminate();
        return;
    }
    if (composeBuffer_)
        PaintFrameBuffered();
    else
        PaintFrameDirect();
}

void TGIFPainter::PaintFrameDirect() {
    image_->Frame(activeFrame_)->PaintTo(*targetCanvas_, targetRect_, drawFlags_ & dfTransparent, drawFlags_ & dfTile);
    firstFramePainted_ = true;
}

static bool IsDeviceContext(HDC dc) {
    const DWORD type = GetObjectType(dc);
    return type == OBJ_DC || type == OBJ_MEMDC;
}

// Selects a palette into a canvas for one scope and puts the previous one back.
class TSelectedPalette {
public:
    TSelectedPalette(TCanvas& canvas, HPALETTE palette) : dc_(canvas.Handle()) {
        previous_ = SelectPalette(dc_, palette, 0);
        RealizePalette(dc_);
    }
    ~TSelectedPalette() {
        SelectPalette(dc_, previous_ ? previous_ : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
    }
    TSelectedPalette(const TSelectedPalette&) = delete;
    TSelectedPalette& operator=(const TSelectedPalette&) = delete;

private:
    HDC dc_;
    HPALETTE previous_ = nullptr;
};

void TGIFPainter::PaintFrameBuffered() {
    // A memory device context (a bitmap's canvas) is a device context too.
    if ((drawFlags_ & dfCheckCanvas) && !IsDeviceContext(savedDC_)) {
        Terminate();
        return;
    }
    TGIFSubImage* frame = image_->Frame(activeFrame_);
    const bool clearFirst = (drawFlags_ & dfClearEachLoop) && activeFrame_ == 0;
    const TRect bufferRect = Rect(0, 0, targetRect_.Width(), targetRect_.Height());

    TCanvas* surface = &composeBuffer_->Canvas();
    TRect surfaceRect = bufferRect;
    bool copyToTarget = true;
    if (currentDisposal_ == TGIFGraphicControlExtension::DisposalPrevious) {
        if (previousDisposal_ <= TGIFGraphicControlExtension::DisposalKeep) {
            // Shown on the target only: the next frame, composed on the
            // untouched buffer, replaces it.
            surface = targetCanvas_;
            surfaceRect = targetRect_;
            copyToTarget = false;
        } else {
            scratchBuffer_->Canvas().CopyRect(bufferRect, composeBuffer_->Canvas(), bufferRect);
            surface = &scratchBuffer_->Canvas();
        }
    }

    {
        HPALETTE palette = frame->FramePalette();
        TSelectedPalette selected(*surface, palette ? palette : SystemPalette16());
        if (clearFirst) ClearFrameArea();
        frame->PaintTo(*surface, surfaceRect, drawFlags_ & dfTransparent, drawFlags_ & dfTile);
        if (copyToTarget) {
            targetCanvas_->SetCopyMode(SRCCOPY);
            targetCanvas_->CopyRect(targetRect_, *surface, surfaceRect);
        }
    }
    if (currentDisposal_ == TGIFGraphicControlExtension::DisposalBackground) ClearFrameArea();
    firstFramePainted_ = true;
}

void TGIFPainter::ClearFrameArea() {
    TGIFSubImage& frame = *image_->Frame(activeFrame_);
    const TRect bufferRect = Rect(0, 0, targetRect_.Width(), targetRect_.Height());
    TCanvas& compose = composeBuffer_->Canvas();
    const bool tile = drawFlags_ & dfTile;
    const int imageWidth = image_->GetWidth(), imageHeight = image_->GetHeight();

    if ((drawFlags_ & dfTransparent) && savedBackground_) {
        TCanvas& background = savedBackground_->Canvas();
        if (tile)
            ForEachFrameTile(bufferRect, frame, imageWidth, imageHeight,
                             [&](const TRect& area) { compose.CopyRect(area, background, area); });
        else {
            const TRect area = frame.ScaledBounds(bufferRect);
            compose.CopyRect(area, background, area);
        }
        return;
    }
    if (tile && frame.Width() < imageWidth && frame.Height() < imageHeight) {
        const TColor saved = compose.Brush().Color();
        compose.Brush().SetColor(backgroundColor_);
        ForEachFrameTile(bufferRect, frame, imageWidth, imageHeight,
                         [&](const TRect& area) { compose.FillRect(area); });
        compose.Brush().SetColor(saved);
    } else {
        compose.FillRect(frame.ScaledBounds(bufferRect));
    }
}
