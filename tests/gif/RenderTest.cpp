// Rendering frames into bitmaps: the indexed copy, the dithered cube path on
// low-colour displays, the transparency mask, progress and failures.

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "GIFPicture.h"
#include "RenderTestSupport.h"

namespace {

using namespace gifrender;

// Renders frames with EnsureBitmap and reads back the indexes, the palette and the mask.
// OneFrameGif builds most of the files in memory and Picture loads them; where a test needs a
// certain display, DisplayDepth is set first, since it decides between copying the indexes and
// dithering to the colour cube. Rendering also settles whether a frame with a transparent index
// gets a mask, which stays pending until then. The progress tests attach a ProgressLog before
// rendering and compare its reports, also when a handler aborts or the frame has no colours.
const std::vector<TGIFColorTriple> FourColors = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};

// GetPaletteEntries returns how many entries it copied, and the vector shrinks to that, so the
// size checks in the tests measure the real palette.
std::vector<PALETTEENTRY> EntriesOf(HPALETTE palette) {
    std::vector<PALETTEENTRY> entries(256);
    entries.resize(GetPaletteEntries(palette, 0, 256, entries.data()));
    return entries;
}

TEST(RenderIndexed, CopiesTheIndexesWithTheFramePalette) {
    Picture p(OneFrameGif(5, 4, FourColors, 1, 1, 3, 2, {0, 1, 2, 3, 0, 1}));
    // A pixel may hold any byte; indexes beyond the colours show black.
    p.frame().PixelRow(1)[2] = 200;
    TBitmap* bitmap = p.frame().EnsureBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(p.frame().EnsureBitmap(), bitmap);  // rendered once
    EXPECT_EQ(bitmap->PixelFormat(), TPixelFormat::pf8bit);
    // The bitmap has the frame's size of 3 x 2, not the screen's 5 x 4, and the byte 200 is copied
    // unchanged.
    EXPECT_EQ(IndexRows(*bitmap), (std::vector<Bytes>{{0, 1, 2}, {3, 0, 200}}));
    const auto entries = EntriesOf(bitmap->Palette());
    ASSERT_EQ(entries.size(), 256u);
    for (size_t i = 0; i < FourColors.size(); ++i) {
        EXPECT_EQ(entries[i].peRed, FourColors[i].Red);
        EXPECT_EQ(entries[i].peGreen, FourColors[i].Green);
        EXPECT_EQ(entries[i].peBlue, FourColors[i].Blue);
    }
    EXPECT_EQ(entries[200].peRed | entries[200].peGreen | entries[200].peBlue, 0);
    EXPECT_EQ(p.frame().MaskHandle(), nullptr);
}

TEST(RenderIndexed, LargeFramesStillEndAsEightBitPictures) {
    // All 600000 pixels have index 2; the last check reads the final pixel of the final row, so a
    // rendering that stops early fails.
    Picture p(OneFrameGif(1000, 600, FourColors, 0, 0, 1000, 600, Bytes(600000, 2)));
    TBitmap* bitmap = p.frame().EnsureBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(bitmap->Width(), 1000);
    EXPECT_EQ(bitmap->Height(), 600);
    EXPECT_EQ(static_cast<uint8_t*>(bitmap->ScanLine(599))[999], 2);
}

TEST(RenderDithered, LowColourDisplaysGetTheCubeWithSerpentineErrors) {
    DisplayDepth depth(8);
    // Grey 20 is 20 above cube level 0; the carried errors reach level 1
    // at (0, 1), the last pixel of the row walked right to left, and at
    // (2, 2). Each pixel reads the error cell of its own column.
    Picture grey(OneFrameGif(3, 3, {{20, 20, 20}, {0, 0, 0}}, 0, 0, 3, 3, Bytes(9, 0)));
    ASSERT_TRUE(grey.picture().UsesCubePalette());
    TBitmap* bitmap = grey.frame().EnsureBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(IndexRows(*bitmap), (std::vector<Bytes>{{0, 0, 0}, {43, 0, 0}, {0, 0, 43}}));
    const auto entries = EntriesOf(bitmap->Palette());
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(entries[43].peRed, 51);
    EXPECT_EQ(entries[215].peBlue, 255);
    EXPECT_EQ(entries[216].peRed | entries[216].peGreen | entries[216].peBlue, 0);

    // Colours of the cube map to their own entries; bytes beyond the colour
    // map are black.
    Picture exact(OneFrameGif(3, 1, {{0, 51, 255}, {255, 255, 255}, {153, 102, 0}}, 0, 0, 3, 1, {0, 1, 2}));
    exact.frame().PixelRow(0)[1] = 250;
    EXPECT_EQ(IndexRows(*exact.frame().EnsureBitmap()), (std::vector<Bytes>{{11, 0, 3 * 36 + 2 * 6}}));
}

