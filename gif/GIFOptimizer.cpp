// The frame optimiser: fewer bytes for the same animation. Every step keeps
// what the picture shows at each moment: disposals, delays and the loop
// count survive; only what no decoder displays goes.

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "GIFColorReduction.h"
#include "GIFPainter.h"

namespace {

uint16_t DelayOf(const TGIFSubImage& frame) {
    return frame.ControlExtension() ? frame.ControlExtension()->DelayTime() : 0;
}

template <class Kind>
bool HasExtension(const TGIFSubImage& frame) {
    for (int i = 0; i < frame.ExtensionList().ItemCount(); ++i)
        if (dynamic_cast<const Kind*>(frame.ExtensionList().ItemAt(i))) return true;
    return false;
}

TGIFGraphicControlExtension& RequireControlExtension(TGIFSubImage& frame) {
    if (!frame.ControlExtension()) {
        auto created = std::make_unique<TGIFGraphicControlExtension>(&frame);
        frame.ExtensionList().AddItem(created.release());
    }
    return *frame.ControlExtension();
}

bool OnlyIndex(const TGIFSubImage& frame, uint8_t index) {
    const uint8_t* pixels = frame.Pixels();
    return std::all_of(pixels, pixels + frame.PixelCount(), [index](uint8_t pixel) { return pixel == index; });
}

class TFrameOptimizer {
public:
    TFrameOptimizer(TGIFPicture& image, TFrameOptimizations options)
        : image_(image), options_(options), total_(6 * image.Frames().ItemCount()) {}

    void Run(TReductionKind reduction) {
        if (options_ & foSortColorMaps) SortColorMaps();
        if (options_ & foTidyUp) {
            DropUnusedTransparency();
            DropCoveredDisposal();
        } else {
            step_ += 2 * Count();
        }
        if (options_ & foMergeFrames)
            MergeFrames();
        else
            step_ += Count();
        if (options_ & foCropBorders)
            CropBorders();
        else
            step_ += Count();
        step_ += Count();
        if (options_ & foTidyUp)
            TidyExtensions();
        else if ((options_ & foReducePalette) && reduction == TReductionKind::rkCustomPalette)
            RaiseGIFError(gif_messages::InvalidReductionMethod);
    }

    void Report(TProgressStage stage, int percent) {
        image_.Progress(&image_, stage, uint8_t(std::clamp(percent, 0, 100)), false, TRect{},
                        gif_messages::ProgressOptimizing);
    }

private:
    int Count() const { return image_.Frames().ItemCount(); }
    TGIFSubImage& Frame(int index) const { return *image_.Frame(index); }
    void ReportStep() { Report(TProgressStage::psRunning, MulDiv(step_, 100, total_)); }

    void SortColorMaps() {
        TGIFGlobalColorMap& global = image_.Header().GlobalColorMap();
        if (global.ColorCount() > 0) global.SortByUse();
        for (int i = 0; i < Count(); ++i) {
            ++step_;
            if (Frame(i).LocalColorMap().ColorCount() > 0) {
                Frame(i).LocalColorMap().SortByUse();
                ReportStep();
            }
        }
    }

    // Transparency that no pixel uses shows nothing.
    void DropUnusedTransparency() {
        for (int i = 0; i < Count(); ++i) {
            ++step_;
            TGIFSubImage& frame = Frame(i);
            if (frame.IsTransparent() && frame.ControlExtension() &&
                !ContainsIndex(std::as_const(frame).Pixels(), frame.PixelCount(),
                               frame.ControlExtension()->TransparentIndex())) {
                frame.ControlExtension()->SetTransparencyFlag(false);
                ReportStep();
            }
        }
    }

    // Restoring an area that the next, opaque frame covers whole is
    // needless, unless that frame restores in turn what was there before it.
    void DropCoveredDisposal() {
        for (int i = 0; i + 1 < Count(); ++i) {
            ++step_;
            TGIFSubImage& frame = Frame(i);
            TGIFSubImage& next = Frame(i + 1);
            const int disposal = DisposalOf(frame);
            TRect overlap;
            if ((disposal == TGIFGraphicControlExtension::DisposalBackground || disposal == TGIFGraphicControlExtension::DisposalPrevious) && !next.IsTransparent() &&
                DisposalOf(next) < TGIFGraphicControlExtension::DisposalPrevious &&
                IntersectRect(overlap, frame.FrameRect(), next.FrameRect())) {
                if (overlap == frame.FrameRect()) frame.ControlExtension()->SetDisposalMethod(TGIFGraphicControlExtension::DisposalNone);
            }
            ReportStep();
        }
    }

    void MergeFrames() {
        for (int i = Count() - 1; i >= 1; --i) {
            ++step_;
            // Frames that restore what was before them leave nothing behind.
            int previous = i - 1;
            while (previous > 0 && DisposalOf(Frame(previous)) == TGIFGraphicControlExtension::DisposalPrevious) --previous;
            Frame(i).MergeWithPrevious(&Frame(previous));
            ReportStep();
        }
    }

