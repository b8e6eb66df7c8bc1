// The frame optimiser: hand-made and tool-made animations show the same thing
// at every tick of their delays before and after (ImageMagick's -coalesce,
// then compare -metric AE), with the same loop count and duration; and the
// steps one by one: crop, merge, deletion, tidying, the colour maps.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <vector>

#include "PeerToolSupport.h"

namespace {

using gifmodel::Bytes;
using gifmodel::GifBuilder;

constexpr TFrameOptimizations AllOptimizations =
    foCropBorders | foMergeFrames | foTidyUp | foSortColorMaps | foReducePalette;

Bytes Optimized(const Bytes& original, TFrameOptimizations options = AllOptimizations) {
    gifmodel::Loaded loaded(original);
    loaded.picture.OptimizeFrames(options, TReductionKind::rkNone, TDitherKind::dkNearest, 8);
    return gifmodel::SavedBytes(loaded.picture);
}

// The loop count of the NETSCAPE block in front of the first image, -1
// without one (giflib's view).
int LoopCount(const Bytes& bytes) {
    gifmodel::GiflibFile file(bytes);
    EXPECT_TRUE(file.ok());
    if (!file.ok() || file.gif->ImageCount == 0) return -2;
    const SavedImage& image = file.gif->SavedImages[0];
    for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
            const ExtensionBlock& data = image.ExtensionBlocks[i + 1];
            return data.ByteCount >= 3 ? data.Bytes[1] | (data.Bytes[2] << 8) : -3;
        }
    }
    return -1;
}

// ImageMagick's frames of the animation, whole, with their delays.
struct Timeline {
    std::vector<std::string> frames;
    std::vector<int> delays;
    int Duration() const { return std::accumulate(delays.begin(), delays.end(), 0); }
    // The frame shown at tick t.
    size_t FrameAt(int tick) const {
        for (size_t i = 0; i < delays.size(); ++i) {
            if (tick < delays[i]) return i;
            tick -= delays[i];
        }
        return delays.size() - 1;
    }
};

Timeline Coalesce(const peer::TempDir& dir, const std::string& name, const Bytes& bytes) {
    const std::string file = dir / (name + ".gif");
    peer::WriteBytes(file, bytes);
    Timeline timeline;
    std::istringstream delays(peer::MustRun("identify -format '%T\\n' '" + file + "'"));
    for (int delay; delays >> delay;) timeline.delays.push_back(delay);
    peer::MustRun("convert '" + file + "' -coalesce '" + dir / (name + "-%03d.png") + "'");
    for (size_t i = 0; i < timeline.delays.size(); ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%03d.png", int(i % 1000));
        timeline.frames.push_back(dir / (name + suffix));
    }
    return timeline;
}

// Same loop count, same duration, and at every tick (and at the end) the
// same pixels.
void ExpectSameAnimation(const Bytes& original, const Bytes& optimized) {
    EXPECT_EQ(LoopCount(optimized), LoopCount(original));
    peer::TempDir dir;
    const Timeline before = Coalesce(dir, "before", original), after = Coalesce(dir, "after", optimized);
    ASSERT_FALSE(after.frames.empty());
    EXPECT_EQ(after.Duration(), before.Duration());
    std::map<std::pair<size_t, size_t>, bool> compared;
    auto same = [&](size_t a, size_t b) {
        auto [entry, fresh] = compared.try_emplace({a, b}, false);
        if (fresh) {
            std::string output;
            peer::Run("compare -metric AE '" + before.frames[a] + "' '" + after.frames[b] + "' null:", &output);
            entry->second = output == "0";
            EXPECT_TRUE(entry->second) << "frame " << a << " against " << b << ": " << output;
        }
        return entry->second;
    };
    for (int tick = 0; tick < before.Duration(); ++tick)
        if (!same(before.FrameAt(tick), after.FrameAt(tick))) return;
    same(before.frames.size() - 1, after.frames.size() - 1);
}

// ---------------------------------------------------------------- hand-made animations

