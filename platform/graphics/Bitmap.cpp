// The platform bitmap: size, pixel format, palette, rows and handles over a
// copy-on-write image.

#include <algorithm>
#include <cstring>
#include <utility>

#include "BitmapImage.h"
#include "gdi/PixelEngine.h"

GRAPHIC_CLASS_IMPLEMENTATION(TBitmap, TGraphic)

int BitsPerPixelOf(TPixelFormat format) {
    // These are storage bits, so 15-bit pixels count as 16. The 0 for pfDevice and pfCustom means
    // that the format alone does not fix a layout.
    switch (format) {
        case TPixelFormat::pf1bit: return 1;
        case TPixelFormat::pf4bit: return 4;
        case TPixelFormat::pf8bit: return 8;
        case TPixelFormat::pf15bit:
        case TPixelFormat::pf16bit: return 16;
        case TPixelFormat::pf24bit: return 24;
        case TPixelFormat::pf32bit: return 32;
        default: return 0;
    }
}

// Rounds a row up to a multiple of alignBits and returns bytes. Five 24-bit pixels aligned to 32
// bits: 120 + 31 = 151, masked to 128, gives 16 bytes. The mask -align works only for powers of
// two, and the 64-bit arithmetic keeps a large int width from overflowing.
int64_t AlignedRowSize(int64_t width, int bits, int alignBits) {
    int64_t align = alignBits;
    return ((width * bits + align - 1) & -align) / 8;
}

// The methods use image_ without a null check, so even an empty bitmap holds an image object.
TBitmap::TBitmap() : image_(std::make_shared<TBitmapImage>()) {}

TBitmap::~TBitmap() {
    canvas_.reset();  // the canvas's context lets go of the pixels first
}

// Has to run before anything alters the image in place. After b.Assign(a) both bitmaps hold one
// image with a use count of 2; a change to b clones it first, and a keeps the original. Pointers
// and references to the image or its pixels taken before this call may belong to the other owner
// afterwards, so fetch them again.
void TBitmap::Unshare() {
    if (image_.use_count() > 1) ReplaceImage(image_->Clone());
}

void TBitmap::ReplaceImage(std::shared_ptr<TBitmapImage> image) {
    // The canvas lets go of the old pixels before the assignment below can drop the last reference
    // to them.
    DetachCanvas();
    image_ = std::move(image);
}

void TBitmap::DetachCanvas() {
    if (canvas_) canvas_->ReleaseBitmap();
}

void TBitmap::Changed(TObject* sender) {
    // A built mask is derived from the pixels and the transparent colour, so a change makes it
    // stale and MaskHandle builds a new one on demand. While the image is shared the mask stays,
    // since another bitmap may be using it. A mask set through SetMaskHandle has maskBuilt false
    // and survives.
    if (image_->maskBuilt && image_.use_count() == 1) {
        DeleteObject(image_->mask);
        image_->mask = nullptr;
        image_->maskBuilt = false;
    }
    TGraphic::Changed(sender);
}

