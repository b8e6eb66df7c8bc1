// The platform metafile against hand-built files (fixtures/wmf/make_wmf.py,
// fixtures/emf/make_emf.py): each drawing must equal the same shapes drawn
// straight through the drawing calls at the mapped coordinates, and the
// shapes' insides must have their colours.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Forms.h"
#include "Graphics.h"
#include "PictureFiles.h"

namespace {

using picture_files::LoadBytes;
using picture_files::ReadFile;

const std::string Fixtures = std::string(FIXTURE_DIR) + "/";

// The white ground matters: pixels a drawing leaves alone compare equal between two such bitmaps,
// and tests can look for clWhite to find unpainted places.
std::unique_ptr<TBitmap> WhiteBitmap(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(width, height);
    bitmap->Canvas().Brush().SetColor(clWhite);
    bitmap->Canvas().FillRect(Rect(0, 0, width, height));
    return bitmap;
}

// Walks the size of a, so b must be at least as large; each unequal pair of pixels adds 1.
int DifferingPixels(TBitmap& a, TBitmap& b) {
    int count = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) count += a.Canvas().Pixels(x, y) != b.Canvas().Pixels(x, y);
    return count;
}

// Draws with the drawing calls at scale * logical + origin.
class ExpectedDrawing {
public:
    // Keeps only the canvas's device context, so the bitmap must outlive this object.
    ExpectedDrawing(TBitmap& bitmap, int scale, int originX, int originY)
        : dc_(bitmap.Canvas().Handle()), scale_(scale), x_(originX), y_(originY) {}
    ~ExpectedDrawing() {
        // GDI does not delete an object that is still selected, so stock objects take the place of
        // the last pen and brush before the list is deleted.
        SelectObject(dc_, GetStockObject(BLACK_PEN));
        SelectObject(dc_, GetStockObject(WHITE_BRUSH));
        for (HGDIOBJ object : objects_) DeleteObject(object);
    }
    // With scale 3 and origin 5, logical 2 becomes 3 * 2 + 5 = 11.
    int X(int v) const { return scale_ * v + x_; }
    int Y(int v) const { return scale_ * v + y_; }
    HDC Dc() const { return dc_; }
    // Gives outline and inside the same colour. The pen has width 0, which GDI draws one pixel
    // wide at whatever scale. Both objects stay selected after the call, so they are kept in
    // objects_ until the destructor can delete them.
    void Use(COLORREF color) {
        objects_.push_back(CreatePen(PS_SOLID, 0, color));
        SelectObject(dc_, objects_.back());
        objects_.push_back(CreateSolidBrush(color));
        SelectObject(dc_, objects_.back());
    }
    std::vector<POINT> Points(std::initializer_list<POINT> points) const {
        std::vector<POINT> mapped;
        for (POINT p : points) mapped.push_back(POINT{X(p.x), Y(p.y)});
        return mapped;
    }
    // A block of one colour, as a stretched bitmap's pixel becomes.
    void Block(int left, int top, int width, int height, COLORREF color) {
        // FillRect takes the brush as an argument and never selects it, so it can be deleted at
        // once.
        HBRUSH brush = CreateSolidBrush(color);
        // Both corners are mapped, so the block grows with the scale: 2 x 2 units at scale 3 fill
        // 6 x 6 pixels. FillRect leaves out the right and bottom edges, so neighbouring blocks
        // meet without overlapping.
        RECT rect{X(left), Y(top), X(left + width), Y(top + height)};
        FillRect(dc_, &rect, brush);
        DeleteObject(brush);
    }

private:
    HDC dc_;
    int scale_, x_, y_;
    std::vector<HGDIOBJ> objects_;
};

constexpr COLORREF Red = RGB(255, 0, 0), Blue = RGB(0, 0, 255), Green = RGB(0, 160, 0), Black = RGB(0, 0, 0),
                   Magenta = RGB(255, 0, 255), White = RGB(255, 255, 255);

