// One frame: its bounds on the logical screen, its pixel buffer, its palette
// and its rendered bitmap and mask (made by the rendering code, released here).

#include <algorithm>
#include <cstring>

#include "GIFPicture.h"

TGIFSubImage::TGIFSubImage(TGIFPicture* owner)
    : TGIFItem(owner), extensionList_(owner), localColorMap_(this) {}

// What ClearFrame does, less what only a frame that lives on needs (its
// bounds): a picture of many frames frees them in bulk.
TGIFSubImage::~TGIFSubImage() {
    if (OwnerImage()) OwnerImage()->Frames().RemoveItem(this);
    extensionList_.ClearItems();
    ReleasePixels();
    ReleaseMask();
    frameBitmap_.reset();
    SetFramePalette(nullptr);
}

void TGIFSubImage::ClearFrame() {
    extensionList_.ClearItems();
    localColorMap_.ClearColors();
    ReleasePixels();
    SetBoundValue(4, 0);
    SetBoundValue(3, 0);
    isTransparent_ = false;
    controlExtension_ = nullptr;
    ReleaseFrameBitmap();
    ReleaseMask();
}

bool TGIFSubImage::IsEmpty() const {
    return !pixels_ || pixelCount_ == 0 || descriptor_.Width == 0 || descriptor_.Height == 0;
}

TGIFColorMap& TGIFSubImage::ActiveColorMap() {
    if (localColorMap_.ColorCount() > 0) return localColorMap_;
    if (TGIFPicture* image = OwnerImage(); image && image->Header().GlobalColorMap().ColorCount() > 0)
        return image->Header().GlobalColorMap();
    return localColorMap_;
}

int TGIFSubImage::RequiredVersion() const {
    if (localColorMap_.Sorted()) return 2;
    int version = 1;
    for (int i = 0; i < extensionList_.ItemCount(); ++i)
        version = std::max(version, extensionList_.ItemAt(i)->RequiredVersion());
    return version;
}

// ---------------------------------------------------------------- bounds

uint16_t TGIFSubImage::BoundValue(int index) const {
    switch (index) {
        case 1: return descriptor_.Left;
        case 2: return descriptor_.Top;
        case 3: return descriptor_.Width;
        case 4: return descriptor_.Height;
        default: return 0;
    }
}

// Indexes run from 1 to 4 as in BoundValue; others are ignored. For bounds 5, 6, 10, 10, index 3
// with value 20 calls ChangeBounds(5, 6, 20, 10).
void TGIFSubImage::SetBoundValue(int index, uint16_t value) {
    uint16_t bounds[4] = {descriptor_.Left, descriptor_.Top, descriptor_.Width, descriptor_.Height};
    if (index < 1 || index > 4) return;
    bounds[index - 1] = value;
    ChangeBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
}

void TGIFSubImage::ChangeBounds(uint16_t left, uint16_t top, uint16_t width, uint16_t height) {
    const bool resized = width != descriptor_.Width || height != descriptor_.Height;
    descriptor_.Left = left;
    descriptor_.Top = top;
    descriptor_.Width = width;
    descriptor_.Height = height;
    // A pure move keeps the pixels; a resize loses them, so a caller that needs them copies them
    // out first, as TrimTransparentBorder does. The descriptor is already updated because the
    // allocation takes its size from it.
    if (resized) {
        ReleaseFrameBitmap();
        ReleaseMask();
        ReleasePixels();
        AllocatePixels();
    }
    FitLogicalScreen();
}