void TBitmap::Assign(const TPersistent* source) {
    if (source == this) return;
    // Assigning null empties the bitmap. Another bitmap shares its image without copying pixels,
    // and any other source is left to the base class.
    if (source == nullptr) {
        ReplaceImage(std::make_shared<TBitmapImage>());
        Changed(this);
        return;
    }
    if (auto bitmap = dynamic_cast<const TBitmap*>(source)) {
        // Both sides draw into their own copy from now on.
        const_cast<TBitmap*>(bitmap)->DetachCanvas();
        ReplaceImage(bitmap->image_);
        transparentColor_ = bitmap->transparentColor_;
        transparentMode_ = bitmap->transparentMode_;
        SetTransparent(bitmap->Transparent());
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
    const gdi::Surface* pixels = image_->Pixels();
    if (pixels == nullptr) return;
    auto dest = gdi::FindDC(canvas.Handle());
    if (!dest) return;
    const gdi::Mapping& mapping = dest->state.mapping;
    gdi::BlitRequest request;
    request.x = mapping.X(rect.Left);
    request.y = mapping.Y(rect.Top);
    // Both edges are mapped and then subtracted, rather than mapping the width, so rectangles that
    // share a logical edge also share the device edge.
    request.width = mapping.X(rect.Right) - request.x;
    request.height = mapping.Y(rect.Bottom) - request.y;
    request.source = pixels;
    request.sourceWidth = pixels->width;
    request.sourceHeight = pixels->height;
    request.foreRop = request.backRop = canvas.CopyMode();
    std::shared_ptr<gdi::Surface> mask;
    if (Transparent()) {
        mask = gdi::SurfaceOf(MaskHandle());
        pixels = image_->Pixels();  // building the mask may have unshared the image
        request.source = pixels;
        if (mask) {
            // Transparent pixels (mask 1) keep the destination.
            request.mask = mask.get();
            // Just foreRop changes, so pixels with mask 0 still go through the canvas's copy mode.
            request.foreRop = 0x00AA0029;
        }
    }
    gdi::Blit(*dest, request);
}

std::unique_ptr<TGraphic> TBitmap::ReducedCopy(int width, int height) {
    const gdi::Surface* pixels = image_->Pixels();
    // Null tells the caller that no reduced copy was made; a transparent bitmap is among these
    // cases.
    if (pixels == nullptr || Transparent() || width <= 0 || height <= 0) return nullptr;
    auto reduced = std::make_unique<TBitmap>();
    // The same layout and colour table make the stretch copy each kept pixel
    // as it is, so that it shows as it did.
    TBitmapImage& image = *reduced->image_;
    // Format and palette are set before SetSize, because ResizeImage would otherwise fill in its
    // defaults. The copied palette gives the new image a handle of its own.
    image.format = image_->format;
    image.device = image_->device;
    if (image_->palette != nullptr) image.palette = CopyPalette(image_->palette);
    reduced->SetSize(width, height);
    // The reference is still good after SetSize: no one else shares the new image, so Unshare did
    // not replace it. The colours are copied now because resizing has just set up a new surface
    // with its own table.
    gdi::Surface& target = *image.Pixels();
    target.colors = pixels->colors;
    target.usedColors = pixels->usedColors;
    target.monochrome = pixels->monochrome;
    reduced->transparentColor_ = transparentColor_;
    reduced->transparentMode_ = transparentMode_;
    Draw(reduced->Canvas(), Rect(0, 0, width, height));
    reduced->DetachCanvas();
    return reduced;
}

bool TBitmap::GetEmpty() const { return image_->width == 0 || image_->height == 0; }
int TBitmap::GetWidth() const { return image_->width; }
int TBitmap::GetHeight() const { return image_->height; }
HPALETTE TBitmap::GetPalette() const { return image_->palette; }

void TBitmap::SetWidth(int width) { SetSize(width, image_->height); }
void TBitmap::SetHeight(int height) { SetSize(image_->width, height); }

// Negative sizes become 0. Width and height may be set one after the other: from 0 x 0,
// SetWidth(100) stores 100 x 0 without pixels, and SetHeight(50) then allocates 100 x 50.
void TBitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == image_->width && height == image_->height) return;
    Unshare();
    ResizeImage(width, height);
    Changed(this);
}

void TBitmap::ResizeImage(int width, int height) {
    TBitmapImage& image = *image_;
    // NewSurface rejects pfDevice as a format of 0 bits, so it is replaced by the real storage
    // format first.
    if (image.format == TPixelFormat::pfDevice) image.format = DeviceStorageFormat();
    if (image.palette == nullptr) image.palette = CreateDefaultPalette(image.format);
    if (width == 0 || height == 0) {
        image.SetPixels(nullptr);
    } else {
        // Throws if the size is too large. The old pixels and size are still in place then, as
        // they are replaced further down.
        auto resized = gdi::NewSurface(width, height, image.format);
        resized->device = image.device;
        if (const gdi::Surface* old = image.Pixels()) {
            resized->monochrome = old->monochrome;
            resized->colors = old->colors;
            // The picture keeps its top-left part; everything else is zero,
            // padding included, so that growing again shows no old pixels.
            int rows = std::min(old->height, height);
            int64_t keptBits = int64_t(std::min(old->width, width)) * resized->bits;
            size_t bytes = static_cast<size_t>(keptBits / 8);
            // Below 8 bits the kept part can end inside a byte. With 13 one-bit pixels, one byte
            // is copied whole and 5 bits remain; 0xFF00 >> 5 is 0x7F8, whose low byte 0xF8 keeps
            // the top five bits.
            int tailBits = static_cast<int>(keptBits % 8);
            for (int y = 0; y < rows; ++y) {
                std::memcpy(resized->Row(y), old->Row(y), bytes);
                if (tailBits != 0) resized->Row(y)[bytes] = static_cast<uint8_t>(old->Row(y)[bytes] & (0xFF00 >> tailBits));
            }
        }
        image.SetPixels(resized);
        image.SyncColors();
    }
    image.width = width;
    image.height = height;
}