// One frame: its place, pixels, disposal, delay and transparent index (-1:
// none), or no graphic control extension at all.
struct FrameRecipe {
    int left, top, width, height;
    Bytes pixels;
    int disposal = 1;
    int delay = 10;
    int transparent = -1;
    bool control = true;
};

GifBuilder& Loop(GifBuilder& gif, int count) {
    gif.Raw({0x21, 0xFF, 11}).Text("NETSCAPE2.0").Raw({3, 1}).Word(count).Raw({0});
    return gif;
}

// A 6 x 4 screen with the builder's 8 global colours and a loop extension.
Bytes Animation(const std::vector<FrameRecipe>& frames, int loop = 2) {
    GifBuilder gif;
    gif.Header(6, 4, 8);
    Loop(gif, loop);
    for (const FrameRecipe& f : frames) {
        if (f.control) gif.ControlExtension((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0), f.delay, std::max(f.transparent, 0));
        gif.Image(f.left, f.top, f.width, f.height, f.pixels, 0, 8);
    }
    return gif.Trailer();
}

Bytes Full(std::initializer_list<int> rows) {
    Bytes pixels;
    for (int v : rows) pixels.push_back(uint8_t(v));
    return pixels;
}

// A 6 x 4 picture of colour `base` with colour `spot` at the given pixels.
Bytes Filled(int base, std::initializer_list<std::pair<int, int>> spots = {}, int spot = 2) {
    Bytes pixels(24, uint8_t(base));
    for (auto [x, y] : spots) pixels[size_t(y * 6 + x)] = uint8_t(spot);
    return pixels;
}

struct OptimizerCase {
    const char* name;
    Bytes gif;
    // Checked on the optimised picture.
    std::function<void(TGIFPicture&)> check;
};

