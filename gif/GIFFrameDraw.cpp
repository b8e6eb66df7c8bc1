// Drawing a rendered frame onto a canvas: placed and scaled as on the
// logical screen, or tiled at its own size, and through its mask when drawn
// transparent.

#include <cstdint>

#include "GIFFrameRender.h"
#include "GIFPicture.h"

namespace {

// Selects an object into a device context and puts the previous one back.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~SelectedObject() { SelectObject(dc_, previous_); }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    HGDIOBJ Previous() const { return previous_; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

struct MemoryDC {
    HDC dc;
    explicit MemoryDC(HDC compatible) : dc(CheckGDIHandle(CreateCompatibleDC(compatible))) {}
    ~MemoryDC() { DeleteDC(dc); }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
};

struct OwnedBitmap {
    HBITMAP bitmap;
    explicit OwnedBitmap(HBITMAP created) : bitmap(CheckGDIHandle(created)) {}
    ~OwnedBitmap() { DeleteObject(bitmap); }
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
};

// A palette selected as a background palette and realised; the previous
// one comes back (not forced to the background).
class SelectedPalette {
public:
    SelectedPalette(HDC dc, HPALETTE palette) : dc_(dc), previous_(SelectPalette(dc, palette, 1)) {
        RealizePalette(dc);
    }
    ~SelectedPalette() {
        if (previous_) SelectPalette(dc_, previous_, 0);
    }
    SelectedPalette(const SelectedPalette&) = delete;
    SelectedPalette& operator=(const SelectedPalette&) = delete;

private:
    HDC dc_;
    HPALETTE previous_;
};

// The palette selected into a device context.
HPALETTE CurrentPalette(HDC dc) {
    HPALETTE current = SelectPalette(dc, SystemPalette16(), 0);
    if (current) SelectPalette(dc, current, 0);
    return current;
}

}  // namespace

// ---------------------------------------------------------------- the two blits

BOOL MaskedCopyBlit(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY, HDC maskDC,
                    int maskX, int maskY) {
    // The mask cannot be used while it is selected into a context.
    OwnedBitmap placeholder(CreateCompatibleBitmap(srcDC, 1, 1));
    SelectedObject selected(maskDC, placeholder.bitmap);
    // Mask bit 1 keeps the destination, 0 copies the source.
    MaskBlt(dstDC, dstX, dstY, dstW, dstH, srcDC, srcX, srcY, static_cast<HBITMAP>(selected.Previous()), maskX,
            maskY, MakeROP4(0x00AA0029, SRCCOPY));
    return 1;
}

// The mask is read at (maskX, maskY) and the source at (srcX, srcY); the
// work bitmaps hold the source rectangle from their own origin, so that a
// source rectangle away from (0, 0) is not cut off by them.
BOOL TwoPassTransparentBlit(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY,
                            int srcW, int srcH, HDC maskDC, int maskX, int maskY) {
    MemoryDC work(dstDC);
    OwnedBitmap workBitmap(CreateCompatibleBitmap(dstDC, srcW, srcH));
    SelectedObject workSelected(work.dc, workBitmap.bitmap);
    HPALETTE palette = CurrentPalette(srcDC);
    SelectedPalette workPalette(work.dc, palette ? palette : SystemPalette16());
    {
        MemoryDC inverted(dstDC);
        OwnedBitmap invertedBitmap(CreateBitmap(srcW, srcH, 1, 1, nullptr));
        SelectedObject invertedSelected(inverted.dc, invertedBitmap.bitmap);
        BitBlt(inverted.dc, 0, 0, srcW, srcH, maskDC, maskX, maskY, NOTSRCCOPY);

        // White where opaque, black where transparent; then the source
        // with every transparent pixel black.
        BitBlt(work.dc, 0, 0, srcW, srcH, inverted.dc, 0, 0, SRCCOPY);
        BitBlt(work.dc, 0, 0, srcW, srcH, srcDC, srcX, srcY, SRCAND);
    }
    const COLORREF textColor = SetTextColor(dstDC, 0);
    const COLORREF backColor = SetBkColor(dstDC, 0x00FFFFFF);
    struct RestoreColors {
        HDC dc;
        COLORREF text, back;
        ~RestoreColors() {
            SetTextColor(dc, text);
            SetBkColor(dc, back);
        }
    } restore{dstDC, textColor, backColor};
    // Opaque pixels of the destination become black, then the masked
    // source is added.
    StretchBlt(dstDC, dstX, dstY, dstW, dstH, maskDC, maskX, maskY, srcW, srcH, SRCAND);
    StretchBlt(dstDC, dstX, dstY, dstW, dstH, work.dc, 0, 0, srcW, srcH, SRCPAINT);
    return 1;
}