// Grows the owner's logical screen to hold the frame; a screen that had a
// size warns. A screen beyond 16 bits is refused.
void TGIFSubImage::FitLogicalScreen() {
    TGIFPicture* image = OwnerImage();
    // A frame of no size covers nothing; emptying a frame never grows the
    // screen (nor raises, as frames are emptied while they are destroyed).
    if (!image || descriptor_.Width == 0 || descriptor_.Height == 0) return;
    // Sums are taken in int, since two 16-bit values can exceed 65535. A frame at Left 90 with
    // Width 20 on a screen 100 wide gives 110, so the screen is widened to 110 with a warning; a
    // screen of width 0 takes 110 silently.
    const int right = descriptor_.Left + descriptor_.Width;
    const int bottom = descriptor_.Top + descriptor_.Height;
    bool warned = false;
    if (image->Width() < right) {
        if (image->Width() > 0) {
            RelayWarning(GIFWarningSeverity, gif_messages::WidthTooSmall);
            warned = true;
        }
        image->SetWidth(right);
    }
    if (image->Height() < bottom) {
        if (image->Height() > 0) {
            RelayWarning(GIFWarningSeverity, gif_messages::HeightTooSmall);
            warned = true;
        }
        image->SetHeight(bottom);
    }
    if (warned) RelayWarning(GIFWarningSeverity, gif_messages::ExceedsLogicalScreen);
}

int TGIFSubImage::VisibleWidth() const {
    const TGIFPicture* image = OwnerImage();
    if (!image) return descriptor_.Width;
    // On a screen 100 wide, a frame 20 wide shows 10 columns at Left 90, and 0 at Left 120, where
    // the difference is negative.
    return std::clamp(image->GetWidth() - descriptor_.Left, 0, int(descriptor_.Width));
}

int TGIFSubImage::VisibleHeight() const {
    const TGIFPicture* image = OwnerImage();
    if (!image) return descriptor_.Height;
    return std::clamp(image->GetHeight() - descriptor_.Top, 0, int(descriptor_.Height));
}

TRect TGIFSubImage::FrameRect() const {
    return Rect(descriptor_.Left, descriptor_.Top, descriptor_.Left + descriptor_.Width,
                descriptor_.Top + descriptor_.Height);
}

// ---------------------------------------------------------------- pixels

void TGIFSubImage::AllocatePixelBuffer(bool zeroFill) {
    ReleasePixels();
    const int64_t count = int64_t(descriptor_.Width) * descriptor_.Height;
    if (count == 0) return;
    // Frames are rendered at up to 32 bits per pixel.
    if (!FitsBitmapCeiling(descriptor_.Width, descriptor_.Height, 32)) RaiseGIFError(gif_messages::PictureTooLarge);
    if (OwnerImage()) OwnerImage()->ReservePixelBytes(count);
    try {
        pixels_.Allocate(size_t(count), zeroFill);
    } catch (...) {
        if (OwnerImage()) OwnerImage()->ReturnPixelBytes(count);
        throw;
    }
    pixelCount_ = int(count);
}

void TGIFSubImage::AllocatePixels() { AllocatePixelBuffer(true); }

void TGIFSubImage::UnsharePixels() { pixels_.Unshare(size_t(pixelCount_)); }

void TGIFSubImage::ReleasePixels() {
    if (pixels_ && OwnerImage()) OwnerImage()->ReturnPixelBytes(pixelCount_);
    pixels_.reset();
    pixelCount_ = 0;
}

void TGIFSubImage::RequirePixels() {
    if (!pixels_) AllocatePixels();
    if (pixelCount_ == 0) RaiseGIFError(gif_messages::ImageIsEmpty);
}

uint8_t* TGIFSubImage::PixelRow(int y) {
    if (y < 0 || y >= descriptor_.Height) RaiseGIFError(gif_messages::InvalidPixelCoordinates);
    RequirePixels();
    UnsharePixels();
    return pixels_.get() + int64_t(y) * descriptor_.Width;
}

uint8_t TGIFSubImage::PixelAt(int x, int y) {
    if (x < 0 || x >= descriptor_.Width || y < 0 || y >= descriptor_.Height)
        RaiseGIFError(gif_messages::InvalidPixelCoordinates);
    RequirePixels();
    return pixels_[size_t(y) * descriptor_.Width + size_t(x)];
}