    // Whether a frame of nothing but transparent pixels can go, its delay
    // handed to its predecessor, which then shows for longer instead. Three
    // such frames show more than their predecessor and stay: the only frame;
    // the first frame with a delay, which shows the background meanwhile;
    // and a frame after one that restores its area, which shows that area
    // restored.
    bool CanDeleteTransparentFrame(int index) const {
        if (Count() == 1) return false;
        if (index == 0) return DelayOf(Frame(0)) == 0;
        return DisposalOf(Frame(index - 1)) < TGIFGraphicControlExtension::DisposalBackground;
    }

    // Delays add up as the 16-bit values they are stored as.
    void DeleteTransparentFrame(int index) {
        TGIFSubImage& frame = Frame(index);
        if (index > 0) {
            TGIFGraphicControlExtension& control = RequireControlExtension(Frame(index - 1));
            control.SetDelayTime(uint16_t(control.DelayTime() + DelayOf(frame)));
        } else {
            MoveLoopExtension(frame, Frame(1));
        }
        image_.Frames().DeleteItem(index);
    }

    // The loop extension belongs in front of the first frame's other
    // extensions.
    static void MoveLoopExtension(TGIFSubImage& from, TGIFSubImage& to) {
        if (HasExtension<TGIFAppExtNSLoop>(to)) return;
        for (int i = 0; i < from.ExtensionList().ItemCount(); ++i) {
            auto loop = dynamic_cast<TGIFAppExtNSLoop*>(from.ExtensionList().ItemAt(i));
            if (!loop) continue;
            auto moved = std::make_unique<TGIFAppExtNSLoop>(&to);
            moved->Identifier() = loop->Identifier();
            moved->SetRepeatCount(loop->RepeatCount());
            moved->SetBufferBytes(loop->BufferBytes());
            TGIFExtensionList& list = to.ExtensionList();
            std::vector<TGIFItem*> others;
            while (list.ItemCount() > 0) {
                others.push_back(list.ItemAt(0));
                list.RemoveItem(list.ItemAt(0));
            }
            list.AddItem(moved.release());
            for (TGIFItem* item : others) list.AddItem(item);
            return;
        }
    }

    void CropBorders() {
        for (int i = Count() - 1; i >= 0; --i) {
            ++step_;
            TGIFSubImage& frame = Frame(i);
            if (frame.IsEmpty() || !frame.IsTransparent() || !frame.ControlExtension()) continue;
            // A frame restored to the background clears its whole area.
            if (DisposalOf(frame) == TGIFGraphicControlExtension::DisposalBackground) continue;
            const uint8_t transparent = frame.ControlExtension()->TransparentIndex();
            if (!OnlyIndex(frame, transparent)) {
                frame.TrimTransparentBorder();
            } else if (CanDeleteTransparentFrame(i)) {
                DeleteTransparentFrame(i);
            } else if (frame.Width() != 1 || frame.Height() != 1) {
                // One transparent pixel keeps the frame's moment.
                frame.CropTo(0, 0, 1, 1);
            }
            ReportStep();
        }
    }

    // Comments, plain text and unknown application blocks show nothing here
    // (nor in the peers); the loop count counts only in front of the first of
    // several frames.
    void TidyExtensions() {
        for (int i = Count() - 1; i >= 0; --i) {
            TGIFSubImage& frame = Frame(i);
            const bool keepLoop = i == 0 && Count() > 1;
            TGIFExtensionList& list = frame.ExtensionList();
            for (int k = list.ItemCount() - 1; k >= 0; --k) {
                TGIFExtension* extension = list.ItemAt(k);
                if (dynamic_cast<TGIFCommentExtension*>(extension) || dynamic_cast<TGIFTextExtension*>(extension) ||
                    dynamic_cast<TGIFUnknownAppExtension*>(extension) ||
                    (!keepLoop && dynamic_cast<TGIFAppExtNSLoop*>(extension)))
                    list.DeleteItem(k);
            }
            if (TGIFGraphicControlExtension* control = frame.ControlExtension()) {
                const bool single = Count() == 1;
                if ((control->DelayTime() == 0 || single) && !control->TransparencyFlag() &&
                    !control->UserInputFlag() && (control->DisposalMethod() < TGIFGraphicControlExtension::DisposalBackground || single))
                    for (int k = list.ItemCount() - 1; k >= 0; --k)
                        if (list.ItemAt(k) == control) list.DeleteItem(k);
            }
            if (frame.IsEmpty() && list.ItemCount() == 0) image_.Frames().DeleteItem(i);
            ReportStep();
        }
    }

    TGIFPicture& image_;
    TFrameOptimizations options_;
    int step_ = 0;
    int total_;
};

}  // namespace

void TGIFPicture::OptimizeFrames(TFrameOptimizations options, TReductionKind reduction, TDitherKind dither, int bits) {
    (void)dither;
    (void)bits;
    if (GetEmpty()) return;
    StopAllPainters();
    TPainterListLock lock(*this);
    TFrameOptimizer optimizer(*this, options);
    optimizer.Report(TProgressStage::psStarting, 0);
    try {
        optimizer.Run(reduction);
    } catch (...) {
        optimizer.Report(TProgressStage::psEnding, 0);
        throw;
    }
    optimizer.Report(TProgressStage::psEnding, 100);
}