std::vector<OptimizerCase> HandMadeCases() {
    return {
        // A frame that repeats its predecessor goes, its delay to the frame
        // before; the next one is cropped to what changes.
        {"repeat",
         Animation({{0, 0, 6, 4, Filled(1, {{1, 1}})}, {0, 0, 6, 4, Filled(1, {{1, 1}}), 1, 20},
                    {0, 0, 6, 4, Filled(1, {{1, 1}, {2, 1}, {3, 2}}, 3), 1, 30}}),
         [](TGIFPicture& p) {
             ASSERT_EQ(p.Frames().ItemCount(), 2);
             EXPECT_EQ(p.Frame(0)->ControlExtension()->DelayTime(), 30);
             EXPECT_EQ(p.Frame(1)->FrameRect(), Rect(1, 1, 4, 3));
         }},
        // Disposal to the background becomes needless when the next frame
        // covers it opaquely, but not when that frame then restores what was
        // before it: the background.
        {"covered then restored",
         Animation({{0, 0, 6, 4, Filled(1), 2}, {0, 0, 6, 4, Filled(4, {{0, 0}}), 3}, {1, 1, 2, 2, Full({5, 5, 6, 6})}}),
         [](TGIFPicture& p) { EXPECT_EQ(p.Frame(0)->ControlExtension()->DisposalMethod(), 2); }},
        {"covered then kept",
         Animation({{0, 0, 6, 4, Filled(1), 2}, {0, 0, 6, 4, Filled(4, {{0, 0}}), 1}, {1, 1, 2, 2, Full({5, 5, 6, 6})}}),
         [](TGIFPicture& p) { EXPECT_NE(p.Frame(0)->ControlExtension()->DisposalMethod(), 2); }},
        // A frame restored to the background clears its whole area: it keeps
        // its size however transparent its border.
        {"cleared area",
         Animation({{0, 0, 6, 4, Filled(1, {{0, 0}})}, {0, 0, 6, 4, Filled(0, {{2, 1}, {3, 1}}, 5), 2, 10, 0},
                    {4, 2, 2, 2, Full({6, 6, 6, 6})}}),
         [](TGIFPicture& p) { EXPECT_EQ(p.Frame(1)->FrameRect(), Rect(0, 0, 6, 4)); }},
        // A fully transparent frame after one restored to the background
        // shows the background for its delay: it stays, as one pixel.
        {"transparent after disposal",
         Animation({{0, 0, 6, 4, Filled(1), 2}, {0, 0, 6, 4, Filled(0), 1, 40, 0}, {1, 1, 3, 2, Filled(3)}}),
         [](TGIFPicture& p) {
             ASSERT_EQ(p.Frames().ItemCount(), 3);
             EXPECT_EQ(p.Frame(1)->FrameRect(), Rect(0, 0, 1, 1));
             EXPECT_EQ(p.Frame(1)->ControlExtension()->DelayTime(), 40);
         }},
        // A transparent first frame without delay goes and hands the loop
        // extension on; a transparent last frame goes and hands its delay
        // to its predecessor, opaque though it is.
        {"transparent first and last",
         Animation({{0, 0, 6, 4, Filled(7), 1, 0, 7}, {0, 0, 6, 4, Filled(2)}, {0, 0, 6, 4, Filled(3, {{4, 3}})},
                    {0, 0, 6, 4, Filled(7), 1, 30, 7}},
                   5),
         [](TGIFPicture& p) {
             ASSERT_EQ(p.Frames().ItemCount(), 2);
             EXPECT_NE(dynamic_cast<TGIFAppExtNSLoop*>(p.Frame(0)->ExtensionList().ItemAt(0)), nullptr);
             EXPECT_EQ(p.Frame(1)->ControlExtension()->DelayTime(), 40);
         }},
        // A transparent first frame with a delay shows the background for
        // that long: it stays, as one pixel.
        {"transparent first with delay",
         Animation({{0, 0, 6, 4, Filled(7), 1, 20, 7}, {0, 0, 6, 4, Filled(2)}, {1, 1, 2, 2, Full({3, 3, 4, 4})}}),
         [](TGIFPicture& p) {
             ASSERT_EQ(p.Frames().ItemCount(), 3);
             EXPECT_EQ(p.Frame(0)->FrameRect(), Rect(0, 0, 1, 1));
             EXPECT_EQ(p.Frame(0)->ControlExtension()->DelayTime(), 20);
         }},
        // The predecessor of a removed frame had no graphic control
        // extension: it is given one for the delay.
        {"predecessor without control",
         Animation({{0, 0, 6, 4, Filled(4), 1, 0, -1, false}, {0, 0, 6, 4, Filled(4), 1, 20}, {0, 0, 3, 2, Bytes(6, 5)}}),
         [](TGIFPicture& p) {
             ASSERT_EQ(p.Frames().ItemCount(), 2);
             ASSERT_NE(p.Frame(0)->ControlExtension(), nullptr);
             EXPECT_EQ(p.Frame(0)->ControlExtension()->DelayTime(), 20);
         }},
        // The first frame's transparent index is a colour the second frame
        // draws: the second one needs a transparent colour of its own.
        {"transparent index drawn",
         Animation({{0, 0, 6, 4, Filled(1, {{0, 0}, {5, 3}}, 3), 1, 10, 3},
                    {0, 0, 6, 4, Filled(1, {{2, 2}, {0, 0}}, 3), 1, 10}}),
         [](TGIFPicture& p) {
             ASSERT_TRUE(p.Frame(1)->IsTransparent());
             EXPECT_NE(p.Frame(1)->ControlExtension()->TransparentIndex(), p.Frame(0)->ControlExtension()->TransparentIndex());
         }},
        // Frames between a frame and the one it repeats that restore what
        // was before them are looked through.
        {"restore previous between",
         Animation({{0, 0, 6, 4, Filled(1, {{3, 3}})}, {1, 1, 2, 2, Full({6, 6, 6, 6}), 3},
                    {0, 0, 6, 1, Full({1, 1, 1, 1, 1, 4})}}),
         [](TGIFPicture& p) { EXPECT_EQ(p.Frame(2)->FrameRect(), Rect(5, 0, 6, 1)); }},
    };
}

TEST(Optimizer, HandMadeAnimationsShowTheSame) {
    for (const OptimizerCase& c : HandMadeCases()) {
        SCOPED_TRACE(c.name);
        const Bytes optimized = Optimized(c.gif);
        ExpectSameAnimation(c.gif, optimized);
        gifmodel::Loaded reloaded(optimized);
        c.check(reloaded.picture);
    }
}