// The top row both shapes files begin with: a red rectangle, a blue
// ellipse and a green triangle.
void DrawTopRow(ExpectedDrawing& d) {
    d.Use(Red);
    Rectangle(d.Dc(), d.X(2), d.Y(2), d.X(12), d.Y(10));
    d.Use(Blue);
    Ellipse(d.Dc(), d.X(14), d.Y(2), d.X(26), d.Y(12));
    d.Use(Green);
    std::vector<POINT> triangle = d.Points({{28, 2}, {38, 2}, {28, 12}});
    Polygon(d.Dc(), triangle.data(), 3);
}

// What shapes.wmf holds, in its logical units.
void DrawWindowsShapes(ExpectedDrawing& d) {
    DrawTopRow(d);
    d.Use(Black);
    std::vector<POINT> line = d.Points({{2, 20}, {20, 20}, {20, 28}});
    Polyline(d.Dc(), line.data(), 3);
    // A set pixel stays one pixel when the picture is enlarged: at scale 2 with origin (4, 6) only
    // (52, 58) is coloured, not a 2 x 2 block.
    SetPixel(d.Dc(), d.X(24), d.Y(26), Magenta);
    const COLORREF top[4] = {Red, RGB(0, 255, 0), Blue, White};
    const COLORREF bottom[4] = {Black, RGB(128, 128, 128), RGB(255, 255, 0), RGB(0, 255, 255)};
    // Two rows of four source pixels, each stretched to 2 x 2 units: the columns start at 30, 32,
    // 34 and 36, the rows at 22 and 24.
    for (int i = 0; i < 4; ++i) {
        d.Block(30 + 2 * i, 22, 2, 2, top[i]);
        d.Block(30 + 2 * i, 24, 2, 2, bottom[i]);
    }
}

// What shapes.emf holds, in its reference device's pixels.
void DrawEnhancedShapes(ExpectedDrawing& d) {
    DrawTopRow(d);
    // Only the pen changes here. The green brush from DrawTopRow stays selected, so the rectangle
    // drawn below has a black outline and a green inside.
    SelectObject(d.Dc(), GetStockObject(BLACK_PEN));
    std::vector<POINT> line = d.Points({{2, 14}, {20, 14}, {20, 22}});
    Polyline(d.Dc(), line.data(), 3);
    Rectangle(d.Dc(), d.X(40), d.Y(14), d.X(46), d.Y(20));  // the part drawn through its own mapping
    SetPixel(d.Dc(), d.X(30), d.Y(20), Magenta);
    d.Block(24, 16, 2, 2, Red);
    d.Block(26, 16, 2, 2, RGB(0, 255, 0));
    d.Block(24, 18, 2, 2, Blue);
    d.Block(26, 18, 2, 2, White);
}

// One playback: the size the file must report, and the scale and origin at which it is drawn. The
// enhanced flag also chooses which expected drawing and which sample points apply.
struct PlaybackCase {
    const char* file;
    bool enhanced;
    int width, height;
    int scale, originX, originY;
};

class MetafilePlaybackTest : public testing::TestWithParam<PlaybackCase> {};