// The image's own format names the storage layout even for a device bitmap; the device flag is
// what makes this report pfDevice.
TPixelFormat TBitmap::PixelFormat() const { return image_->device ? TPixelFormat::pfDevice : image_->format; }

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == TPixelFormat::pfCustom || static_cast<int>(format) < 0 ||
        static_cast<int>(format) > static_cast<int>(TPixelFormat::pfCustom))
        throw EInvalidGraphic(bitmap_messages::InvalidPixelFormat);
    if (format == PixelFormat()) return;
    Unshare();
    TBitmapImage& image = *image_;
    bool device = format == TPixelFormat::pfDevice;
    TPixelFormat storage = device ? DeviceStorageFormat() : format;
    // The palette must exist before the conversion, which is given its colours as the table for
    // the new pixels.
    if (image.palette == nullptr) image.palette = CreateDefaultPalette(storage);
    // Pixels are converted only when the storage layout differs. If DeviceStorageFormat() is
    // pf32bit, going from pf32bit to pfDevice just sets the device flag.
    if (const gdi::Surface* pixels = image.Pixels(); pixels != nullptr && storage != image.format) {
        // Palette entries hold red first and RGBQUAD blue first, so the fields are reordered by
        // name.
        std::vector<RGBQUAD> colors;
        for (const PALETTEENTRY& entry : gdi::PaletteEntriesOf(image.palette))
            colors.push_back(RGBQUAD{entry.peBlue, entry.peGreen, entry.peRed, 0});
        auto converted = ConvertPixels(*pixels, storage, colors);
        converted->device = device;
        image.SetPixels(converted);
    } else if (gdi::Surface* same = image.Pixels()) {
        same->device = device;
    }
    image.format = storage;
    image.device = device;
    image.SyncColors();
    Changed(this);
}

namespace {

[[noreturn]] void RaiseScanLineRange() { throw EInvalidGraphicOperation(bitmap_messages::ScanLineRange); }

}  // namespace

void* TBitmap::ScanLine(int row) {
    // The height alone does not prove that there are pixels: a 0 x 5 bitmap has rows in range but
    // no surface.
    if (row < 0 || row >= image_->height || image_->Pixels() == nullptr) RaiseScanLineRange();
    // Comes before the row pointer is taken, as the caller may write through it and must not reach
    // an image that another bitmap shares. Row 0 is the top row. The pointer lasts until the
    // pixels are replaced, for example by a resize or a format change.
    Unshare();
    // Row access makes the pixels device-independent, in their own layout.
    image_->device = false;
    image_->Pixels()->device = false;
    return image_->Pixels()->Row(row);
}

const void* TBitmap::ScanLine(int row) const {
    if (row < 0 || row >= image_->height || image_->Pixels() == nullptr) RaiseScanLineRange();
    // Reading needs no private copy, so this pointer may lead into a shared image, and the device
    // flag is left alone.
    return image_->Pixels()->Row(row);
}

void TBitmap::SetPalette(HPALETTE palette) {
    if (palette == image_->palette) return;
    Unshare();
    // The bitmap takes over the new handle and deletes the one it replaces. Null is accepted; a
    // later resize or format change then creates a default palette.
    if (image_->palette != nullptr) DeleteObject(image_->palette);
    image_->palette = palette;
    image_->SyncColors();
    SetPaletteModified(true);
    Changed(this);
}

HPALETTE TBitmap::ReleasePalette() {
    Unshare();
    // The caller now owns the handle. The colour table is not synchronised here, so the picture
    // keeps its colours.
    return std::exchange(image_->palette, nullptr);
}

TCanvas& TBitmap::Canvas() {
    if (!canvas_) {
        canvas_ = std::make_unique<TCanvas>(this);
        // Drawing on the canvas arrives at Changed this way, which discards a mask built from the
        // earlier pixels.
        canvas_->OnChange = [this](TObject*) { Changed(this); };
    }
    return *canvas_;
}

HBITMAP TBitmap::Handle() const {
    // Whoever holds the handle may draw through it.
    const_cast<TBitmap*>(this)->Unshare();
    return image_->bitmap;
}

