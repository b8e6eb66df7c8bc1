#pragma once
// One frame of a GIF picture and the list of a picture's frames.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "GIFExtensions.h"
#include "GIFFramePixels.h"
#include "GIFFramePool.h"

// ---------------------------------------------------------------- frames

// The image descriptor, in the field order of the file.
struct TGIFImageDescriptor {
    uint8_t Separator = 0x2C;
    uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
    uint8_t PackedFields = 0;
};

// One frame: descriptor, local colour map, the extensions in front of it and
// its pixels, one colour index byte each, rows top to bottom. A frame may lie
// partly or wholly outside its picture's logical screen; it is rendered and
// drawn clipped to the screen. Its pixels may hold any byte, so colours are
// looked up through PaddedTriples of the ActiveColorMap.
class TGIFSubImage final : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFPicture* owner);
    ~TGIFSubImage() override;
    std::string ClassName() const override { return "TGIFSubImage"; }
    // Frames come from the frame pool.
    static void* operator new(std::size_t size) { return gif_frame_pool::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { gif_frame_pool::Release(block, size); }

    // From another frame, a TPicture or any other picture (ImportGraphic).
    void Assign(const TPersistent* source) override;
    int RequiredVersion() const override;
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    void ClearFrame();
    bool IsEmpty() const;
    TGIFColorMap& ActiveColorMap();
    bool InterlaceFlag() const { return descriptor_.PackedFields & 0x40; }
    int IndexBits() const { return localColorMap_.IndexBits(); }
    int ColorResolution() const { return localColorMap_.IndexBits() - 1; }

    int Left() const { return descriptor_.Left; }
    int Top() const { return descriptor_.Top; }
    int Width() const { return descriptor_.Width; }
    int Height() const { return descriptor_.Height; }
    uint16_t BoundValue(int index) const;
    void SetBoundValue(int index, uint16_t value);
    void ChangeBounds(uint16_t left, uint16_t top, uint16_t width, uint16_t height);
    TRect FrameRect() const;
    // The frame's part on the logical screen, from its top left corner (all
    // of it without an owner): what it renders and draws.
    int VisibleWidth() const;
    int VisibleHeight() const;

    void AllocatePixels();
    void ReleasePixels();
    void RequirePixels();
    // Copies of a frame share its pixels until one of them writes: the
    // writable accesses take a buffer of the frame's own first.
    uint8_t* Pixels() {
        UnsharePixels();
        return pixels_.get();
    }
    const uint8_t* Pixels() const { return pixels_.get(); }
    int PixelCount() const { return pixelCount_; }
    uint8_t* PixelRow(int y);
    // Reads without taking a buffer of its own.
    uint8_t PixelAt(int x, int y);

    HPALETTE FramePalette();
    void SetFramePalette(HPALETTE palette);

    bool BitmapCreated() const { return frameBitmap_ != nullptr; }
    TBitmap* FrameBitmap() const { return frameBitmap_.get(); }
    void CreateFrameBitmap();
    void ReleaseFrameBitmap();
    HBITMAP MaskHandle() const { return maskHandle_; }
    // Takes ownership of the 1-bit mask made with the frame's rendering.
    void SetMaskHandle(HBITMAP mask);
    bool MaskPending() const { return maskPending_; }
    void SetMaskPending(bool pending) { maskPending_ = pending; }
    void ReleaseMask();
    void BuildPackedFields();

    // ---- rendering and drawing
    // The frame's bitmap, rendered once on first use (with the mask when it
    // is pending) from its part on the logical screen, and again when that
    // part has changed; none for an empty frame, a frame wholly off the
    // screen or when a progress handler aborts.
    // Takes no lock: it reads only the frame and sets the bitmap and mask
    // when done, so one lock per picture held around it is enough where two
    // threads might render the same frame (not Painters(), which Draw holds
    // while it waits for a painter's first frame).
    TBitmap* EnsureBitmap();
    // Renders again when the mask of a transparent frame is pending or the
    // bitmap no longer fits the screen; then whether the frame has a mask.
    bool MaskAvailable();
    // Draws the frame for a picture that fills `rect`: placed and scaled as
    // on the logical screen, or tiled at its own size from rect's corner.
    void PaintTo(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile);
    // The part of `rect` the frame's visible part covers when the logical
    // screen is stretched onto it.
    TRect ScaledBounds(const TRect& rect) const;
    void PaintStretched(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile);
    // ---- import, crop and merge
    // Any other picture becomes the frame: its pixels as indexes into a local
    // colour map of its own (true colour reduced first with the picture's
    // reduction settings), its transparency as a transparent colour.
    void ImportGraphic(const TGraphic& source);
    // Crops the border of transparent pixels; a frame of nothing else is
    // emptied.
    void TrimTransparentBorder();
    // Keeps the rectangle of `width` x `height` pixels at (left, top) of the
    // frame's own pixels: the frame moves and shrinks to it, the logical
    // screen stays as it is.
    void CropTo(int left, int top, int width, int height);
    // Makes transparent the pixels that repeat what `previous` (which may be
    // none) leaves on the screen.
    void MergeWithPrevious(TGIFSubImage* previous);
    TGIFImageDescriptor& Descriptor() { return descriptor_; }
    const TGIFImageDescriptor& Descriptor() const { return descriptor_; }
    TGIFLocalColorMap& LocalColorMap() { return localColorMap_; }
    const TGIFLocalColorMap& LocalColorMap() const { return localColorMap_; }
    TGIFExtensionList& ExtensionList() { return extensionList_; }
    const TGIFExtensionList& ExtensionList() const { return extensionList_; }
    bool IsTransparent() const { return isTransparent_; }
    void SetIsTransparent(bool value) { isTransparent_ = value; }
    TGIFGraphicControlExtension* ControlExtension() const { return controlExtension_; }
    void SetControlExtension(TGIFGraphicControlExtension* extension) { controlExtension_ = extension; }

protected:
    // A TBitmap gets a copy of the rendered frame (GIFImport.cpp).
    void AssignTo(TPersistent* dest) const override;

private:
    void ReadDescriptor(TStream& stream);
    void FitLogicalScreen();
    void AllocatePixelBuffer(bool zeroFill);
    void UnsharePixels();

    std::unique_ptr<TBitmap> frameBitmap_;
    HBITMAP maskHandle_ = nullptr;
    HPALETTE framePalette_ = nullptr;
    TGIFPixelBuffer pixels_;
    int pixelCount_ = 0;
    TGIFImageDescriptor descriptor_;
    bool maskPending_ = true;
    bool isTransparent_ = false;
    TGIFGraphicControlExtension* controlExtension_ = nullptr;
    // Held in the frame itself, one heap block fewer each; last, so that they
    // go first, while the rest of the frame is still there for them.
    TGIFExtensionList extensionList_;
    TGIFLocalColorMap localColorMap_;
};

// Copies the source rectangle into the destination one, stretching as
// needed, except where the 1-bit bitmap selected into maskDC has a 1 bit.
BOOL TransparentStretchBlit(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY,
                            int srcW, int srcH, HDC maskDC, int maskX, int maskY);

// The disposal method of the frame's graphic control extension, DisposalNone
// without one.
inline int DisposalOf(const TGIFSubImage& frame) {
    return frame.ControlExtension() ? frame.ControlExtension()->DisposalMethod()
                                    : TGIFGraphicControlExtension::DisposalNone;
}

// The frames of one picture, in file order.
class TGIFFrameList : public TGIFList {
public:
    using TGIFList::TGIFList;
    std::string ClassName() const override { return "TGIFFrameList"; }
    void StoreItems(TStream& stream) override;
    // The owner must be the picture whose frames these are.
    void FetchItems(TStream& stream, TObject* owner) override;
    TGIFSubImage* ItemAt(int index) const;
};
