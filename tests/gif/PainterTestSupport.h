#pragma once
// Helpers of the painter tests: an injected clock whose time moves only when
// the painter sleeps or waits, animations built byte by byte, and a recorder
// of the frames a painter shows.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <vector>

#include "GIFModelTestSupport.h"
#include "GIFPainter.h"

namespace painter_test {

using gifmodel::Bytes;
using gifmodel::SolidBitmap;

// timeGetTime() reads `now`; Sleep and the time-out of a timed wait add to it,
// so a wait of W ms takes no real time and moves the clock by exactly W.
class FakeClock {
public:
    FakeClock() {
        SetTimeSource([this] { return now.load(); });
        SetSleepFunction([this](DWORD ms) { now += ms; });
    }
    ~FakeClock() {
        SetSleepFunction(nullptr);
        SetTimeSource(nullptr);
    }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    std::atomic<DWORD> now{1000};
};

struct LoopExtension {
    int repeatCount;
    int beforeFrame = 0;
};

// A 4 x 4 picture of `delays.size()` full frames, frame i all of colour
// index i % 3 + 1, each with a control extension of its delay and disposal
// (disposal 1 when none is given). A frame marked in `transparentCorners`
// has index 0 at pixel (0, 0), its transparent index.
inline Bytes Animation(const std::vector<int>& delays, std::optional<LoopExtension> loop = std::nullopt,
                       const std::vector<int>& disposals = {}, const std::vector<bool>& transparentCorners = {}) {
    gifmodel::GifBuilder gif;
    gif.Header(4, 4, 4);
    for (size_t i = 0; i < delays.size(); ++i) {
        if (loop && size_t(loop->beforeFrame) == i)
            gif.Raw({0x21, 0xFF, 11}).Text("NETSCAPE2.0").Raw({3, 1}).Word(loop->repeatCount).Raw({0});
        const int disposal = i < disposals.size() ? disposals[i] : 1;
        const bool transparent = i < transparentCorners.size() && transparentCorners[i];
        gif.ControlExtension(disposal << 2 | (transparent ? 1 : 0), delays[i], 0);
        Bytes pixels(16, uint8_t(i % 3 + 1));
        if (transparent) pixels[0] = 0;
        gif.Image(0, 0, 4, 4, pixels);
    }
    return gif.Trailer();
}

inline void Load(TGIFPicture& picture, const Bytes& bytes) {
    auto stream = gifmodel::StreamOf(bytes);
    picture.LoadFromStream(*stream);
}

struct Shown {
    DWORD time;
    int frame;
    bool operator==(const Shown&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << "{" << shown.time << ", " << shown.frame << "}";
}

// Records each frame as it is about to be painted, with the clock's time
// counted from the start of the run.
struct ShowLog {
    std::vector<Shown> shown;
    bool finished = false;
    void Attach(TGIFPicture& picture, FakeClock& clock) {
        const DWORD start = clock.now;
        picture.OnFramePainting = [this, &clock, start](TObject* sender) {
            shown.push_back({clock.now - start, static_cast<TGIFPainter*>(sender)->ActiveFrame()});
        };
        picture.OnPaintFinished = [this](TObject*) { finished = true; };
    }
};

inline bool NoPainters(TGIFPicture& picture) {
    TPainterListLock lock(picture);
    return lock.List().Count() == 0;
}

// Starts a painter onto `target` and runs the UI side of it until it has
// ended or `enough` holds.
inline void RunPainter(TGIFPicture& picture, TBitmap& target, TGIFDrawFlags flags,
                       const std::function<bool()>& enough) {
    const TRect rect = Rect(0, 0, target.Width(), target.Height());
    TGIFPainter* painter = picture.StartPainter(nullptr, target.Canvas(), flags, rect);
    if (!painter) return;  // ran in this thread
    painter->StartPainting();
    WaitPumpingSynchronize([&] { return NoPainters(picture) || enough(); }, false);
}

}  // namespace painter_test