TEST_P(MetafilePlaybackTest, DrawsTheShapesScaledIntoTheRectangleOnly) {
    const PlaybackCase& c = GetParam();
    TMetafile metafile;
    LoadBytes(metafile, ReadFile(Fixtures + c.file));
    EXPECT_EQ(metafile.Enhanced(), c.enhanced);
    ASSERT_EQ(metafile.Width(), c.width);
    ASSERT_EQ(metafile.Height(), c.height);

    // Leaves a margin as wide as the origin on all four sides. For scale 3 and origin (5, 2) the
    // 48 x 24 picture gets a canvas of 154 x 76.
    int canvasWidth = c.width * c.scale + 2 * c.originX, canvasHeight = c.height * c.scale + 2 * c.originY;
    auto actual = WhiteBitmap(canvasWidth, canvasHeight);
    auto expected = WhiteBitmap(canvasWidth, canvasHeight);
    actual->Canvas().StretchDraw(Bounds(c.originX, c.originY, c.width * c.scale, c.height * c.scale), &metafile);
    {
        // The inner block ends the drawing's life before the comparison, so its pens and brushes
        // are deselected and deleted by then.
        ExpectedDrawing drawing(*expected, c.scale, c.originX, c.originY);
        if (c.enhanced) DrawEnhancedShapes(drawing);
        else DrawWindowsShapes(drawing);
    }
    EXPECT_EQ(DifferingPixels(*actual, *expected), 0);

    // Colours that do not depend on how edges are drawn.
    TCanvas& canvas = actual->Canvas();
    // Samples the top left pixel of a logical point: at scale 3 with origin (5, 2), point (6, 6)
    // is read at (23, 20).
    auto at = [&](int x, int y) {
        return static_cast<COLORREF>(canvas.Pixels(c.scale * x + c.originX, c.scale * y + c.originY));
    };
    EXPECT_EQ(at(6, 6), Red);
    EXPECT_EQ(at(20, 7), Blue);
    EXPECT_EQ(at(30, 4), Green);
    EXPECT_EQ(at(1, 1), White);
    // The first red block and the magenta pixel lie at different logical points in the two files,
    // hence the choice by kind.
    EXPECT_EQ(at(c.enhanced ? 24 : 30, c.enhanced ? 16 : 22), Red);
    EXPECT_EQ(at(c.enhanced ? 30 : 24, c.enhanced ? 20 : 26), Magenta);
    // Where the origin is not zero, these two corners lie in the margin and would show playback
    // spilling out of its rectangle. Without a margin they are simply unpainted corners of the
    // picture.
    EXPECT_EQ(canvas.Pixels(0, 0), clWhite);
    EXPECT_EQ(canvas.Pixels(canvasWidth - 1, canvasHeight - 1), clWhite);
}

// Each file plays once at its own size from the corner, and once enlarged and shifted, with
// unequal x and y origins so that swapped axes would show.
INSTANTIATE_TEST_SUITE_P(Files, MetafilePlaybackTest,
                         testing::Values(PlaybackCase{"wmf/shapes.wmf", false, 40, 30, 1, 0, 0},
                                         PlaybackCase{"wmf/shapes.wmf", false, 40, 30, 2, 4, 6},
                                         PlaybackCase{"emf/shapes.emf", true, 48, 24, 1, 0, 0},
                                         PlaybackCase{"emf/shapes.emf", true, 48, 24, 3, 5, 2}));

TEST(MetafileLoadTest, PlainWindowsMetafileTakesItsSizeFromItsWindow) {
    TMetafile metafile;
    LoadBytes(metafile, ReadFile(Fixtures + "wmf/plain.wmf"));
    ASSERT_EQ(metafile.Width(), 20);
    ASSERT_EQ(metafile.Height(), 10);
    auto bitmap = WhiteBitmap(20, 10);
    bitmap->Canvas().Draw(0, 0, &metafile);
    // The fixture paints only its right half, so red must start exactly at x = 10.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(bitmap->Canvas().Pixels(x, y), x < 10 ? clWhite : clRed) << x << "," << y;
}