void TBitmap::SetHandle(HBITMAP handle) {
    // Going on with the same handle would leave two images holding it, the old one and the new
    // one.
    if (handle != nullptr && handle == image_->bitmap) return;
    auto image = std::make_shared<TBitmapImage>();
    if (auto pixels = gdi::SurfaceOf(handle); pixels && pixels->width > 0 && pixels->height > 0) {
        image->width = pixels->width;
        image->height = pixels->height;
        image->format = pixels->format;
        image->device = pixels->device;
        image->bitmap = handle;
        image->object = gdi::FindObjectOf<gdi::BitmapObject>(handle, OBJ_BITMAP);
        // The palette is rebuilt from the surface's colour table, one entry per colour. Monochrome
        // surfaces and those with direct colours get none.
        if (pixels->Indexed() && !pixels->monochrome) {
            std::vector<PALETTEENTRY> entries;
            for (const RGBQUAD& quad : pixels->colors)
                entries.push_back(PALETTEENTRY{quad.rgbRed, quad.rgbGreen, quad.rgbBlue, 0});
            image->palette = gdi::AddPalette(std::move(entries));
        }
    } else if (handle != nullptr) {
        DeleteObject(handle);  // owned from now on, even when it holds no picture
    }
    ReplaceImage(image);
    Changed(this);
}

HBITMAP TBitmap::ReleaseHandle() {
    Unshare();
    HBITMAP handle = image_->bitmap;
    if (handle == nullptr) return nullptr;
    DetachCanvas();
    // The caller leaves with the original handle while the bitmap keeps an equal picture in a
    // copy, so later drawing on either does not show in the other. The copy is made before the
    // handle and object are cleared, while the pixels can still be reached through the image.
    auto copy = gdi::CopySurface(*image_->Pixels());
    image_->bitmap = nullptr;
    image_->object.reset();
    image_->SetPixels(copy);
    return handle;
}

HBITMAP TBitmap::MaskHandle() const {
    TBitmap& self = const_cast<TBitmap&>(*this);
    // An existing mask is returned as it is, and an empty bitmap without one gives null.
    if (image_->mask != nullptr || GetEmpty()) return image_->mask;
    // The mask is stored in the image, so the image is made private first, and the pixel reference
    // below is taken from the result.
    self.Unshare();
    const gdi::Surface& pixels = *image_->Pixels();
    auto mask = gdi::NewSurface(pixels.width, pixels.height, TPixelFormat::pf1bit);
    mask->monochrome = true;
    mask->colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    // The high byte is cleared to match what ValueToColor returns. Comparing colours instead of
    // raw values lets two table entries of the same colour both match. The match is exact: in a
    // 16-bit image red goes from 123 to 132, so a transparent red of 130 masks nothing.
    COLORREF transparent = static_cast<COLORREF>(ColorToRGB(TransparentColor())) & 0xFFFFFF;
    for (int y = 0; y < pixels.height; ++y) {
        const uint8_t* row = pixels.Row(y);
        uint8_t* maskRow = mask->Row(y);
        for (int x = 0; x < pixels.width; ++x)
            if (gdi::ValueToColor(pixels, gdi::ReadPixel(row, x, pixels.bits)) == transparent)
                gdi::WritePixel(maskRow, x, 1, 1);
    }
    image_->mask = gdi::AddBitmap(mask);
    image_->maskBuilt = true;
    return image_->mask;
}

void TBitmap::SetMaskHandle(HBITMAP mask) {
    if (mask == image_->mask) return;
    Unshare();
    if (image_->mask != nullptr) DeleteObject(image_->mask);
    // The bitmap takes over the handle. With maskBuilt false, Changed and SetTransparentColor
    // leave it in place; passing null makes MaskHandle build one again.
    image_->mask = mask;
    image_->maskBuilt = false;
}

HBITMAP TBitmap::ReleaseMaskHandle() {
    // Builds the mask if there is none, so null means an empty bitmap. The caller owns the result,
    // and the next MaskHandle call makes a new one.
    HBITMAP mask = MaskHandle();
    image_->mask = nullptr;
    image_->maskBuilt = false;
    return mask;
}

TBitmapHandleType TBitmap::HandleType() const { return image_->device ? TBitmapHandleType::bmDDB : TBitmapHandleType::bmDIB; }