// Animations made by ImageMagick and gifsicle, with local colour maps,
// every disposal and gifsicle's own optimisation.
TEST(Optimizer, ToolMadeAnimationsShowTheSame) {
    const struct {
        const char* file;
        // Every frame stored whole over what the one before left: there is
        // much to take out. (Frames that restore what was before them leave
        // nothing to build on.)
        bool shrinks;
    } cases[] = {{"optimize/im_moves.gif", true}, {"optimize/gs_moves_O2.gif", false},
                 {"optimize/gs_previous.gif", false}, {"optimize/gs_background.gif", true},
                 {"im_anim.gif", false}, {"gs_local.gif", false}, {"bench_frames.gif", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes original = gifmodel::Fixture(c.file);
        const Bytes optimized = Optimized(original);
        ExpectSameAnimation(original, optimized);
        if (c.shrinks) {
            EXPECT_LT(optimized.size(), original.size() * 3 / 4);
        }
    }
}

// ---------------------------------------------------------------- the steps

TEST(Optimizer, SingleFrameKeepsItsPixelsAndDropsTheRest) {
    const struct {
        int packed;
        bool keepsControl;
    } cases[] = {{0x04, false}, {0x09, true}, {0x06, true}, {0x08, false}};
    for (const auto& c : cases) {
        GifBuilder gif;
        gif.Header(4, 2, 4);
        Loop(gif, 3).Comment("hello").ControlExtension(c.packed, 50, 3).Image(0, 0, 4, 2, Bytes{0, 1, 2, 3, 3, 2, 1, 0}, 0, 4).Trailer();
        gifmodel::Loaded loaded(gif);
        loaded.picture.OptimizeFrames(AllOptimizations, TReductionKind::rkNone, TDitherKind::dkNearest, 8);
        ASSERT_EQ(loaded.picture.Frames().ItemCount(), 1) << c.packed;
        TGIFSubImage& frame = *loaded.picture.Frame(0);
        EXPECT_EQ(frame.PixelCount(), 8);
        EXPECT_EQ(frame.ExtensionList().ItemCount(), c.keepsControl ? 1 : 0) << c.packed;
        EXPECT_EQ(frame.ControlExtension() != nullptr, c.keepsControl) << c.packed;
    }
}

// Transparency no pixel uses goes, and with it a graphic control extension
// that then says nothing.
TEST(Optimizer, UnusedTransparencyAndItsControlGo) {
    const Bytes gif = Animation({{0, 0, 6, 4, Filled(1), 1, 0, 5}, {0, 0, 6, 4, Filled(2), 1, 0, 5}});
    gifmodel::Loaded loaded(gif);
    loaded.picture.OptimizeFrames(foTidyUp, TReductionKind::rkNone, TDitherKind::dkNearest, 8);
    ASSERT_EQ(loaded.picture.Frames().ItemCount(), 2);
    EXPECT_FALSE(loaded.picture.Frame(0)->IsTransparent());
    EXPECT_EQ(loaded.picture.Frame(0)->ControlExtension(), nullptr);
    EXPECT_EQ(loaded.picture.Frame(1)->ControlExtension(), nullptr);
}

TEST(Optimizer, NeverMergesOverARestoringFrameOrWithoutRoom) {
    for (int disposal : {2, 3}) {
        gifmodel::Loaded loaded(Animation({{0, 0, 6, 4, Filled(1), disposal}, {0, 0, 6, 4, Filled(1)}}));
        loaded.picture.OptimizeFrames(foMergeFrames, TReductionKind::rkNone, TDitherKind::dkNearest, 8);
        EXPECT_FALSE(loaded.picture.Frame(1)->IsTransparent()) << disposal;
        EXPECT_EQ(loaded.picture.Frame(1)->PixelAt(0, 0), 1);
    }
    // A full global map leaves no colour for transparency.
    GifBuilder gif;
    gif.Header(2, 1, 256).Image(0, 0, 2, 1, Bytes{7, 7}, 0, 256).Image(0, 0, 2, 1, Bytes{7, 9}, 0, 256).Trailer();
    gifmodel::Loaded full(gif);
    full.picture.OptimizeFrames(foMergeFrames, TReductionKind::rkNone, TDitherKind::dkNearest, 8);
    EXPECT_FALSE(full.picture.Frame(1)->IsTransparent());
}

// Pixels beyond the colour map (a picture edited in memory may hold them)
// show whatever a decoder makes of them: only the same index of the same map
// is taken for a repeat.
TEST(Optimizer, IndexesBeyondTheMapMatchOnlyThemselves) {
    TGIFPicture picture;
    for (TColor color : {clRed, clLime, clBlue, clWhite}) picture.Header().GlobalColorMap().AddColor(color);
    for (const Bytes& pixels : {Bytes{1, 6, 6}, Bytes{1, 6, 7}}) {
        auto frame = std::make_unique<TGIFSubImage>(&picture);
        frame->ChangeBounds(0, 0, 3, 1);
        std::copy(pixels.begin(), pixels.end(), frame->Pixels());
        picture.AddFrame(frame.release());
    }
    picture.OptimizeFrames(foMergeFrames, TReductionKind::rkNone, TDitherKind::dkNearest, 8);
    TGIFSubImage& frame = *picture.Frame(1);
    ASSERT_TRUE(frame.IsTransparent());
    const int t = frame.ControlExtension()->TransparentIndex();
    EXPECT_EQ(Bytes(frame.Pixels(), frame.Pixels() + 3), (Bytes{uint8_t(t), uint8_t(t), 7}));
    EXPECT_NE(t, 6);
    EXPECT_NE(t, 7);
}

// A transparent index that no pixel used is dropped with its colour when the
// map is sorted: the frame is then not merged, since that index can no
// longer be written.
TEST(Optimizer, TransparentIndexOutsideTheSortedMapIsNotWritten) {
    TGIFPicture picture;
    picture.Header().GlobalColorMap().AddColor(clRed);
    auto first = std::make_unique<TGIFSubImage>(&picture);
    first->ChangeBounds(0, 0, 3, 1);
    picture.AddFrame(first.release());
    auto second = std::make_unique<TGIFSubImage>(&picture);
    second->ChangeBounds(0, 0, 3, 1);
    for (TColor color : {clRed, clLime, clBlue, clWhite}) second->LocalColorMap().AddColor(color);
    second->PixelRow(0)[2] = 1;
    auto control = std::make_unique<TGIFGraphicControlExtension>(second.get());
    control->SetTransparencyFlag(true);
    control->SetTransparentIndex(3);
    second->ExtensionList().AddItem(control.release());
    TGIFSubImage* frame = second.release();
    picture.AddFrame(frame);
    picture.OptimizeFrames(foSortColorMaps | foMergeFrames, TReductionKind::rkNone, TDitherKind::dkNearest, 8);
    EXPECT_EQ(frame->LocalColorMap().ColorCount(), 2);
    EXPECT_EQ(Bytes(frame->Pixels(), frame->Pixels() + 3), (Bytes{0, 0, 1}));
    EXPECT_NO_THROW(gifmodel::SavedBytes(picture));
}

// Sorting the global map moves the background index with its colour and
// keeps that colour though no pixel uses it; plain text, which no peer
// shows, goes.
TEST(Optimizer, SortingKeepsTheBackgroundAndPlainTextGoes) {
    GifBuilder gif;
    gif.Text("GIF89a").Word(4).Word(1).Raw({0x81, 2, 0});  // 4 colours, background index 2
    gif.Raw({10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40});
    gif.Raw({0x21, 0x01, 12}).Word(0).Word(0).Word(4).Word(1).Raw({4, 8, 3, 2}).Raw({2, 'h', 'i', 0});
    gif.Image(0, 0, 4, 1, Bytes{3, 3, 3, 0}, 0, 4).Trailer();
    gifmodel::Loaded loaded(gif);
    TGIFPicture& picture = loaded.picture;
    picture.OptimizeFrames(AllOptimizations, TReductionKind::rkNone, TDitherKind::dkNearest, 8);
    const TGIFColorMap& map = picture.Header().GlobalColorMap();
    const auto colorOf = [&](int index) { return index < map.ColorCount() ? map.Triples()[index].Red : -1; };
    EXPECT_EQ(colorOf(picture.Header().ScreenDescriptor().BackgroundIndex), 30);
    EXPECT_EQ(picture.Frame(0)->ExtensionList().ItemCount(), 0);
    EXPECT_EQ(colorOf(picture.Frame(0)->PixelAt(0, 0)), 40);
}

// A fully transparent frame goes though it waits for input or carries plain
// text: neither shows in a composed frame.
TEST(Optimizer, TransparentFramesThatWaitOrCarryTextGo) {
    for (bool text : {false, true}) {
        GifBuilder gif;
        gif.Header(6, 4, 8).ControlExtension(0x04, 10, 0).Image(0, 0, 6, 4, Filled(1), 0, 8);
        if (text) gif.Raw({0x21, 0x01, 12}).Word(0).Word(0).Word(6).Word(4).Raw({6, 4, 2, 0}).Raw({2, 'o', 'k', 0});
        gif.ControlExtension(text ? 0x05 : 0x07, 15, 0).Image(0, 0, 6, 4, Filled(0), 0, 8);
        gif.ControlExtension(0x04, 10, 0).Image(0, 0, 6, 4, Filled(2), 0, 8).Trailer();
        gifmodel::Loaded loaded(gif);
        loaded.picture.OptimizeFrames(AllOptimizations, TReductionKind::rkNone, TDitherKind::dkNearest, 8);
        ASSERT_EQ(loaded.picture.Frames().ItemCount(), 2) << text;
        EXPECT_EQ(loaded.picture.Frame(0)->ControlExtension()->DelayTime(), 25) << text;
    }
}

// A removed frame's delay is added to its predecessor's as the 16-bit value
// both are stored as.
TEST(Optimizer, HandedDelaysAreSixteenBitSums) {
    gifmodel::Loaded loaded(Animation({{0, 0, 6, 4, Filled(1), 1, 65000}, {0, 0, 6, 4, Filled(1), 1, 1000}, {0, 0, 6, 4, Filled(2)}}));
    loaded.picture.OptimizeFrames(AllOptimizations, TReductionKind::rkNone, TDitherKind::dkNearest, 8);
    ASSERT_EQ(loaded.picture.Frames().ItemCount(), 2);
    EXPECT_EQ(loaded.picture.Frame(0)->ControlExtension()->DelayTime(), (65000 + 1000) % 65536);
}

// Cropping a frame that reaches past the logical screen moves and shrinks
// the frame: the screen keeps its size, so what lay off it stays off it.
TEST(Optimizer, CropPastTheScreenKeepsTheScreen) {
    GifBuilder gif;
    gif.Header(4, 2, 4);
    gif.Image(0, 0, 4, 2, Bytes(8, 1), 0, 4);
    gif.ControlExtension(0x05, 10, 0).Image(2, 0, 4, 2, Bytes{0, 2, 0, 3, 0, 0, 0, 0}, 0, 4);
    // A third frame wider still.
    gif.ControlExtension(0x05, 10, 0).Image(1, 1, 6, 1, Bytes{0, 0, 2, 0, 0, 3}, 0, 4).Trailer();
    gifmodel::Loaded loaded(gif);
    TGIFPicture& picture = loaded.picture;
    ASSERT_EQ(picture.Width(), 4);
    EXPECT_NO_THROW(picture.OptimizeFrames(foCropBorders | foMergeFrames | foTidyUp, TReductionKind::rkNone,
                                           TDitherKind::dkNearest, 8));
    EXPECT_EQ(picture.Width(), 4);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_EQ(picture.Frame(1)->FrameRect(), Rect(3, 0, 6, 1));
    EXPECT_EQ(picture.Frame(2)->FrameRect(), Rect(3, 1, 7, 2));
    EXPECT_EQ(picture.Frame(2)->PixelAt(0, 0), 2);
}

// ---------------------------------------------------------------- random animations

// Each frame composed on the logical screen as a decoder shows it, with its
// delay: -1 where the background shows.
struct Composed {
    std::vector<std::vector<int64_t>> screens;
    std::vector<int> delays;
};

Composed Compose(TGIFPicture& picture) {
    const int width = picture.Width(), height = picture.Height();
    Composed composed;
    std::vector<int64_t> screen(size_t(width) * height, -1);
    for (int i = 0; i < picture.Frames().ItemCount(); ++i) {
        TGIFSubImage& frame = *picture.Frame(i);
        const TGIFGraphicControlExtension* control = frame.ControlExtension();
        const std::vector<int64_t> before = screen;
        const auto colors = frame.ActiveColorMap().PaddedTriples();
        const bool transparent = frame.IsTransparent();
        for (int y = 0; y < frame.Height() && !frame.IsEmpty(); ++y)
            for (int x = 0; x < frame.Width(); ++x) {
                const int sx = frame.Left() + x, sy = frame.Top() + y;
                const uint8_t pixel = frame.PixelAt(x, y);
                if (sx >= width || sy >= height || (transparent && pixel == control->TransparentIndex())) continue;
                const TGIFColorTriple c = colors[pixel];
                screen[size_t(sy) * width + sx] = c.Red | (c.Green << 8) | (c.Blue << 16);
            }
        composed.screens.push_back(screen);
        composed.delays.push_back(control ? control->DelayTime() : 0);
        const int disposal = DisposalOf(frame);
        if (disposal == TGIFGraphicControlExtension::DisposalPrevious) screen = before;
        if (disposal == TGIFGraphicControlExtension::DisposalBackground)
            for (int y = frame.Top(); y < std::min(height, frame.Top() + frame.Height()); ++y)
                for (int x = frame.Left(); x < std::min(width, frame.Left() + frame.Width()); ++x)
                    screen[size_t(y) * width + x] = -1;
    }
    return composed;
}

std::string Describe(TGIFPicture& p) {
    std::ostringstream out;
    for (int i = 0; i < p.Frames().ItemCount(); ++i) {
        TGIFSubImage& f = *p.Frame(i);
        out << "frame " << i << " " << f.Left() << "," << f.Top() << " " << f.Width() << "x" << f.Height() << " empty " << f.IsEmpty();
        if (auto c = f.ControlExtension()) out << " disp " << c->DisposalMethod() << " delay " << c->DelayTime() << " tr " << f.IsTransparent() << " idx " << int(c->TransparentIndex());
        out << " local " << f.LocalColorMap().ColorCount() << " px";
        for (int k = 0; k < f.PixelCount(); ++k) out << " " << int(f.Pixels()[k]);
        out << "\n";
    }
    return out.str();
}

// The screen shown at each tick, and at the end.
std::vector<std::vector<int64_t>> Ticks(const Composed& composed) {
    std::vector<std::vector<int64_t>> ticks;
    for (size_t i = 0; i < composed.screens.size() && composed.screens.size() > 1; ++i)
        for (int t = 0; t < composed.delays[i]; ++t) ticks.push_back(composed.screens[i]);
    if (!composed.screens.empty()) ticks.push_back(composed.screens.back());
    return ticks;
}

// A frame with a local map of four colours, two of them the global map's.
void LocalFrame(GifBuilder& gif, int left, int top, int width, int height, const Bytes& pixels) {
    gif.Raw({0x2C}).Word(left).Word(top).Word(width).Word(height).Raw({0x81});
    gif.Raw({0, 0, 0, 40, 70, 90, 200, 10, 10, 10, 200, 10});
    TMemoryStream data;
    WriteImageData(data, pixels.data(), width, height, false, 4, 2, TGIFCompressionKind::gckLZW);
    for (uint8_t byte : gifmodel::BytesOf(data)) gif.Raw({byte});
}

// Random animations on an 8 x 6 screen, frames reaching past it, with every
// disposal, local maps, and transparent indexes inside and beyond the maps
// (pixels stay inside them): every optimisation shows the same screens at
// every tick, and keeps the screen.
TEST(Optimizer, RandomAnimationsWithIndexesBeyondTheMapShowTheSame) {
    std::mt19937 random(20);
    const auto pick = [&](int below) { return int(random() % unsigned(below)); };
    for (int round = 0; round < 400; ++round) {
        GifBuilder gif;
        gif.Header(8, 6, 8);
        const int frames = 1 + pick(5);
        for (int f = 0; f < frames; ++f) {
            const bool local = pick(4) == 0;
            const int colors = local ? 4 : 8;
            const int width = 1 + pick(9), height = 1 + pick(7), left = pick(8), top = pick(6);
            const int transparency = pick(3);  // none, inside the map, beyond it
            const int index = transparency == 2 ? colors + pick(256 - colors) : pick(colors);
            gif.ControlExtension((pick(4) << 2) | (transparency ? 1 : 0), pick(4) * 5, index);
            Bytes pixels(size_t(width) * height);
            // Few colours, so that frames repeat one another.
            for (uint8_t& p : pixels) p = uint8_t(pick(3) == 0 ? pick(colors) : 1);
            if (local)
                LocalFrame(gif, left, top, width, height, pixels);
            else
                gif.Image(left, top, width, height, pixels, 0, 8);
        }
        gif.Trailer();
        for (TFrameOptimizations options : {TFrameOptimizations(foSortColorMaps), TFrameOptimizations(foMergeFrames),
                                            TFrameOptimizations(foCropBorders | foMergeFrames), AllOptimizations}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " options " << int(options));
            gifmodel::Loaded before(gif);
            gifmodel::Loaded after(Optimized(gif, options));
            EXPECT_EQ(after.picture.Width(), 8);
            EXPECT_EQ(after.picture.Height(), 6);
            const Composed optimized = Compose(after.picture);
            auto expected = Ticks(Compose(before.picture));
            // The delay of a picture of one frame counts for nothing.
            if (optimized.screens.size() == 1) expected.assign(1, expected.back());
            ASSERT_EQ(Ticks(optimized), expected) << Describe(before.picture) << "\n->\n" << Describe(after.picture);
        }
    }
}