// A placeable metafile of 20 x 20 units, one unit a pixel, holding one
// polygon of two parts: the square (2,2)-(18,18) with the hole (6,6)-(14,14).
std::vector<uint8_t> SquareWithHole() {
    std::vector<uint16_t> words;
    // A record starts with its length in 16-bit words, stored as two words, then its function
    // number. The length counts these three words too, so SELECTOBJECT with one parameter has
    // length 4.
    auto record = [&](uint16_t function, std::initializer_list<int> params) {
        words.push_back(uint16_t(3 + params.size()));
        words.push_back(0);
        words.push_back(function);
        for (int p : params) words.push_back(uint16_t(p));
    };
    record(0x02FC, {0, 0x00FF, 0, 0});  // CREATEBRUSHINDIRECT solid red: slot 0
    // With no pen, the painted pixels come from the brush alone and no outline can cover the edge
    // of the hole.
    record(0x02FA, {5, 0, 0, 0, 0});    // CREATEPENINDIRECT PS_NULL: slot 1
    record(0x012D, {0});                // SELECTOBJECT 0
    record(0x012D, {1});                // SELECTOBJECT 1
    // The parameters are the number of parts, the point count of each part, then x, y pairs. Both
    // parts run in the same direction, so the hole stays open only under the alternate fill mode,
    // GDI's default; winding fill would paint it.
    record(0x0538, {2, 4, 4, 2, 2, 18, 2, 18, 18, 2, 18, 6, 6, 14, 6, 14, 14, 6, 14});  // POLYPOLYGON
    record(0x0000, {});                 // EOF
    // The bounds of 20 x 20 at 96 units an inch give one unit a pixel. The file length in words is
    // the 9 of the second header plus the records: 9 + 48 = 57.
    const uint16_t header[] = {0xCDD7, 0x9AC6, 0, 0, 0, 20, 20, 96, 0, 0, 0,  // placeable, checksum unchecked
                               1, 9, 0x300, uint16_t(9 + words.size()), 0, 2, 8, 0, 0};
    std::vector<uint8_t> bytes;
    // Both formats store their numbers low byte first, so 0xCDD7 becomes D7 CD.
    for (uint16_t w : header) bytes.insert(bytes.end(), {uint8_t(w), uint8_t(w >> 8)});
    for (uint16_t w : words) bytes.insert(bytes.end(), {uint8_t(w), uint8_t(w >> 8)});
    return bytes;
}

TEST(MetafileLoadTest, PolygonPartsLeaveTheirHolesUnpainted) {
    TMetafile metafile;
    LoadBytes(metafile, SquareWithHole());
    ASSERT_EQ(metafile.Width(), 20);
    auto bitmap = WhiteBitmap(20, 20);
    bitmap->Canvas().Draw(0, 0, &metafile);
    // The first two points lie in the painted ring, (10, 10) in the hole and (1, 1) outside the
    // square.
    EXPECT_EQ(bitmap->Canvas().Pixels(4, 4), clRed);
    EXPECT_EQ(bitmap->Canvas().Pixels(15, 10), clRed);
    EXPECT_EQ(bitmap->Canvas().Pixels(10, 10), clWhite);
    EXPECT_EQ(bitmap->Canvas().Pixels(1, 1), clWhite);
}

// An enhanced metafile of 96 x 48 pixels (a frame of 2540 x 1270
// hundredths of a millimetre on a 96 dpi reference device) in which a red
// rectangle of (0, 0)-(254, -127) tenths of a millimetre, y upwards, covers
// the whole picture.
std::vector<uint8_t> MetricRectangle() {
    // Each record holds its type, its size in bytes including these two fields, then its data.
    // Slots start at 1 because slot 0 belongs to the metafile itself.
    std::vector<uint32_t> records = {
        17, 12, 2,                          // EMR_SETMAPMODE MM_LOMETRIC
        39, 24, 1, 0, 0x0000FF, 0,          // EMR_CREATEBRUSHINDIRECT slot 1, solid red
        38, 28, 2, 0, 0, 0, 0x0000FF,       // EMR_CREATEPEN slot 2, solid, width 0, red
        37, 12, 1, 37, 12, 2,               // EMR_SELECTOBJECT 1, 2
        43, 24, 0, 0, 254, uint32_t(-127),  // EMR_RECTANGLE
        14, 20, 0, 0, 20,                   // EMR_EOF
    };
    // The device is 960 pixels across 254 mm, which is 96 dpi, so the 25.4 mm wide frame spans 96
    // pixels. The byte count is the 88 of this header plus 132 of records, 220 in all.
    std::vector<uint32_t> header = {1, 88, 0, 0, 95, 47, 0, 0, 2540, 1270, 0x464D4520, 0x10000,
                                    uint32_t(88 + 4 * records.size()), 7, 3, 0, 0, 0, 960, 960, 254, 254};
    std::vector<uint8_t> bytes;
    for (const auto* part : {&header, &records})
        for (uint32_t v : *part)
            bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    return bytes;
}

