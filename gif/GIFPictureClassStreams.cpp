// Loading, saving, form data and copying of a GIF picture.

#include <algorithm>

#include "GIFPicture.h"

// Runs `body` between a starting and an ending progress report; the ending
// report carries 0 per cent when an exception is passing.
template <class Body>
static void WithProgress(TGIFPicture& image, const char* message, bool redrawAtEnd, Body&& body) {
    image.Progress(&image, TProgressStage::psStarting, 0, false, TRect{}, message);
    try {
        body();
    } catch (...) {
        image.Progress(&image, TProgressStage::psEnding, 0, redrawAtEnd, TRect{}, message);
        throw;
    }
    image.Progress(&image, TProgressStage::psEnding, 100, redrawAtEnd, TRect{}, message);
}

// A logical screen with a side of 0 takes the frames' extent on that side,
// as other viewers show such files; any other screen keeps its size, whatever
// its frames' bounds.
static void FitZeroSizedScreen(TGIFPicture& image) {
    TGIFScreenDescriptor& screen = image.Header().ScreenDescriptor();
    if (screen.ScreenWidth != 0 && screen.ScreenHeight != 0) return;
    int right = 0, bottom = 0;
    for (int i = 0; i < image.Frames().ItemCount(); ++i) {
        const TGIFSubImage* frame = image.Frame(i);
        if (frame->IsEmpty()) continue;
        right = std::max(right, frame->Left() + frame->Width());
        bottom = std::max(bottom, frame->Top() + frame->Height());
    }
    if (screen.ScreenWidth == 0) screen.ScreenWidth = uint16_t(std::min(right, 0xFFFF));
    if (screen.ScreenHeight == 0) screen.ScreenHeight = uint16_t(std::min(bottom, 0xFFFF));
}

static bool HasColorTable(const TGIFPicture& image) {
    if (image.Header().GlobalColorMap().ColorCount() > 0) return true;
    for (int i = 0; i < image.Frames().ItemCount(); ++i)
        if (image.Frame(i)->LocalColorMap().ColorCount() > 0) return true;
    return false;
}

void TGIFPicture::LoadFromStream(TStream& stream) {
    WithProgress(*this, gif_messages::ProgressLoading, true, [&] {
        ResetImage();
        const int64_t start = stream.Position();
        try {
            header_->LoadFromStream(stream);
            frames_->FetchItems(stream, this);
            TGIFTrailer trailer(this);
            trailer.LoadFromStream(stream);
            FitZeroSizedScreen(*this);
            // Frames without any colour table could never be drawn: refused
            // here, not at every drawing.
            if (frames_->ItemCount() > 0 && !HasColorTable(*this)) RaiseGIFError(gif_messages::NoColorTable);
        } catch (...) {
            stream.SetPosition(start);
            throw;
        }
    });
}

void TGIFPicture::SaveToStream(TStream& stream) {
    WithProgress(*this, gif_messages::ProgressSaving, true, [&] {
        header_->SaveToStream(stream);
        frames_->StoreItems(stream);
        TGIFTrailer trailer(this);
        trailer.SaveToStream(stream);
    });
}

void TGIFPicture::WriteData(TStream& stream) {
    // OptimizeOnWriteData is off: pictures are stored as they are.
    static_assert(!OptimizeOnWriteData);
    TGraphic::WriteData(stream);
}

// ---------------------------------------------------------------- copying

void TGIFPicture::Assign(const TPersistent* source) {
    if (source == this) return;
    if (!source) {
        ResetImage();
        return;
    }
    if (auto picture = dynamic_cast<const TGIFPicture*>(source)) {
        AssignPicture(*picture);
        return;
    }
    AssignGraphic(source);
}

void TGIFPicture::AssignPicture(const TGIFPicture& source) {
    ResetImage();
    // The copy reports through the source's handlers while it runs.
    OnProgress = source.OnProgress;
    OnGIFWarning = source.OnGIFWarning;
    struct ClearHandlers {
        TGIFPicture& image;
        ~ClearHandlers() {
            image.OnProgress = nullptr;
            image.OnGIFWarning = nullptr;
        }
    } clearHandlers{*this};

    Progress(this, TProgressStage::psStarting, 0, false, TRect{}, gif_messages::ProgressCopying);
    try {
        header_->Assign(&source.Header());
        painterPriority_ = source.painterPriority_;
        paintBackground_ = source.paintBackground_;
        drawFlags_ = source.drawFlags_;
        reductionKind_ = source.reductionKind_;
        ditherKind_ = source.ditherKind_;
        const int count = source.Frames().ItemCount();
        for (int n = 0; n < count; ++n) {
            auto frame = std::make_unique<TGIFSubImage>(this);
            frame->Assign(source.Frame(n));
            AddFrame(frame.release());
            Progress(this, TProgressStage::psRunning, uint8_t(MulDiv(n + 1, 100, count)), false, TRect{},
                     gif_messages::ProgressCopying);
        }
    } catch (...) {
        Progress(this, TProgressStage::psEnding, 0, false, TRect{}, gif_messages::ProgressCopying);
        throw;
    }
    Progress(this, TProgressStage::psEnding, 100, false, TRect{}, gif_messages::ProgressCopying);
}

void TGIFPicture::AssignGraphic(const TPersistent* source) {
    ResetImage();
    auto frame = std::make_unique<TGIFSubImage>(this);
    try {
        frame->Assign(source);
    } catch (const EConvertError&) {
        frame.reset();
        TPersistent::Assign(source);
        return;
    }
    AddFrame(frame.release());
}
