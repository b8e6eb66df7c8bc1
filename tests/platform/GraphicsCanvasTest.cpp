// The canvas over bitmaps and over other contexts, colours and rectangles.

#include <gtest/gtest.h>

#include <thread>

#include "Graphics.h"

namespace {

// The brush colour has to be set before FillRect, which paints with the canvas's own brush. The
// bitmap stays with the caller; the result is its address.
TBitmap* Filled(TBitmap& bitmap, int width, int height, TColor color) {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    bitmap.Canvas().Brush().SetColor(color);
    bitmap.Canvas().FillRect(Rect(0, 0, width, height));
    return &bitmap;
}

TEST(Canvas, DrawPlacesAGraphicAtItsOwnSize) {
    TBitmap target, sprite;
    Filled(target, 5, 4, clWhite);
    Filled(sprite, 2, 2, clRed);
    // The sprite covers columns 2 and 3 of rows 1 and 2. The pixels checked at 1, 1 and 4, 3 lie
    // just outside it.
    target.Canvas().Draw(2, 1, &sprite);
    EXPECT_EQ(target.Canvas().Pixels(1, 1), clWhite);
    EXPECT_EQ(target.Canvas().Pixels(2, 1), clRed);
    EXPECT_EQ(target.Canvas().Pixels(3, 2), clRed);
    EXPECT_EQ(target.Canvas().Pixels(4, 3), clWhite);
}

TEST(Canvas, CopyRectUsesTheCopyMode) {
    TBitmap target, source;
    Filled(target, 2, 1, static_cast<TColor>(RGB(0x0F, 0xF0, 0x33)));
    Filled(source, 1, 1, static_cast<TColor>(RGB(0xFF, 0x0F, 0x00)));
    target.Canvas().SetCopyMode(SRCAND);
    // The single source pixel is stretched over both target pixels, and SRCAND combines byte by
    // byte: 0F & FF = 0F, F0 & 0F = 00, 33 & 00 = 00.
    target.Canvas().CopyRect(Rect(0, 0, 2, 1), source.Canvas(), Rect(0, 0, 1, 1));
    EXPECT_EQ(target.Canvas().Pixels(1, 0), static_cast<TColor>(RGB(0x0F, 0x00, 0x00)));
}

TEST(Canvas, WrapsAnyContextAndClipsToItsBitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(4, 3, 1, 32, nullptr);
    SelectObject(dc, bitmap);
    TCanvas canvas;
    canvas.SetHandle(dc);
    EXPECT_EQ(canvas.Handle(), dc);
    // With no clip set, the bounds come from the bitmap selected into the context.
    EXPECT_EQ(canvas.ClipRect(), Rect(0, 0, 4, 3));
    // The clip reaches to 9, 9, beyond the bitmap, so ClipRect must cut it back to 4, 3.
    IntersectClipRect(dc, 1, 1, 9, 9);
    EXPECT_EQ(canvas.ClipRect(), Rect(1, 1, 4, 3));
    canvas.Brush().SetColor(clBlue);
    canvas.FillRect(Rect(0, 0, 4, 3));
    // The fill covers the whole bitmap, but 0, 0 is outside the clip and keeps its black.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 3, 2), RGB(0, 0, 255));
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST(Canvas, LockKeepsOtherThreadsOut) {
    TBitmap bitmap;
    bitmap.Canvas().Lock();
    // Starts as true, so a false result can only have come from TryLock.
    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = bitmap.Canvas().TryLock(); });
    // Joining before the flag is read makes the other thread's write visible here without further
    // locking.
    other.join();
    EXPECT_FALSE(otherGotIt);
    bitmap.Canvas().Unlock();
    std::thread again([&] {
        otherGotIt = bitmap.Canvas().TryLock();
        // The lock belongs to the thread that took it, so it is released there before the thread
        // ends.
        if (otherGotIt) bitmap.Canvas().Unlock();
    });
    again.join();
    EXPECT_TRUE(otherGotIt);
}

TEST(Colors, SystemColoursBecomeRgbAndOthersStay) {
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(clBtnFace), clSilver);
    EXPECT_EQ(ColorToRGB(clRed), clRed);
    EXPECT_EQ(ColorToRGB(clNone), clNone);
}

TEST(Rects, IntersectUnionAndPointTests) {
    TRect result;
    // The result takes the larger left and top and the smaller right and bottom: 2, 1, 4, 3.
    EXPECT_TRUE(IntersectRect(result, Rect(0, 0, 4, 4), Rect(2, 1, 6, 3)));
    EXPECT_EQ(result, Rect(2, 1, 4, 3));
    EXPECT_FALSE(IntersectRect(result, Rect(0, 0, 2, 2), Rect(2, 0, 4, 2)));  // touching edges share nothing
    // When nothing is shared the result is cleared and does not keep the rectangle from the call
    // before.
    EXPECT_EQ(result, TRect{});
    EXPECT_TRUE(UnionRect(result, Rect(0, 0, 1, 1), Rect(3, 2, 4, 5)));
    EXPECT_EQ(result, Rect(0, 0, 4, 5));
    // An empty rectangle adds nothing; counting its corner at 0, 0 would have stretched the union
    // to the origin.
    EXPECT_TRUE(UnionRect(result, TRect{}, Rect(1, 1, 2, 2)));
    EXPECT_EQ(result, Rect(1, 1, 2, 2));
    EXPECT_TRUE(PtInRect(Rect(0, 0, 2, 2), Point(1, 1)));
    // The right edge is excluded, so x = 2 is outside.
    EXPECT_FALSE(PtInRect(Rect(0, 0, 2, 2), Point(2, 1)));
    // The last two arguments of Bounds are a width and a height, giving 1, 2, 4, 6 before the
    // move.
    TRect moved = Bounds(1, 2, 3, 4);
    OffsetRect(moved, -1, 1);
    EXPECT_EQ(moved, Rect(0, 3, 3, 7));
}

}  // namespace