TEST(MetafileLoadTest, MetricMappingCountsUpwardsInTheReferenceDevicesUnits) {
    TMetafile metafile;
    LoadBytes(metafile, MetricRectangle());
    ASSERT_EQ(metafile.Width(), 96);
    ASSERT_EQ(metafile.Height(), 48);
    auto bitmap = WhiteBitmap(96, 48);
    bitmap->Canvas().Draw(0, 0, &metafile);
    // The rectangle maps to (0, 0)-(96, 48), whose right and bottom edges are left out, so (95,
    // 47) is the last red pixel. If y were taken as downwards, it would lie above the picture and
    // these points would stay white.
    for (TPoint p : {Point(0, 0), Point(95, 47), Point(48, 24), Point(95, 0)})
        EXPECT_EQ(bitmap->Canvas().Pixels(p.X, p.Y), clRed) << p.X << "," << p.Y;
}

// Text needs the platform's fonts, which come with the application object.
class MetafileTextTest : public testing::Test {
protected:
    // Runs once before the suite's tests. The platform variable has to be set before the
    // application object exists; the 0 keeps a value already set.
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        InitializeFormsUnit();
    }
};

// Text records draw at their point with their font and colours, on the
// playback's opaque white background.
TEST_F(MetafileTextTest, TextRecordsDrawWithTheirFonts) {
    struct Case {
        const char* file;
        int width, height;
        // A negative height asks for the height of the characters, a positive one for that of the
        // whole cell.
        LONG fontHeight, weight;
        COLORREF color;
        std::vector<std::pair<POINT, std::string>> texts;
    } cases[] = {
        {"wmf/text.wmf", 60, 20, -12, 700, RGB(0, 0, 255), {{{3, 2}, "Hello"}, {{3, 10}, "\u00C9t\u00E9!"}}},
        {"emf/text.emf", 48, 24, -12, 400, RGB(0, 0, 0), {{{4, 6}, "\u00C9t\u00E9"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TMetafile metafile;
        LoadBytes(metafile, ReadFile(Fixtures + c.file));
        ASSERT_EQ(metafile.Width(), c.width);
        ASSERT_EQ(metafile.Height(), c.height);
        auto actual = WhiteBitmap(c.width, c.height);
        actual->Canvas().Draw(0, 0, &metafile);

        auto expected = WhiteBitmap(c.width, c.height);
        HDC dc = expected->Canvas().Handle();
        LOGFONTA logFont{};
        logFont.lfHeight = c.fontHeight;
        logFont.lfWeight = c.weight;
        std::strcpy(logFont.lfFaceName, "Arial");
        HFONT font = CreateFontIndirectA(&logFont);
        // The earlier font is selected again below before DeleteObject, as a selected font must
        // not be deleted.
        HGDIOBJ previous = SelectObject(dc, font);
        SetTextColor(dc, c.color);
        SetBkColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, OPAQUE);
        // The length is in bytes, not characters, so an accented letter stored as two bytes counts
        // as 2.
        for (const auto& [at, text] : c.texts) TextOutA(dc, at.x, at.y, text.c_str(), static_cast<int>(text.size()));
        SelectObject(dc, previous);
        DeleteObject(font);

        EXPECT_EQ(DifferingPixels(*actual, *expected), 0);
        // Two blank bitmaps would also match, so more than ten pixels must have the exact text
        // colour. Blended edge pixels do not count.
        int inked = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) inked += actual->Canvas().Pixels(x, y) == TColor(c.color);
        EXPECT_GT(inked, 10);
    }
}

TEST(MetafileLoadTest, DamagedFilesRaiseTheirErrorsAndKeepThePicture) {
    std::vector<uint8_t> empty, garbage(64, 0x5A);
    // The truncated flag chooses the expected error: EReadError where the data ends too early,
    // which includes the empty file, and EInvalidGraphic where the bytes are there but make no
    // sense.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool truncated;
    } cases[] = {
        {"wmf record of size 0", ReadFile(Fixtures + "wmf/zero-size.wmf"), false},
        {"wmf polygon past its record", ReadFile(Fixtures + "wmf/polygon-overrun.wmf"), false},
        {"wmf cut in a record", ReadFile(Fixtures + "wmf/truncated.wmf"), true},
        {"emf record of size 0", ReadFile(Fixtures + "emf/zero-size.emf"), false},
        {"emf polygon past its record", ReadFile(Fixtures + "emf/polygon-overrun.emf"), false},
        {"emf cut in a record", ReadFile(Fixtures + "emf/truncated.emf"), true},
        {"neither kind", garbage, false},
        {"empty", empty, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile metafile;
        // A good picture is loaded first, so that its width of 20 after the failed load shows the
        // old picture was kept.
        LoadBytes(metafile, ReadFile(Fixtures + "wmf/plain.wmf"));
        if (c.truncated) {
            EXPECT_THROW(LoadBytes(metafile, c.bytes), EReadError);
        } else {
            EXPECT_THROW(LoadBytes(metafile, c.bytes), EInvalidGraphic);
        }
        EXPECT_EQ(metafile.Width(), 20);
    }
}

TEST(MetafileLoadTest, CopiesShareTheRecordsAndSaveTheFile) {
    std::vector<uint8_t> file = ReadFile(Fixtures + "emf/shapes.emf");
    TMetafile metafile, copy;
    LoadBytes(metafile, file);
    copy.Assign(&metafile);
    EXPECT_TRUE(copy.Enhanced());
    EXPECT_EQ(copy.Width(), 48);
    TMemoryStream saved;
    copy.SaveToStream(saved);
    // The copy must save the loaded file byte for byte, not a newly built equivalent. The size is
    // asserted first so that memcmp stays within both buffers.
    ASSERT_EQ(saved.Size(), static_cast<int64_t>(file.size()));
    EXPECT_EQ(std::memcmp(saved.Memory(), file.data(), file.size()), 0);
    EXPECT_TRUE(copy.Transparent());

    WORD format = 0;
    HGLOBAL data = nullptr;
    HPALETTE palette = nullptr;
    copy.SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, 14);  // the enhanced metafile's clipboard format
    TMetafile pasted;
    pasted.LoadFromClipboardFormat(format, data, palette);
    // The caller owns the handle from SaveToClipboardFormat. It is freed before the pasted picture
    // is checked, so that picture must no longer need it.
    GlobalFree(data);
    EXPECT_EQ(pasted.Width(), 48);
    EXPECT_TRUE(pasted.Enhanced());

    // Assigning nullptr empties the copy alone; the metafile it shared records with must keep
    // them.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    EXPECT_FALSE(metafile.Empty());
}

// Whatever a damaged file holds, loading either succeeds or raises one of
// the two load errors, and a loaded metafile plays.
TEST(MetafileLoadTest, MutatedFilesFailCleanly) {
    std::vector<std::string> files;
    for (const char* name : {"wmf/shapes.wmf", "wmf/plain.wmf", "wmf/text.wmf", "emf/shapes.emf", "emf/text.emf"})
        files.push_back(Fixtures + name);
    // The fixed seed makes a failure repeatable. With 500 damaged copies of each of five files,
    // 2500 loads are tried.
    picture_files::ExpectDamagedCopiesFailCleanly<TMetafile>(files, 4321, 500, [](TMetafile& metafile) {
        auto bitmap = WhiteBitmap(50, 40);
        // The target runs from x = -3 to 51 on a bitmap 50 wide, so playback also crosses the left
        // and right edges of the canvas.
        bitmap->Canvas().StretchDraw(Rect(-3, 2, 51, 37), &metafile);
    });
}

}  // namespace
