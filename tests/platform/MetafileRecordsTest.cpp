// Metafiles written record by record (fixtures/records/make_records.py) for
// what drawing programs seldom write: arcs, chords and pies, clipping and its
// offsets, regions, world transforms, mapping modes, paths, clip paths,
// PolyDraw, ROP2 and alpha blends; and files whose values are hostile.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Forms.h"
#include "Graphics.h"
#include "PictureFiles.h"
#include "pictures/MetafileText.h"

namespace {

using picture_files::LoadBytes;
using picture_files::ReadFile;

const std::string Records = std::string(FIXTURE_DIR) + "/records/";

constexpr TColor White = 0xFFFFFF, Red = 0x0000FF, Green = 0x00A000, Blue = 0xFF0000, Black = 0;

std::unique_ptr<TBitmap> Drawn(const std::string& file, int width = 100, int height = 100) {
    TMetafile metafile;
    LoadBytes(metafile, ReadFile(Records + file));
    EXPECT_EQ(metafile.Width(), 100);
    EXPECT_EQ(metafile.Height(), 100);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(width, height);
    bitmap->Canvas().Brush().SetColor(clWhite);
    bitmap->Canvas().FillRect(Rect(0, 0, width, height));
    bitmap->Canvas().StretchDraw(Rect(0, 0, width, height), &metafile);
    return bitmap;
}

struct Sample {
    int x, y;
    TColor color;
};

struct RecordsCase {
    const char* file;
    const char* what;
    std::vector<Sample> samples;
};

class MetafileRecordsTest : public testing::TestWithParam<RecordsCase> {};

TEST_P(MetafileRecordsTest, DrawsWhatTheRecordsSay) {
    const RecordsCase& c = GetParam();
    auto bitmap = Drawn(c.file);
    for (const Sample& s : c.samples)
        EXPECT_EQ(bitmap->Canvas().Pixels(s.x, s.y), s.color) << c.what << " at " << s.x << "," << s.y;
}

INSTANTIATE_TEST_SUITE_P(
    Files, MetafileRecordsTest,
    testing::Values(
        RecordsCase{"arcs.emf",
                    "pie of the top right quarter, chord of the left half, arcs over the top and under the bottom",
                    {{40, 20, Red}, {20, 20, White}, {20, 40, White}, {40, 40, White}, {65, 30, Red},
                     {85, 30, White}, {30, 56, Black}, {30, 93, White}, {75, 94, Black}, {75, 56, White}}},
        RecordsCase{"clip.emf",
                    "intersected, excluded and offset clip; a region as the clip; a filled and an inverted region",
                    {{15, 15, White}, {25, 25, Green}, {50, 50, White}, {70, 70, Green}, {5, 50, Blue},
                     {50, 5, White}, {95, 5, Red}, {95, 95, TColor(0xFF5FFF)}}},
        RecordsCase{"transform.emf", "a square turned into a diamond; an ellipse at half size",
                    {{50, 50, Red}, {50, 25, Red}, {72, 50, Red}, {27, 27, White}, {73, 73, White}, {20, 90, Blue},
                     {40, 90, White}}},
        RecordsCase{"mapping.emf", "y upwards in anisotropic and metric units, restored; a viewport scaled",
                    {{25, 75, Red}, {25, 25, White}, {75, 75, Blue}, {75, 25, Green}, {12, 37, Green},
                     {12, 55, White}}},
        RecordsCase{"path.emf", "a path of a Bézier and lines, stroked and filled",
                    {{50, 60, Red}, {50, 25, Red}, {50, 15, White}, {10, 10, White}, {50, 90, Black}}},
        RecordsCase{"clip-path.emf", "a circle as the clip",
                    {{50, 50, Blue}, {12, 12, White}, {5, 50, White}, {88, 88, White}, {50, 88, Blue}}},
        RecordsCase{"poly-draw.emf", "lines closed back to their start, then a Bézier",
                    {{50, 10, Black}, {90, 50, Black}, {50, 50, Black}, {50, 90, White}, {10, 50, White}}},
        RecordsCase{"rop2.emf", "a red rectangle exclusive-ored over blue and white",
                    {{50, 30, TColor(0xFF00FF)}, {50, 60, TColor(0xFFFF00)}, {10, 10, Blue}, {10, 90, White}}},
        RecordsCase{"alpha.emf", "half-transparent red blended over white",
                    {{50, 50, TColor(0x7F7FFF)}, {26, 26, TColor(0x7F7FFF)}, {10, 10, White}, {76, 76, White}}},
        RecordsCase{"rle-bitmap.emf", "a run-length bitmap stretched over the picture, bottom row first",
                    {{50, 25, Blue}, {50, 75, Red}, {2, 2, Blue}, {97, 97, Red}}},
        RecordsCase{"turned-bitmap.emf", "a bitmap of red and blue turned a quarter by the world transform",
                    {{50, 30, Red}, {50, 70, Blue}, {20, 50, White}, {80, 50, White}, {50, 5, White}}},
        RecordsCase{"masked-bitmaps.emf", "a transparent blit leaving blue out; a masked blit",
                    {{25, 25, Red}, {75, 25, Green}, {25, 75, Red}, {75, 75, Green}}},
        RecordsCase{"old-bitmap.wmf", "an old monochrome device bitmap stretched over the picture",
                    {{25, 50, Black}, {75, 50, White}, {2, 2, Black}, {97, 97, White}}},
        RecordsCase{"caps.emf", "wide lines with flat and square ends, and a mitred corner",
                    {{22, 20, Black}, {17, 20, White}, {50, 24, Black}, {50, 27, White}, {17, 50, Black},
                     {13, 50, White}, {83, 50, Black}, {84, 94, Black}, {17, 90, White}}},
        RecordsCase{"parallelogram.emf", "a bitmap of red and blue onto a sheared parallelogram",
                    {{30, 20, Red}, {75, 20, Blue}, {85, 85, Blue}, {12, 85, White}, {95, 15, White}}},
        RecordsCase{"frame-region.emf", "an L-shaped region of two rectangles framed along its outline only",
                    {{20, 11, Red}, {11, 45, Red}, {48, 20, Red}, {40, 28, Red}, {28, 45, Red}, {20, 30, White},
                     {40, 20, White}, {20, 45, White}, {40, 40, White}}},
        RecordsCase{"palette.emf", "a brush of an index into the selected palette", {{50, 50, Blue}, {10, 10, White}}},
        RecordsCase{"arcs.wmf", "pie, chord, and a rectangle through an excluded and offset clip",
                    {{40, 20, Red}, {20, 40, White}, {20, 75, Red}, {40, 75, White}, {60, 60, Red},
                     {75, 75, White}, {90, 90, Red}}},
        // The placeable header's box is the picture: records drawing past
        // their own window are shown whole, one unit a pixel.
        RecordsCase{"outside-window.wmf", "the box shown, not the records' window",
                    {{10, 10, Red}, {90, 90, Red}, {20, 20, White}, {80, 80, White}}}),
    [](const testing::TestParamInfo<RecordsCase>& info) {
        std::string name = info.param.file;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Red and blue columns shrunk in halftone mode: each pixel their average.
TEST(MetafileHalftoneTest, ShrunkBitmapsAverageTheirPixels) {
    auto bitmap = Drawn("halftone.emf");
    for (TPoint p : {Point(50, 50), Point(1, 1), Point(98, 98), Point(37, 62)}) {
        const TColor c = bitmap->Canvas().Pixels(p.X, p.Y);
        EXPECT_NEAR(int(c & 0xFF), 128, 3) << p.X << "," << p.Y;
        EXPECT_EQ(int((c >> 8) & 0xFF), 0);
        EXPECT_NEAR(int((c >> 16) & 0xFF), 128, 3) << p.X << "," << p.Y;
    }
}

// Single-byte text is Windows' Western code page: its quotes, dashes and
// euro sign, not Latin-1's control characters.
TEST(MetafileAnsiTextTest, TheWesternCodePageDecodes) {
    const uint8_t text[] = {0x93, 'H', 'i', 0x94, ' ', 0x96, ' ', 0x80, ' ', 0xE9};
    EXPECT_EQ(AnsiToUtf8(text, sizeof text), "\u201CHi\u201D \u2013 \u20AC \u00E9");
}

// Pattern brushes tile their cells from the device's origin; a monochrome
// one paints its dark cells in the text colour, its light ones in the
// background colour.
TEST(MetafilePatternTest, PatternBrushesTileTheirCells) {
    auto bitmap = Drawn("pattern.emf");
    TCanvas& canvas = bitmap->Canvas();
    for (int y : {10, 30})
        for (int x : {10, 40}) {
            EXPECT_EQ(canvas.Pixels(x, y), canvas.Pixels(x + 1, y + 1));
            EXPECT_NE(canvas.Pixels(x, y), canvas.Pixels(x + 1, y));
            EXPECT_TRUE(canvas.Pixels(x, y) == Red || canvas.Pixels(x, y) == Blue);
            EXPECT_TRUE(canvas.Pixels(x, y + 50) == Green || canvas.Pixels(x, y + 50) == White);
            EXPECT_NE(canvas.Pixels(x, y + 50), canvas.Pixels(x + 1, y + 50));
        }
}

// Whatever a record's numbers say, playback stays within the picture and
// its time: transforms of any size, enormous pens, fonts and regions.
TEST(MetafileHostileTest, ExtremeValuesPlayQuickly) {
    auto bitmap = Drawn("hostile.emf", 300, 300);
    EXPECT_EQ(bitmap->Canvas().Pixels(150, 150), Red);
}

// A header that counts more bytes than the file holds, and record counts
// past their record's end, are refused.
TEST(MetafileHostileTest, LyingCountsAreRefused) {
    TMetafile metafile;
    EXPECT_THROW(LoadBytes(metafile, ReadFile(Records + "lying-region.emf")), EInvalidGraphic);
    EXPECT_THROW(LoadBytes(metafile, ReadFile(Records + "lying-polydraw.emf")), EInvalidGraphic);
    EXPECT_THROW(LoadBytes(metafile, ReadFile(Records + "lying-header.emf")), EReadError);
}

// Text needs the platform's fonts, which come with the application object.
class MetafileEscapementTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        InitializeFormsUnit();
    }
};

// A font of escapement 90 degrees writes upwards from its reference point.
TEST_F(MetafileEscapementTest, TurnedFontsWriteAlongTheirAngle) {
    auto bitmap = Drawn("escapement.emf");
    int left = 100, right = -1, top = 100, bottom = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (bitmap->Canvas().Pixels(x, y) == Black) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left);
    EXPECT_GT(bottom - top, 2 * (right - left));  // tall and narrow
    EXPECT_LE(bottom, 91);                        // above the reference point (30, 90)
    EXPECT_LE(right, 32);                         // its top to the left of it
    EXPECT_GE(left, 10);
}

// One record of several texts draws each at its own place.
TEST_F(MetafileEscapementTest, TextsOfOneRecordDrawAtTheirPlaces) {
    auto bitmap = Drawn("poly-text.emf");
    auto inked = [&](int left, int top, int right, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) count += bitmap->Canvas().Pixels(x, y) == Black;
        return count;
    };
    EXPECT_GT(inked(0, 0, 50, 30), 10);
    EXPECT_GT(inked(55, 70, 100, 100), 10);
    EXPECT_EQ(inked(0, 40, 100, 70), 0);
}

// A font's width narrows its characters.
TEST_F(MetafileEscapementTest, FontsOfAGivenWidthAreNarrower) {
    auto bitmap = Drawn("narrow.emf");
    auto inkedWidth = [&](int top, int bottom) {
        int left = 100, right = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 100; ++x)
                if (bitmap->Canvas().Pixels(x, y) == Black) left = std::min(left, x), right = std::max(right, x);
        return right - left;
    };
    const int natural = inkedWidth(0, 50), narrow = inkedWidth(50, 100);
    EXPECT_GT(natural, 30);
    EXPECT_GT(narrow, 5);
    EXPECT_LT(narrow * 10, natural * 7);
}

}  // namespace