TEST(RenderDithered, FullColourDisplaysKeepTheIndexes) {
    DisplayDepth depth(32);
    // The same grey as in the dithered test, yet here the indexes come through as they are.
    Picture grey(OneFrameGif(3, 1, {{20, 20, 20}, {0, 0, 0}}, 0, 0, 3, 1, {1, 0, 1}));
    EXPECT_FALSE(grey.picture().UsesCubePalette());
    EXPECT_EQ(IndexRows(*grey.frame().EnsureBitmap()), (std::vector<Bytes>{{1, 0, 1}}));
}

// Both renderings build the same mask: one bit per transparent pixel.
TEST(RenderMask, MarksExactlyTheTransparentPixels) {
    struct Case {
        const char* name;
        int width, height;
        std::vector<std::pair<int, int>> transparent;
    };
    // Pairs are (x, y). A mask packs 8 pixels to a byte, so x = 7 and 8 sit on both sides of a
    // byte border, and x = 16 is the only pixel in the third byte of its row.
    const Case cases[] = {
        {"one pixel wide", 1, 3, {{0, 2}}},
        // Row 1 of a dithered rendering is walked from its last pixel.
        {"thirteen wide", 13, 2, {{12, 1}, {0, 1}, {7, 0}, {8, 0}}},
        {"one pixel", 4, 4, {{2, 3}}},
        {"row padding", 17, 2, {{16, 0}, {15, 1}}},
    };
    for (int bits : {32, 8}) {
        DisplayDepth depth(bits);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", display of " + std::to_string(bits) + " bits");
            Bytes pixels(size_t(c.width * c.height), 1);
            // Opaque pixels have index 1. In the case 13 wide, (12, 1) becomes 1 * 13 + 12 = 25,
            // the last of 26 pixels.
            for (auto [x, y] : c.transparent) pixels[size_t(y * c.width + x)] = 3;
            Picture p(OneFrameGif(c.width, c.height, FourColors, 0, 0, c.width, c.height, pixels, 3));
            ASSERT_TRUE(p.frame().IsTransparent());
            TBitmap* bitmap = p.frame().EnsureBitmap();
            ASSERT_NE(bitmap, nullptr);
            ASSERT_NE(p.frame().MaskHandle(), nullptr);
            EXPECT_FALSE(p.frame().MaskPending());
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    EXPECT_EQ(MaskBit(p.frame().MaskHandle(), x, y), pixels[size_t(y * c.width + x)] == 3)
                        << "(" << x << ", " << y << ")";
            if (bits == 8) {
                // The transparent pixels carry the cube's entry for the
                // transparent colour (0, 0, 200): blue level 3.
                auto [x, y] = c.transparent[0];
                // 200 lies between level 3 (153) and level 4 (204); the lower one is expected, and
                // red and green are at level 0, so the index is 3.
                EXPECT_EQ(static_cast<uint8_t*>(bitmap->ScanLine(y))[x], 3);
            }
        }
    }
}

TEST(RenderMask, TransparentIndexThatOccursNowhereGivesNoMask) {
    Picture p(OneFrameGif(2, 2, FourColors, 0, 0, 2, 2, {0, 1, 2, 0}, 3));
    // The control extension names index 3, but only rendering finds out that no pixel uses it.
    // Afterwards the mask is neither pending nor available.
    EXPECT_TRUE(p.frame().MaskPending());
    ASSERT_NE(p.frame().EnsureBitmap(), nullptr);
    EXPECT_EQ(p.frame().MaskHandle(), nullptr);
    EXPECT_FALSE(p.frame().MaskPending());
    EXPECT_FALSE(p.frame().MaskAvailable());
    EXPECT_TRUE(p.frame().BitmapCreated());  // not rendered again
}

TEST(RenderMask, PendingMaskIsBuiltByRenderingAgain) {
    Picture p(OneFrameGif(2, 1, FourColors, 0, 0, 2, 1, {3, 1}, 3));
    TBitmap* first = p.frame().EnsureBitmap();
    ASSERT_NE(first, nullptr);
    p.frame().ReleaseMask();
    // Nothing calls EnsureBitmap after ReleaseMask, so the mask queries themselves must bring the
    // mask back.
    EXPECT_TRUE(p.frame().MaskAvailable());
    EXPECT_TRUE(MaskBit(p.frame().MaskHandle(), 0, 0));
    EXPECT_FALSE(MaskBit(p.frame().MaskHandle(), 1, 0));
}

// ---------------------------------------------------------------- progress and failures

struct Report {
    TProgressStage stage;
    // An int, because a stream would print the callback's uint8_t as a character.
    int percent;
    bool redraw;
    bool operator==(const Report&) const = default;
};

// Lets a failed comparison of report lists print readable values.
std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << "(" << int(r.stage) << ", " << r.percent << ", " << r.redraw << ")";
}

