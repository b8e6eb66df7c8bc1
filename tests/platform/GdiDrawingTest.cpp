// The drawing calls, pixel for pixel: rectangles, lines, pens, shapes,
// polygon fill modes, mapping, saved states, clipping and DIB stretching.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Graphics.h"

namespace {

// A white 24-bit picture in a memory context; Picture() shows it as rows of
// '#' (black), 'o' (other colours) and '.' (white).
struct Board {
    HDC dc;
    HBITMAP bitmap;
    int width, height;
    // The bitmap has to be selected before PatBlt runs, because PatBlt paints whatever bitmap the
    // context holds. Whitening the whole area makes each picture start as rows of '.'.
    Board(int w, int h) : dc(CreateCompatibleDC(nullptr)), bitmap(CreateBitmap(w, h, 1, 24, nullptr)), width(w), height(h) {
        SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    // The context goes first: a bitmap cannot be deleted while it is still selected into one.
    ~Board() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // GetPixel takes logical coordinates, so the rows match the bitmap only while the window
    // origin is at 0, 0 and the mapping is one to one.
    std::vector<std::string> Picture() const {
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x) {
                COLORREF c = GetPixel(dc, x, y);
                row += c == RGB(0, 0, 0) ? '#' : c == RGB(255, 255, 255) ? '.' : 'o';
            }
            rows.push_back(row);
        }
        return rows;
    }
    // Black pen, grey brush.
    void Tools(int penStyle = PS_SOLID, int penWidth = 1) {
        // SelectObject hands back the pen it replaces, which is then out of the context and may be
        // deleted. On the first call that is a stock pen, which DeleteObject leaves alone.
        DeleteObject(SelectObject(dc, CreatePen(penStyle, penWidth, RGB(0, 0, 0))));
        DeleteObject(SelectObject(dc, CreateSolidBrush(RGB(128, 128, 128))));
    }
};

using Rows = std::vector<std::string>;

TEST(GdiDrawing, FillAndFrameRectCoverTheHalfOpenRectangle) {
    Board board(5, 4);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    // The right and bottom edges are excluded: 1, 1, 4, 3 covers columns 1 to 3 and rows 1 and 2.
    RECT rect{1, 1, 4, 3};
    FillRect(board.dc, &rect, black);
    EXPECT_EQ(board.Picture(), (Rows{".....", ".###.", ".###.", "....."}));
    PatBlt(board.dc, 0, 0, 5, 4, WHITENESS);
    RECT frame{0, 0, 5, 4};
    // The frame is one pixel wide and lies inside the rectangle, so its last column is 4 and its
    // last row is 3.
    FrameRect(board.dc, &frame, black);
    EXPECT_EQ(board.Picture(), (Rows{"#####", "#...#", "#...#", "#####"}));
    DeleteObject(black);
}

TEST(GdiDrawing, FillRectOnAnIndexedBitmapTakesTheNearestEntry) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    LOGPALETTE log{0x300, 3, {}};
    log.palPalEntry[0] = PALETTEENTRY{0, 0, 0, 0};
    log.palPalEntry[1] = PALETTEENTRY{0, 0, 255, 0};
    log.palPalEntry[2] = PALETTEENTRY{255, 255, 0, 0};
    bitmap.SetPalette(CreatePalette(&log));
    bitmap.SetSize(2, 1);
    // Nearest is meant by squared distance. From 20, 30, 200 to blue it is 400 + 900 + 3025 =
    // 4325, to black 41300 and to yellow 145850, so entry 1 is chosen.
    bitmap.Canvas().Brush().SetColor(static_cast<TColor>(RGB(20, 30, 200)));
    bitmap.Canvas().FillRect(Rect(0, 0, 2, 1));
    // At 8 bits a stored byte is an index into the palette, so the test reads which entry was
    // picked and not a colour.
    const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(0));
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[1], 1);
}

