// Device contexts over bitmaps and the blits: raster operations, masks, the
// monochrome rules, stretching, clipping, and the screen.

#include <gtest/gtest.h>

#include <vector>

#include "Graphics.h"

namespace {

// A memory context holding a new bitmap; both released at the end.
struct Surface {
    // Members are initialised in the order declared here, whatever the initialiser list says. The
    // context and the bitmap must come before previous, whose value comes from selecting one into
    // the other.
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    Surface(int width, int height, UINT bits, const void* rows = nullptr)
        : dc(CreateCompatibleDC(nullptr)), bitmap(CreateBitmap(width, height, 1, bits, rows)),
          previous(SelectObject(dc, bitmap)) {}
    int width() const {
        BITMAP info{};
        GetObject(bitmap, sizeof info, &info);
        return info.bmWidth;
    }
    int height() const {
        BITMAP info{};
        GetObject(bitmap, sizeof info, &info);
        return info.bmHeight;
    }
    ~Surface() {
        // The old bitmap goes back in first, so that the surface's own bitmap is no longer
        // selected when it is deleted, and the context goes last.
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Raw pixel values of an 8-bit surface, row 0.
    uint8_t Index(int x) const {
        BITMAP info{};
        GetObject(bitmap, sizeof info, &info);
        return static_cast<const uint8_t*>(info.bmBits)[x];
    }
    void SetIndex(int x, uint8_t value) {
        BITMAP info{};
        GetObject(bitmap, sizeof info, &info);
        // bmBits points at the bitmap's own memory, so the write changes the pixel directly, with
        // no colour conversion. The index x is not checked, and the surface must have 8 bits per
        // pixel.
        static_cast<uint8_t*>(info.bmBits)[x] = value;
    }
};

TEST(GdiBlit, RasterOperationsCombineSourceAndDestinationBits) {
    struct Case {
        DWORD rop;
        uint8_t expected;  // for source 0b1100, destination 0b1010
    };
    // The low four bits of 1100 and 1010 meet in the four possible pairs, so one byte shows an
    // operation's whole truth table. SRCERASE, source and not destination, gives 1100 & 0101 =
    // 0100. MERGEPAINT, not source or destination, gives 0xF3 | 0x0A = 0xFB. The high bits are 0
    // in both, which is why the inverting operations fill them with ones. 0x00AA0029 leaves the
    // destination as it was.
    const Case cases[] = {
        {SRCCOPY, 0x0C},   {NOTSRCCOPY, 0xF3}, {SRCAND, 0x08},      {SRCPAINT, 0x0E},  {SRCINVERT, 0x06},
        {SRCERASE, 0x04},  {MERGEPAINT, 0xFB}, {NOTSRCERASE, 0xF1}, {0x00AA0029, 0x0A}, {DSTINVERT, 0xF5},
        {BLACKNESS, 0x00}, {WHITENESS, 0xFF},
    };
    for (const Case& c : cases) {
        // Both 8-bit surfaces have the same colour table, so indexes meet as they are.
        Surface source(1, 1, 8), dest(1, 1, 8);
        source.SetIndex(0, 0x0C);
        dest.SetIndex(0, 0x0A);
        EXPECT_TRUE(BitBlt(dest.dc, 0, 0, 1, 1, source.dc, 0, 0, c.rop));
        EXPECT_EQ(dest.Index(0), c.expected) << std::hex << c.rop;
    }
}

TEST(GdiBlit, MaskBltPicksTheOperationByMaskBit) {
    Surface source(4, 1, 8), dest(4, 1, 8);
    for (int x = 0; x < 4; ++x) {
        // Source values start at 10 and destination values at 20, so a result tells both where it
        // came from and which pixel it was.
        source.SetIndex(x, uint8_t(10 + x));
        dest.SetIndex(x, uint8_t(20 + x));
    }
    const uint8_t maskRow[] = {0xA0, 0x00};  // 1010, padded to 16 bits
    HBITMAP mask = CreateBitmap(4, 1, 1, 1, maskRow);
    // Mask 1 keeps the destination, mask 0 copies the source.
    ASSERT_TRUE(MaskBlt(dest.dc, 0, 0, 4, 1, source.dc, 0, 0, mask, 0, 0, MakeROP4(0x00AA0029, SRCCOPY)));
    // The highest bit of a mask byte is the leftmost pixel, so 0xA0 keeps pixels 0 and 2 and lets
    // 1 and 3 take the source.
    EXPECT_EQ(dest.Index(0), 20);
    EXPECT_EQ(dest.Index(1), 11);
    EXPECT_EQ(dest.Index(2), 22);
    EXPECT_EQ(dest.Index(3), 13);
    // The mask read from an offset: bits 010 then outside the mask (0).
    ASSERT_TRUE(MaskBlt(dest.dc, 0, 0, 4, 1, source.dc, 0, 0, mask, 1, 0, MakeROP4(SRCCOPY, BLACKNESS)));
    // The operations have changed roles: a mask bit of 1 now copies and 0 blackens. From offset 1
    // the one set bit falls on pixel 1, and pixel 3 reads beyond the mask, which counts as 0.
    EXPECT_EQ(dest.Index(0), 0);
    EXPECT_EQ(dest.Index(1), 11);
    EXPECT_EQ(dest.Index(3), 0);
    // A colour bitmap is no mask.
    EXPECT_FALSE(MaskBlt(dest.dc, 0, 0, 4, 1, source.dc, 0, 0, dest.bitmap, 0, 0, MakeROP4(SRCCOPY, SRCCOPY)));
    DeleteObject(mask);
}

TEST(GdiBlit, MonochromeSourceTakesTextAndBackgroundColours) {
    // 0x40 is 0100 0000, so the second pixel from the left is the one that is set.
    const uint8_t row[] = {0x40, 0x00};  // pixels 0, 1
    Surface mono(2, 1, 1, row), colour(2, 1, 24);
    // Both setters return the colour they replace. The first calls therefore show a new context's
    // defaults, black text on white, and the repeated call shows that red was stored.
    EXPECT_EQ(SetTextColor(colour.dc, RGB(255, 0, 0)), RGB(0, 0, 0));
    EXPECT_EQ(SetBkColor(colour.dc, RGB(0, 0, 255)), RGB(255, 255, 255));
    EXPECT_EQ(SetTextColor(colour.dc, RGB(255, 0, 0)), RGB(255, 0, 0));
    // The colours are those of the destination's context, not the monochrome source's: a 0 bit
    // takes its text colour and a 1 bit its background colour.
    BitBlt(colour.dc, 0, 0, 2, 1, mono.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(colour.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(colour.dc, 1, 0), RGB(0, 0, 255));
}

TEST(GdiBlit, ColourSourceOntoMonochromeGivesOneWhereItsBackgroundIs) {
    Surface colour(3, 1, 24), mono(3, 1, 1);
    SetPixel(colour.dc, 0, 0, RGB(10, 20, 30));
    SetPixel(colour.dc, 1, 0, RGB(255, 255, 255));
    SetPixel(colour.dc, 2, 0, RGB(10, 20, 30));
    // In this direction the source's context decides: pixels equal to its background colour become
    // 1, the others 0. The colour must be set before the blit, since the default white would turn
    // pixel 1 into the set one.
    SetBkColor(colour.dc, RGB(10, 20, 30));
    BitBlt(mono.dc, 0, 0, 3, 1, colour.dc, 0, 0, SRCCOPY);
    // Read back, a 1 in the monochrome bitmap appears as white and a 0 as black.
    EXPECT_EQ(GetPixel(mono.dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mono.dc, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(mono.dc, 2, 0), RGB(255, 255, 255));
}

TEST(GdiBlit, ColoursConvertBetweenIndexedAndDirectTargets) {
    TBitmap indexed;
    indexed.SetPixelFormat(TPixelFormat::pf8bit);
    LOGPALETTE log{0x300, 2, {}};
    log.palPalEntry[0] = PALETTEENTRY{0, 0, 0, 0};
    log.palPalEntry[1] = PALETTEENTRY{250, 0, 0, 0};
    indexed.SetPalette(CreatePalette(&log));
    indexed.SetSize(2, 1);
    // Writes the palette index straight into the row. Its colour, (250, 0, 0), comes in when the
    // bitmap is blitted to the direct surface.
    static_cast<uint8_t*>(indexed.ScanLine(0))[1] = 1;
    Surface direct(2, 1, 32);
    BitBlt(direct.dc, 0, 0, 2, 1, indexed.Canvas().Handle(), 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(direct.dc, 1, 0), RGB(250, 0, 0));
    // Back into the indexed bitmap: the nearest of its two entries.
    SetPixel(direct.dc, 0, 0, RGB(200, 40, 40));
    BitBlt(indexed.Canvas().Handle(), 0, 0, 2, 1, direct.dc, 0, 0, SRCCOPY);
    // The squared distance of (200, 40, 40) to entry 1 is 2500 + 1600 + 1600 = 5700, while to
    // black it is 43200, so entry 1 is chosen.
    EXPECT_EQ(static_cast<const uint8_t*>(indexed.ScanLine(0))[0], 1);
}

TEST(GdiBlit, StretchingIsNearestNeighbourAndNegativeExtentsMirror) {
    Surface source(4, 1, 8), dest(8, 2, 8);
    for (int x = 0; x < 4; ++x) source.SetIndex(x, uint8_t(x + 1));
    StretchBlt(dest.dc, 0, 0, 8, 2, source.dc, 0, 0, 4, 1, SRCCOPY);
    const uint8_t doubled[] = {1, 1, 2, 2, 3, 3, 4, 4};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dest.Index(x), doubled[x]) << x;
    // The second row repeats the first: (5, 1) comes from source pixel 5 / 2 = 2.
    EXPECT_EQ(GetPixel(dest.dc, 5, 1), GetPixel(source.dc, 2, 0));

    Surface half(2, 1, 8);
    StretchBlt(half.dc, 0, 0, 2, 1, source.dc, 0, 0, 4, 1, SRCCOPY);  // the pixel at each centre
    // Each target pixel spans two source pixels, and its centre decides: 0.5 * 2 = 1 picks the
    // value 2, and 1.5 * 2 = 3 picks the value 4. Sampling at the left edge would give 1 and 3.
    EXPECT_EQ(half.Index(0), 2);
    EXPECT_EQ(half.Index(1), 4);

    Surface mirrored(4, 1, 8);
    // A width of -4 from x = 3 runs leftwards over 3, 2, 1, 0, so the first source pixel lands on
    // the right and the last on the left.
    StretchBlt(mirrored.dc, 3, 0, -4, 1, source.dc, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(mirrored.Index(0), 4);
    EXPECT_EQ(mirrored.Index(3), 1);
}

TEST(GdiBlit, BlitsAreClippedToBothBitmaps) {
    Surface source(2, 2, 8), dest(3, 3, 8);
    for (int x = 0; x < 2; ++x) source.SetIndex(x, 9);
    // Reaches past the destination and reads past the source: only the
    // pixels both have are written.
    EXPECT_TRUE(BitBlt(dest.dc, 1, 0, 5, 5, source.dc, -1, 0, SRCCOPY));
    // Column 0 lies left of the blit. The zeros expected here and in column 1 rely on a new bitmap
    // starting out zeroed.
    EXPECT_EQ(dest.Index(0), 0);
    EXPECT_EQ(dest.Index(1), 0);  // reads source x = -1
    // Column 2 reads source x = 2 - 1 - 1 = 0, which holds 9. The remaining columns of the five
    // lie outside the destination.
    EXPECT_EQ(dest.Index(2), 9);
}

TEST(GdiBlit, TheScreenHasNoPixelsAndReportsItsDepth) {
    HDC screen = GetDC(nullptr);
    Surface source(1, 1, 8);
    // Drawing on the screen reports success and leaves nothing behind: the GetPixel after it
    // returns the value for an invalid colour.
    EXPECT_TRUE(BitBlt(screen, 0, 0, 1, 1, source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(screen, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
    // The depth is shared state that outlives this test. It is put back to 32 below because a
    // later test expects a screen-compatible bitmap to have 32 bits.
    SetScreenBitsPerPixel(8);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(source.dc, BITSPIXEL), 8);  // memory contexts report their display
    SetScreenBitsPerPixel(32);
    EXPECT_EQ(GetObjectType(screen), OBJ_DC);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST(GdiObjects, SelectObjectReturnsThePreviousObjectOfItsKind) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP first = CreateBitmap(1, 1, 1, 8, nullptr), second = CreateBitmap(1, 1, 1, 8, nullptr);
    // The context's first bitmap is kept so that it can be selected again at the end, which frees
    // the test's own bitmaps for deletion.
    HGDIOBJ initial = SelectObject(dc, first);
    ASSERT_NE(initial, nullptr);
    BITMAP info{};
    GetObject(initial, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 1);  // a new context holds a one-pixel monochrome bitmap
    EXPECT_EQ(SelectObject(dc, second), first);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // The kind of the object passed decides which slot is exchanged, so swapping brushes leaves
    // the selected bitmap alone, as the GetCurrentObject check confirms.
    EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_BRUSH)), brush);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), second);

    EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
    EXPECT_EQ(GetObjectType(first), OBJ_BITMAP);
    EXPECT_EQ(GetObjectType(brush), OBJ_BRUSH);
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), OBJ_PEN);
    EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_PALETTE)), OBJ_PAL);
    // NULL_BRUSH has taken its place by now, so the brush is not in use when it is deleted.
    // Afterwards its handle has no type.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(GetObjectType(brush), 0u);
    EXPECT_EQ(GetObjectType(nullptr), 0u);
    // Deleting a stock object reports success but has no effect, and the object can still be used.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH);

    // A bitmap deleted while selected stays drawable until deselected.
    DeleteObject(second);
    EXPECT_EQ(SetPixel(dc, 0, 0, RGB(255, 255, 255)), RGB(255, 255, 255));
    SelectObject(dc, initial);
    DeleteObject(first);
    EXPECT_TRUE(DeleteDC(dc));
    // A second delete of the same context is refused and reported as a failure.
    EXPECT_FALSE(DeleteDC(dc));
}

TEST(GdiObjects, CreateBitmapTakesRowsPaddedTo16Bits) {
    // 9 x 2, 1 bit: two bytes per row in, four per row inside.
    const uint8_t rows[] = {0x80, 0x80, 0x00, 0x80};
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(9, 2, 1, 1, rows);
    SelectObject(dc, bitmap);
    // 0x80 sets the leftmost pixel of its byte, so the first row sets pixels 0 and 8 and the
    // second only pixel 8. The black (0, 1) shows that the second row was read from byte 2 of the
    // input.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 8, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 8, 1), RGB(255, 255, 255));
    BITMAP info{};
    ASSERT_EQ(GetObject(bitmap, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmWidth, 9);
    // Nine bits are padded to the next multiple of 32, which makes 4 bytes.
    EXPECT_EQ(info.bmWidthBytes, 4);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST(GdiObjects, CompatibleBitmapsFollowTheContext) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAP info{};
    HBITMAP mono = CreateCompatibleBitmap(dc, 4, 4);  // only the first one-pixel bitmap is selected
    GetObject(mono, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 1);
    HBITMAP eight = CreateBitmap(2, 2, 1, 8, nullptr);
    SelectObject(dc, eight);
    // With an 8-bit bitmap selected, the same call on the same context now gives 8 bits: the
    // format follows what is selected at that moment.
    HBITMAP like = CreateCompatibleBitmap(dc, 3, 3);
    GetObject(like, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 8);
    HDC screen = GetDC(nullptr);
    HBITMAP display = CreateCompatibleBitmap(screen, 3, 3);
    GetObject(display, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 32);
    TBitmap bitmap;
    // The TBitmap takes over this handle, so display is missing from the list of bitmaps deleted
    // at the end.
    bitmap.SetHandle(display);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pfDevice);
    ReleaseDC(nullptr, screen);
    // The context goes before the bitmaps because the 8-bit one is still selected in it.
    DeleteDC(dc);
    for (HBITMAP b : {mono, eight, like}) DeleteObject(b);
}