BOOL TransparentStretchBlit(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY,
                            int srcW, int srcH, HDC maskDC, int maskX, int maskY) {
    // This platform's MaskBlt serves every depth, as on Windows NT.
    if (srcW == dstW && srcH == dstH)
        return MaskedCopyBlit(dstDC, dstX, dstY, dstW, dstH, srcDC, srcX, srcY, maskDC, maskX, maskY);
    return TwoPassTransparentBlit(dstDC, dstX, dstY, dstW, dstH, srcDC, srcX, srcY, srcW, srcH, maskDC, maskX,
                                  maskY);
}

// ---------------------------------------------------------------- frame drawing

TRect TGIFSubImage::ScaledBounds(const TRect& rect) const {
    const TGIFPicture* image = OwnerImage();
    const int screenWidth = image ? image->GetWidth() : Left() + Width();
    const int screenHeight = image ? image->GetHeight() : Top() + Height();
    const int width = rect.Width(), height = rect.Height();
    return TRect{rect.Left + MulDiv(Left(), width, screenWidth), rect.Top + MulDiv(Top(), height, screenHeight),
                 rect.Left + MulDiv(Left() + VisibleWidth(), width, screenWidth),
                 rect.Top + MulDiv(Top() + VisibleHeight(), height, screenHeight)};
}

void TGIFSubImage::PaintTo(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile) {
    PaintStretched(canvas, doTile ? rect : ScaledBounds(rect), doTransparent, doTile);
}

namespace {

// Tiles of the frame's visible size, the first at the frame's place from
// rect's corner, column by column, a logical screen apart. Tiles are not
// clipped to rect.
template <class DrawTile>
void WalkTiles(const TGIFSubImage& frame, const TRect& rect, DrawTile drawTile) {
    const TGIFPicture* image = frame.OwnerImage();
    // The logical screen holds its frames, so it has a size; should it have
    // none, the frame's own extent still keeps the walk moving.
    int stepX = image ? image->GetWidth() : 0;
    int stepY = image ? image->GetHeight() : 0;
    if (stepX <= 0) stepX = frame.Left() + frame.VisibleWidth();
    if (stepY <= 0) stepY = frame.Top() + frame.VisibleHeight();
    if (stepX <= 0 || stepY <= 0) return;
    for (int64_t x = int64_t(rect.Left) + frame.Left(); x < rect.Right; x += stepX)
        for (int64_t y = int64_t(rect.Top) + frame.Top(); y < rect.Bottom; y += stepY) drawTile(int(x), int(y));
}

// A frame not rendered yet and drawn opaque, to a quarter of its area or
// less, into a context of device units: drawn from the indexes of the pixels
// shown, at no cost for the rest of a large frame. What it draws is what the
// rendered bitmap stretched into the rectangle would be. Each drawing samples
// anew, so a drawing near the frame's size renders it once instead. False
// when it does not apply.
bool PaintSampled(TGIFSubImage& frame, TCanvas& canvas, const TRect& rect) {
    const TGIFPicture* image = frame.OwnerImage();
    // A dithered rendering, and one that asks for a redraw, stay as they are.
    if (frame.BitmapCreated() || (image && (image->UsesCubePalette() || image->PaletteModified()))) return false;
    const int64_t width = rect.Width(), height = rect.Height();
    const int64_t frameArea = int64_t(frame.VisibleWidth()) * frame.VisibleHeight();
    const bool reduced = width > 0 && height > 0 && 4 * width * height <= frameArea;
    if (!reduced || GetMapMode(canvas.Handle()) != MM_TEXT) return false;
    std::unique_ptr<TBitmap> sampled = RenderSampled(frame, int(width), int(height));
    if (sampled) canvas.StretchDraw(rect, sampled.get());
    return true;
}

}  // namespace

void TGIFSubImage::PaintStretched(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile) {
    if (!doTile && !(doTransparent && IsTransparent()) && PaintSampled(*this, canvas, rect)) return;
    const bool transparent = doTransparent && IsTransparent() && MaskAvailable();
    TBitmap* bitmap = EnsureBitmap();
    if (!bitmap) return;
    // The bitmap holds the frame's part on the logical screen.
    const int width = bitmap->Width(), height = bitmap->Height();
    if (!transparent) {
        if (doTile)
            WalkTiles(*this, rect, [&](int x, int y) { canvas.StretchDraw(Bounds(x, y, width, height), bitmap); });
        else
            canvas.StretchDraw(rect, bitmap);
        return;
    }
    MemoryDC maskDC(nullptr);
    SelectedObject maskSelected(maskDC.dc, MaskHandle());
    HDC target = canvas.Handle();
    HDC source = bitmap->Canvas().Handle();
    if (doTile) {
        WalkTiles(*this, rect, [&](int x, int y) {
            TransparentStretchBlit(target, x, y, width, height, source, 0, 0, width, height, maskDC.dc, 0, 0);
        });
    } else {
        TransparentStretchBlit(target, rect.Left, rect.Top, rect.Width(), rect.Height(), source, 0, 0, width, height,
                               maskDC.dc, 0, 0);
    }
    // What TCanvas.Changed does; it is not open to callers.
    if (canvas.OnChange) canvas.OnChange(&canvas);
}