TEST(GdiDrawing, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    Board board(6, 5);
    board.Tools();
    // The outline itself takes columns 0 to 4 and rows 0 to 3, which leaves columns 1 to 3 of rows
    // 1 and 2 for the brush.
    Rectangle(board.dc, 0, 0, 5, 4);
    EXPECT_EQ(board.Picture(), (Rows{"#####.", "#ooo#.", "#ooo#.", "#####.", "......"}));
    // Without a pen the filled area loses its last column and row.
    PatBlt(board.dc, 0, 0, 6, 5, WHITENESS);
    SelectObject(board.dc, GetStockObject(NULL_PEN));
    Rectangle(board.dc, 0, 0, 5, 4);
    EXPECT_EQ(board.Picture(), (Rows{"oooo..", "oooo..", "oooo..", "......", "......"}));
}

TEST(GdiDrawing, LinesLeaveOutTheirEndPointAndMoveThePen) {
    Board board(5, 3);
    board.Tools();
    POINT previous{};
    MoveToEx(board.dc, 0, 0, &previous);
    // The line drops two rows over four columns. Its heights at x = 0 to 3 are 0, 0.5, 1 and 1.5,
    // and the halves go to the lower row, giving rows 0, 1, 1 and 2. Pixel 4, 2 stays white.
    LineTo(board.dc, 4, 2);
    EXPECT_EQ(board.Picture(), (Rows{"#....", ".##..", "...#."}));
    // MoveToEx reports the position it replaces, which shows that LineTo moved the pen to 4, 2
    // without painting there. The new position may lie outside the bitmap.
    MoveToEx(board.dc, 9, 9, &previous);
    EXPECT_EQ(previous.x, 4);
    EXPECT_EQ(previous.y, 2);

    // With width 3 the pen reaches 1.5 pixels from its centre. The diagonal neighbours are about
    // 1.41 away, so the dot at 2, 2 comes out as a full 3 x 3 block.
    Board wide(5, 5);
    wide.Tools(PS_SOLID, 3);
    MoveToEx(wide.dc, 2, 2, nullptr);
    LineTo(wide.dc, 2, 2);  // a wide pen's round end is drawn even for a point
    EXPECT_EQ(wide.Picture(), (Rows{".....", ".###.", ".###.", ".###.", "....."}));
}

TEST(GdiDrawing, HugeCoordinatesAreClippedNotWalked) {
    Board board(4, 3);
    board.Tools();
    MoveToEx(board.dc, -2000000000, 1, nullptr);
    // The ends are 4000000000 apart, more than a signed 32-bit number holds, so the differences
    // need wider arithmetic, and stepping through pixels outside the board would take far too
    // long.
    LineTo(board.dc, 2000000000, 1);
    Rectangle(board.dc, -2000000000, -2000000000, 2000000000, 2);
    const POINT far[] = {{-2000000000, 0}, {2000000000, 0}, {0, 2000000000}};
    Polygon(board.dc, far, 3);
    Ellipse(board.dc, -2000000000, -2000000000, 2000000000, 2000000000);
    // Row 2 lies below the rectangle, whose bottom edge is excluded, and inside both the polygon
    // and the ellipse. Their outlines are far off the board there, so just the brush shows.
    EXPECT_EQ(board.Picture()[2], "oooo");
}

// A wide pen covers the pixels within half its width of the segment, round
// at both ends; a pen far wider than the picture costs no more than a thin
// one and still reaches exactly as far as its width says.
TEST(GdiDrawing, WidePensCoverABandWithRoundEnds) {
    Board board(11, 7);
    board.Tools(PS_SOLID, 5);
    MoveToEx(board.dc, 2, 3, nullptr);
    LineTo(board.dc, 8, 3);
    // Half the width is 2.5. Two rows away from the line the round ends reach 1.5 further, so
    // whole pixels run from 2 - 1 = 1 to 8 + 1 = 9. In the three middle rows they reach two pixels
    // and fill columns 0 to 10.
    EXPECT_EQ(board.Picture(), (Rows{"...........", ".#########.", "###########", "###########", "###########",
                                     ".#########.", "..........."}));

    struct Case {
        int lineY;
        const char* row;
    } cases[] = {{-100000000, "####"}, {-200000000, "...."}};
    for (const Case& c : cases) {
        Board huge(4, 3);
        huge.Tools(PS_SOLID, 1 << 28);
        MoveToEx(huge.dc, -300000000, c.lineY, nullptr);
        LineTo(huge.dc, 300000000, c.lineY);
        EXPECT_EQ(huge.Picture(), (Rows{c.row, c.row, c.row})) << c.lineY;
    }
}