TEST(Optimizer, ReportsProgressAndFailsForACustomPaletteReduction) {
    const Bytes gif = Animation({{0, 0, 6, 4, Filled(1)}, {0, 0, 6, 4, Filled(2)}});
    struct Report {
        TProgressStage stage;
        int percent;
    };
    for (bool fails : {false, true}) {
        gifmodel::Loaded loaded(gif);
        std::vector<Report> reports;
        loaded.picture.OnProgress = [&](TObject* sender, TProgressStage stage, uint8_t percent, bool redraw, const TRect& rect,
                                        const std::string& text) {
            EXPECT_EQ(sender, &loaded.picture);
            EXPECT_FALSE(redraw);
            EXPECT_EQ(rect, TRect{});
            EXPECT_EQ(text, "Optimizing...");
            reports.push_back({stage, percent});
        };
        const TFrameOptimizations options = fails ? foReducePalette | foCropBorders : AllOptimizations;
        const TReductionKind kind = fails ? TReductionKind::rkCustomPalette : TReductionKind::rkNone;
        if (fails)
            EXPECT_THROW(loaded.picture.OptimizeFrames(options, kind, TDitherKind::dkNearest, 8), GIFException);
        else
            loaded.picture.OptimizeFrames(options, kind, TDitherKind::dkNearest, 8);
        ASSERT_GE(reports.size(), 2u);
        EXPECT_EQ(reports.front().stage, TProgressStage::psStarting);
        EXPECT_EQ(reports.back().stage, TProgressStage::psEnding);
        EXPECT_EQ(reports.back().percent, fails ? 0 : 100);
        for (size_t i = 2; i + 1 < reports.size(); ++i) EXPECT_GE(reports[i].percent, reports[i - 1].percent);
    }
}

}  // namespace