// ---------------------------------------------------------------- palette, bitmap, mask

HPALETTE TGIFSubImage::FramePalette() {
    if (frameBitmap_ && frameBitmap_->GetPalette()) return frameBitmap_->GetPalette();
    if (framePalette_) return framePalette_;
    TGIFPicture* image = OwnerImage();
    if (image && image->UsesCubePalette()) return framePalette_ = CreateCubePalette();
    if (localColorMap_.ColorCount() > 0) return framePalette_ = localColorMap_.CreateGDIPalette();
    return image ? image->GetPalette() : nullptr;
}

void TGIFSubImage::SetFramePalette(HPALETTE palette) {
    // The frame takes ownership of the handle. Without this test, setting the current palette
    // again would delete the handle about to be kept.
    if (palette == framePalette_) return;
    if (framePalette_) DeleteObject(framePalette_);
    framePalette_ = palette;
    if (frameBitmap_ && frameBitmap_->GetPalette() != palette) {
        ReleaseFrameBitmap();
        if (TGIFPicture* image = OwnerImage()) {
            image->SetPaletteModified(true);
            image->Changed(this);
        }
    }
}

void TGIFSubImage::CreateFrameBitmap() { frameBitmap_ = std::make_unique<TBitmap>(); }

void TGIFSubImage::ReleaseFrameBitmap() { frameBitmap_.reset(); }

void TGIFSubImage::SetMaskHandle(HBITMAP mask) {
    // Ownership passes to the frame; setting the same handle again must not delete it.
    if (maskHandle_ && maskHandle_ != mask) DeleteObject(maskHandle_);
    maskHandle_ = mask;
}

void TGIFSubImage::ReleaseMask() {
    if (maskHandle_) DeleteObject(maskHandle_);
    maskHandle_ = nullptr;
    maskPending_ = true;
}

void TGIFSubImage::BuildPackedFields() {
    if (localColorMap_.ColorCount() > 0) {
        uint8_t packed = uint8_t(0x80 | ((localColorMap_.IndexBits() - 1) & 7));
        if (localColorMap_.Sorted()) packed |= 0x20;
        descriptor_.PackedFields = packed;
    } else {
        // The interlace flag and the reserved bits stay as they are.
        descriptor_.PackedFields &= 0x58;
    }
}

// ---------------------------------------------------------------- copy

void TGIFSubImage::Assign(const TPersistent* source) {
    if (source == this) return;
    if (!source) {
        ClearFrame();
        return;
    }
    if (auto frame = dynamic_cast<const TGIFSubImage*>(source)) {
        ClearFrame();
        if (frame->IsEmpty()) return;
        descriptor_ = frame->descriptor_;
        isTransparent_ = frame->isTransparent_;
        // A heap block of pixels is shared until either frame writes.
        if (OwnerImage()) OwnerImage()->ReservePixelBytes(frame->pixelCount_);
        pixels_.ShareFrom(frame->pixels_, size_t(frame->pixelCount_));
        pixelCount_ = frame->pixelCount_;
        localColorMap_.Assign(&frame->localColorMap_);
        if (frame->extensionList_.ItemCount() > 0) {
            // Every extension is copied through its own writer and reader.
            TMemoryStream stream;
            // Writing the items changes nothing of them.
            const_cast<TGIFExtensionList&>(frame->extensionList_).StoreItems(stream);
            stream.SetPosition(0);
            extensionList_.FetchItems(stream, this);
        }
        if (frame->BitmapCreated()) {
            CreateFrameBitmap();
            frameBitmap_->Assign(frame->frameBitmap_.get());
        }
        return;
    }
    if (auto picture = dynamic_cast<const TPicture*>(source)) {
        Assign(picture->Graphic());
        return;
    }
    if (auto graphic = dynamic_cast<const TGraphic*>(source)) {
        ImportGraphic(*graphic);
        return;
    }
    TGIFItem::Assign(source);
}