TEST(GdiDrawing, DashedPensPaintGapsOnlyInOpaqueMode) {
    Board board(30, 2);
    DeleteObject(SelectObject(board.dc, CreatePen(PS_DASH, 1, RGB(0, 0, 0))));
    // A new context starts in opaque mode, so the first line fills its gaps with this background
    // colour, which Picture() shows as 'o'.
    SetBkColor(board.dc, RGB(255, 0, 0));
    MoveToEx(board.dc, 0, 0, nullptr);
    LineTo(board.dc, 30, 0);
    SetBkMode(board.dc, TRANSPARENT);
    MoveToEx(board.dc, 0, 1, nullptr);
    LineTo(board.dc, 30, 1);
    // The dash is 18 pixels and the gap 6, so 30 pixels hold a dash, a gap and the first 6 pixels
    // of the next dash. Both lines begin with a full dash: the pattern starts afresh with the
    // second one.
    EXPECT_EQ(board.Picture(), (Rows{std::string(18, '#') + std::string(6, 'o') + std::string(6, '#'),
                                     std::string(18, '#') + std::string(6, '.') + std::string(6, '#')}));
}

TEST(GdiDrawing, EllipseStaysInsideItsBoxAndIsSymmetric) {
    Board board(9, 7);
    board.Tools();
    // Both sides are odd, so the box has one middle pixel, 4, 3. The checks below use it for the
    // brush and its row for the leftmost outline pixel.
    Ellipse(board.dc, 0, 0, 9, 7);
    Rows picture = board.Picture();
    // Mirror images of itself both ways, touching every side of the box.
    EXPECT_EQ(Rows(picture.rbegin(), picture.rend()), picture);
    for (const std::string& row : picture) EXPECT_EQ(std::string(row.rbegin(), row.rend()), row);
    EXPECT_NE(picture[0].find('#'), std::string::npos);
    EXPECT_EQ(picture[3][0], '#');
    EXPECT_EQ(picture[0][0], '.');
    EXPECT_EQ(picture[3][4], 'o');
    // The brush never reaches past the outline.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            // White directly beside a brush pixel would mean a hole in the outline or brush paint
            // spilling through it.
            if (picture[y][x] != 'o') continue;
            EXPECT_NE(picture[y][x - 1], '.');
            EXPECT_NE(picture[y][x + 1], '.');
            EXPECT_NE(picture[y - 1][x], '.');
            EXPECT_NE(picture[y + 1][x], '.');
        }
}

TEST(GdiDrawing, RoundRectRoundsOnlyItsCorners) {
    Board board(8, 6);
    board.Tools();
    // A corner ellipse of 4 x 4 has a radius of 2, which is small enough to cost just the one
    // corner pixel in the first and last rows. By row 2 the sides are straight.
    RoundRect(board.dc, 0, 0, 8, 6, 4, 4);
    Rows picture = board.Picture();
    EXPECT_EQ(picture[0], ".######.");
    EXPECT_EQ(picture[2], "#oooooo#");
    EXPECT_EQ(picture[5], ".######.");
}

TEST(GdiDrawing, PolygonFillModesDifferOnASelfCrossingFigure) {
    // A square drawn twice around: the inner square is crossed twice.
    const POINT twice[] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 0}};
    for (int mode : {ALTERNATE, WINDING}) {
        Board board(9, 9);
        // The outline would blacken row 8 and hide where the fill ends, so the figure is drawn
        // without a pen.
        SelectObject(board.dc, GetStockObject(NULL_PEN));
        DeleteObject(SelectObject(board.dc, CreateSolidBrush(RGB(0, 0, 0))));
        SetPolyFillMode(board.dc, mode);
        Polygon(board.dc, twice, 9);
        Rows picture = board.Picture();
        // Going right from 4, 4 the edges at x = 6 and x = 8 are crossed, both running down. Two
        // crossings are even, hence outside for ALTERNATE, while the winding number of 2 is not
        // zero, hence inside for WINDING. From 4, 1 just the edge at x = 8 is met, so both modes
        // fill it.
        EXPECT_EQ(picture[4][4], mode == WINDING ? '#' : '.') << mode;
        EXPECT_EQ(picture[1][4], '#') << mode;
        EXPECT_EQ(picture[8][4], '.') << mode;  // the bottom edge is outside
    }
}