void TBitmap::SetHandleType(TBitmapHandleType type) {
    if (type == HandleType()) return;
    if (type == TBitmapHandleType::bmDDB) {
        SetPixelFormat(TPixelFormat::pfDevice);
        return;
    }
    Unshare();
    // Turning a device bitmap into a device-independent one keeps the pixels and clears flags. An
    // image still marked pfDevice gets a concrete format here, so that PixelFormat stops reporting
    // pfDevice.
    if (image_->format == TPixelFormat::pfDevice) image_->format = DeviceStorageFormat();
    image_->device = false;
    if (gdi::Surface* pixels = image_->Pixels()) pixels->device = false;
    Changed(this);
}

bool TBitmap::Monochrome() const {
    const gdi::Surface* pixels = image_->Pixels();
    if (pixels == nullptr || pixels->bits != 1) return false;
    if (pixels->monochrome) return true;
    auto isColor = [](const RGBQUAD& q, BYTE v) { return q.rgbRed == v && q.rgbGreen == v && q.rgbBlue == v; };
    // Without the flag, a 1-bit surface counts as monochrome just when value 0 is black and value
    // 1 is white; the reverse order does not.
    return isColor(pixels->colors[0], 0) && isColor(pixels->colors[1], 255);
}

void TBitmap::SetMonochrome(bool monochrome) {
    if (monochrome == Monochrome()) return;
    if (!monochrome) {
        SetPixelFormat(TPixelFormat::pfDevice);
        return;
    }
    Unshare();
    SetPalette(CreateDefaultPalette(TPixelFormat::pf1bit));
    SetPixelFormat(TPixelFormat::pf1bit);
    if (gdi::Surface* pixels = image_->Pixels()) pixels->monochrome = true;
}

TColor TBitmap::TransparentColor() const {
    // A fixed colour wins. Otherwise the colour is worked out anew on each call: clDefault without
    // pixels, white for a monochrome bitmap, else a pixel's colour, so it can change as the
    // picture does.
    if (transparentMode_ == TTransparentMode::tmFixed && transparentColor_ != clDefault) return transparentColor_;
    const gdi::Surface* pixels = image_->Pixels();
    if (pixels == nullptr) return clDefault;
    if (Monochrome()) return clWhite;
    // The bottom-left pixel's colour.
    const uint8_t* row = pixels->Row(pixels->height - 1);
    return static_cast<TColor>(gdi::ValueToColor(*pixels, gdi::ReadPixel(row, 0, pixels->bits)));
}

void TBitmap::SetTransparentColor(TColor color) {
    // Returns early only if the mode agrees with the colour as well, since clDefault stands for
    // automatic and any other colour for fixed.
    if (color == transparentColor_ && (color == clDefault) == (transparentMode_ == TTransparentMode::tmAuto)) return;
    transparentColor_ = color;
    transparentMode_ = color == clDefault ? TTransparentMode::tmAuto : TTransparentMode::tmFixed;
    if (image_->maskBuilt) {
        Unshare();
        DeleteObject(image_->mask);
        image_->mask = nullptr;
        image_->maskBuilt = false;
    }
    Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
    if (mode == transparentMode_) return;
    // Switching to fixed freezes the colour in effect at this moment. Without pixels that is
    // clDefault, and the mode stays automatic.
    if (mode == TTransparentMode::tmAuto) SetTransparentColor(clDefault);
    else SetTransparentColor(TransparentColor());
}

void TBitmap::Dormant() {}
void TBitmap::FreeImage() {}

void TBitmap::Mask(TColor transparentColor) {
    // An empty bitmap may yield a null mask handle, whose surface is dereferenced below.
    if (GetEmpty()) return;
    TColor keep = transparentColor_;
    TTransparentMode keepMode = transparentMode_;
    // MaskHandle takes its colour from these members, so they are lent the argument and restored
    // once the mask is out.
    transparentColor_ = transparentColor;
    transparentMode_ = TTransparentMode::tmFixed;
    // Released rather than just read, so that the old image no longer holds the handle when the
    // new image takes it over as its bitmap.
    HBITMAP mask = ReleaseMaskHandle();
    transparentColor_ = keep;
    transparentMode_ = keepMode;
    auto image = std::make_shared<TBitmapImage>();
    auto pixels = gdi::SurfaceOf(mask);
    image->width = pixels->width;
    image->height = pixels->height;
    image->format = TPixelFormat::pf1bit;
    image->device = false;
    image->bitmap = mask;
    image->object = gdi::FindObjectOf<gdi::BitmapObject>(mask, OBJ_BITMAP);
    ReplaceImage(image);
    Changed(this);
}