TEST(GdiObjects, GlobalMemoryBlocksLockToTheirBytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 5);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 5u);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[4], 0);  // new blocks are zeroed
    bytes[4] = 7;
    // False is the expected outcome here and not an error: it says that the lock count has dropped
    // to zero.
    EXPECT_FALSE(GlobalUnlock(block));  // no lock left
    // The content outlasts the unlock, so a second lock finds the 7 written before.
    EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(block))[4], 7);
    GlobalUnlock(block);
    // GlobalFree returns null on success and the handle itself on failure, the reverse of the
    // usual reading.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block);  // a freed handle is refused
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
}

// A masked copy done in two passes (the inverted mask blackens the source's
// transparent pixels, the mask clears the destination's opaque ones, then the
// two are combined) equals the single MaskBlt, stretched or not.
TEST(GdiBlit, TwoPassMaskedCopyEqualsMaskBlt) {
    // The mask starts out as zeros, which means opaque everywhere. The two white pixels set below
    // become the 1 bits that mark transparency.
    Surface mask(3, 2, 1);
    TBitmap frame;  // the source's colours: an 8-bit picture with its own palette
    frame.SetPixelFormat(TPixelFormat::pf8bit);
    LOGPALETTE log{0x300, 3, {}};
    log.palPalEntry[0] = PALETTEENTRY{255, 0, 0, 0};
    log.palPalEntry[1] = PALETTEENTRY{0, 255, 0, 0};
    log.palPalEntry[2] = PALETTEENTRY{9, 9, 9, 0};
    frame.SetPalette(CreatePalette(&log));
    frame.SetSize(3, 2);
    auto* row = static_cast<uint8_t*>(frame.ScanLine(0));
    // These are palette indexes: red, green, grey in this row and grey, red, green in the next.
    row[0] = 0, row[1] = 1, row[2] = 2;
    row = static_cast<uint8_t*>(frame.ScanLine(1));
    row[0] = 2, row[1] = 0, row[2] = 1;
    HDC frameDC = frame.Canvas().Handle();
    SetPixel(mask.dc, 1, 0, RGB(255, 255, 255));  // transparent pixels: (1, 0) and (0, 1)
    SetPixel(mask.dc, 0, 1, RGB(255, 255, 255));

    // The blue value 100 + 10 * x + y differs from pixel to pixel, so a wrong or shifted pixel is
    // noticed. The largest surface used, 6 x 4, reaches 153 and stays within a byte.
    auto paintBackground = [](Surface& dest) {
        for (int y = 0; y < dest.height(); ++y)
            for (int x = 0; x < dest.width(); ++x) SetPixel(dest.dc, x, y, RGB(0, 0, BYTE(100 + 10 * x + y)));
    };
    auto twoPass = [&](Surface& dest, int width, int height) {
        HDC work = CreateCompatibleDC(dest.dc);
        // Made compatible with the destination, not with the new work context: that one still
        // holds its one-pixel monochrome bitmap and would give a bitmap without colours.
        HBITMAP workBitmap = CreateCompatibleBitmap(dest.dc, 3, 2);
        HGDIOBJ oldWork = SelectObject(work, workBitmap);
        Surface inverted(3, 2, 1);
        BitBlt(inverted.dc, 0, 0, 3, 2, mask.dc, 0, 0, NOTSRCCOPY);
        // The work context still has black text and a white background, so opaque pixels become
        // white and transparent ones black. The AND with the frame then keeps the colours of the
        // opaque pixels and leaves the transparent ones black.
        BitBlt(work, 0, 0, 3, 2, inverted.dc, 0, 0, SRCCOPY);
        BitBlt(work, 0, 0, 3, 2, frameDC, 0, 0, SRCAND);
        // The mask is about to be drawn onto a colour surface, where these two colours replace its
        // bits. Black for 0 and white for 1 make the AND clear the opaque pixels and keep the
        // transparent ones; other colours would tint the result.
        COLORREF text = SetTextColor(dest.dc, 0), back = SetBkColor(dest.dc, 0xFFFFFF);
        StretchBlt(dest.dc, 0, 0, width, height, mask.dc, 0, 0, 3, 2, SRCAND);
        // At each pixel one of the two sides is now black, so the OR joins them without mixing
        // colours.
        StretchBlt(dest.dc, 0, 0, width, height, work, 0, 0, 3, 2, SRCPAINT);
        SetTextColor(dest.dc, text);
        SetBkColor(dest.dc, back);
        // The work bitmap has to leave its context before it is deleted.
        SelectObject(work, oldWork);
        DeleteObject(workBitmap);
        DeleteDC(work);
    };

    Surface single(3, 2, 24), passes(3, 2, 24);
    paintBackground(single);
    paintBackground(passes);
    MaskBlt(single.dc, 0, 0, 3, 2, frameDC, 0, 0, mask.bitmap, 0, 0, MakeROP4(0x00AA0029, SRCCOPY));
    twoPass(passes, 3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(GetPixel(passes.dc, x, y), GetPixel(single.dc, x, y)) << x << "," << y;
    EXPECT_EQ(GetPixel(single.dc, 0, 0), RGB(255, 0, 0));
    // The background value at (1, 0): 100 + 10 + 0 = 110.
    EXPECT_EQ(GetPixel(single.dc, 1, 0), RGB(0, 0, 110));  // kept
    // Black again, which shows that the pass put back the colours it had borrowed.
    EXPECT_EQ(GetTextColor(passes.dc), RGB(0, 0, 0));

    Surface stretched(6, 4, 24);
    paintBackground(stretched);
    twoPass(stretched, 6, 4);
    // At twice the size (3, 1) lies over mask pixel (1, 0), and its background is 100 + 30 + 1 =
    // 131.
    EXPECT_EQ(GetPixel(stretched.dc, 3, 1), RGB(0, 0, 131));  // under transparent (1, 0)
    // (5, 3) halves to (2, 1), which is opaque and holds index 1, green.
    EXPECT_EQ(GetPixel(stretched.dc, 5, 3), RGB(0, 255, 0));
}

}  // namespace