// The handler that Attach installs keeps a pointer to this log and a reference to the frame, so
// the log must stay in place for as long as the picture may report.
struct ProgressLog {
    std::vector<Report> reports;
    std::function<void(const Report&)> onReport;
    void Attach(TGIFPicture& picture, TGIFSubImage& frame) {
        picture.OnProgress = [this, &frame](TObject* sender, TProgressStage stage, uint8_t percent, bool redraw,
                                            const TRect& rect, const std::string& message) {
            EXPECT_EQ(sender, &frame);
            EXPECT_EQ(rect, TRect{});
            EXPECT_EQ(message, "Rendering...");
            reports.push_back({stage, percent, redraw});
            // Runs after the report is stored, so a hook that throws still leaves the report that
            // set it off in the list.
            if (onReport) onReport(reports.back());
        };
    }
};

using S = TProgressStage;

TEST(RenderProgress, ReportsEveryThirtyTwoRows) {
    // With 100 rows the percentage equals the row number, so the reports at rows 0, 32, 64 and 96
    // can be read off directly.
    Picture p(OneFrameGif(1, 100, FourColors, 0, 0, 1, 100, Bytes(100, 1)));
    ProgressLog log;
    log.Attach(p.picture(), p.frame());
    ASSERT_NE(p.frame().EnsureBitmap(), nullptr);
    EXPECT_EQ(log.reports, (std::vector<Report>{{S::psStarting, 0, false},
                                                {S::psRunning, 0, false},
                                                {S::psRunning, 32, false},
                                                {S::psRunning, 64, false},
                                                {S::psRunning, 96, false},
                                                {S::psEnding, 100, false}}));
}

TEST(RenderProgress, ModifiedPaletteAsksForARedraw) {
    Picture p(OneFrameGif(2, 2, FourColors, 0, 0, 2, 2, Bytes(4, 1)));
    ProgressLog log;
    log.Attach(p.picture(), p.frame());
    int changes = 0;
    // Set before the palette is marked modified, so the single change expected below covers the
    // marking and the rendering together.
    p.picture().OnChange = [&](TObject*) { ++changes; };
    p.picture().SetPaletteModified(true);
    ASSERT_NE(p.frame().EnsureBitmap(), nullptr);
    EXPECT_EQ(log.reports.back(), (Report{S::psEnding, 100, true}));
    EXPECT_EQ(changes, 1);
}

TEST(RenderProgress, AbortLeavesTheFrameWithoutBitmapAndItsMaskPending) {
    Picture p(OneFrameGif(1, 40, FourColors, 0, 0, 1, 40, Bytes(40, 3), 3));
    ProgressLog log;
    log.Attach(p.picture(), p.frame());
    log.onReport = [](const Report& r) {
        // Row 32 of 40 is 80 percent. Letting the report at 0 pass puts the abort in the middle of
        // the rendering.
        if (r.stage == S::psRunning && r.percent > 0) Abort();
    };
    // An abort does not reach the caller as an exception; it shows as a null result, and the
    // closing report says 0 percent instead of 100.
    EXPECT_EQ(p.frame().EnsureBitmap(), nullptr);
    EXPECT_FALSE(p.frame().BitmapCreated());
    EXPECT_EQ(log.reports.back(), (Report{S::psEnding, 0, false}));
    EXPECT_TRUE(p.frame().MaskPending());

    // Without the hook the same frame renders completely, so the abort left nothing behind that
    // blocks a second try.
    log.onReport = nullptr;
    ASSERT_NE(p.frame().EnsureBitmap(), nullptr);
    EXPECT_NE(p.frame().MaskHandle(), nullptr);
}

TEST(RenderProgress, OtherFailuresPassOnAfterTheClosingReport) {
    // No colour table anywhere: the frame has no palette to render with (a
    // file like it is refused when it loads; a picture can still be made so).
    gifmodel::GifBuilder gif;
    gif.Header(2, 1).Image(0, 0, 2, 1, {0, 1}, 0, 4).Trailer();
    Picture p(gif);
    // The colours go only after loading, which would otherwise refuse the file.
    p.picture().Header().GlobalColorMap().ClearColors();
    ProgressLog log;
    log.Attach(p.picture(), p.frame());
    try {
        // Unlike an abort, this exception must reach the caller.
        p.frame().EnsureBitmap();
        ADD_FAILURE() << "rendered without colours";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "No global or local color table defined");
    }
    EXPECT_FALSE(p.frame().BitmapCreated());
    ASSERT_FALSE(log.reports.empty());
    EXPECT_EQ(log.reports.back(), (Report{S::psEnding, 0, false}));
}

TEST(RenderProgress, EmptyFrameRendersNothing) {
    gifmodel::GifBuilder gif;
    // A comment without an image still yields one frame entry, but one without pixels.
    gif.Header(4, 4).Comment("no image").Trailer();
    Picture p(gif);
    ASSERT_EQ(p.picture().Frames().ItemCount(), 1);
    ProgressLog log;
    log.Attach(p.picture(), p.frame());
    EXPECT_EQ(p.frame().EnsureBitmap(), nullptr);
    // Not even a starting or closing report is sent, unlike the failures above, which end with
    // one.
    EXPECT_TRUE(log.reports.empty());
}

}  // namespace