TEST(GdiDrawing, PolylineJoinsItsPoints) {
    Board board(4, 4);
    board.Tools();
    const POINT points[] = {{0, 0}, {3, 0}, {3, 3}};
    // The corner 3, 0 is painted as the start of the second segment, while the last point 3, 3 is
    // left out as LineTo would.
    Polyline(board.dc, points, 3);
    EXPECT_EQ(board.Picture(), (Rows{"####", "...#", "...#", "...."}));
}

TEST(GdiDrawing, MappingScalesLogicalCoordinates) {
    Board board(6, 4);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    // The mode comes before the extents because setting extents has no effect in text mode.
    SetMapMode(board.dc, MM_ANISOTROPIC);
    SetWindowExtEx(board.dc, 1, 1, nullptr);
    SetViewportExtEx(board.dc, 2, 2, nullptr);
    SetWindowOrgEx(board.dc, 1, 0, nullptr);
    // Device x is (x - 1) * 2 and device y is y * 2, so the rectangle becomes 0, 0, 4, 2.
    RECT rect{1, 0, 3, 1};
    FillRect(board.dc, &rect, black);
    // Extents mean nothing in text mode; the origin still moves.
    SetMapMode(board.dc, MM_TEXT);
    EXPECT_EQ(GetPixel(board.dc, 4, 1), RGB(0, 0, 0));        // device 3
    EXPECT_EQ(GetPixel(board.dc, 5, 1), RGB(255, 255, 255));  // device 4
    // Picture() reads through the mapping too, so the origin goes back to 0 first.
    SetWindowOrgEx(board.dc, 0, 0, nullptr);
    EXPECT_EQ(board.Picture(), (Rows{"####..", "####..", "......", "......"}));
    DeleteObject(black);
}

TEST(GdiDrawing, SaveAndRestoreAndClipping) {
    Board board(4, 2);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    int level = SaveDC(board.dc);
    EXPECT_EQ(level, 1);
    // The clip leaves columns 1 and 2 of row 0, so the fill of the whole board below paints two
    // pixels.
    IntersectClipRect(board.dc, 1, 0, 3, 1);
    SetTextColor(board.dc, RGB(1, 2, 3));
    RECT all{0, 0, 4, 2};
    FillRect(board.dc, &all, black);
    EXPECT_EQ(board.Picture(), (Rows{".##.", "...."}));
    // -1 names the state saved last. Restoring it brings back the clip and the text colour
    // together and takes the state off the stack, which is why restoring level 1 fails afterwards.
    EXPECT_TRUE(RestoreDC(board.dc, -1));
    EXPECT_EQ(GetTextColor(board.dc), RGB(0, 0, 0));
    FillRect(board.dc, &all, black);
    EXPECT_EQ(board.Picture(), (Rows{"####", "####"}));
    EXPECT_FALSE(RestoreDC(board.dc, 1));
    DeleteObject(black);
}

TEST(GdiDrawing, StretchDIBitsReadsBottomUpRows) {
    // 2 x 2, 24 bits, bottom row first: black, white / white, black.
    const uint8_t bits[] = {0, 0, 0, 255, 255, 255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0};
    BITMAPINFO info{};
    // A positive height marks the rows as bottom-up; the image size may be 0 for BI_RGB.
    info.bmiHeader = BITMAPINFOHEADER{40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    Board board(4, 4);
    // The result counts source rows, 2, and not the 4 rows painted.
    EXPECT_EQ(StretchDIBits(board.dc, 0, 0, 4, 4, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(board.Picture(), (Rows{"..##", "..##", "##..", "##.."}));
    // Only the top source row: for a bottom-up picture its source y is 1.
    PatBlt(board.dc, 0, 0, 4, 4, WHITENESS);
    StretchDIBits(board.dc, 0, 0, 2, 1, 0, 1, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(board.Picture()[0], ".#..");
}

}  // namespace
