// The GIF picture class: life, size, palette, frames and warnings.

#include "GIFPainter.h"

// Holds the state that the rest of the picture's code works on: the frame list, the header, the
// draw settings, the palette handle and the buffer bitmap. Frames and header are the content,
// while the buffer is composed from them, so a change of size or of frames drops it and then
// reports the change. Painters use the same frames and buffer, so a reset stops them before it
// clears anything.
GRAPHIC_CLASS_IMPLEMENTATION(TGIFPicture, TGraphic)

TGIFPicture::TGIFPicture()
    : frames_(std::make_unique<TGIFFrameList>(this)),
      header_(std::make_unique<TGIFHeader>(this)),
      drawFlags_(GIFDefaultSettings.DrawFlags),
      reductionKind_(GIFDefaultSettings.ReductionKind),
      reductionColorBits_(GIFDefaultSettings.ReductionColorBits),
      ditherKind_(GIFDefaultSettings.DitherKind),
      compressionKind_(GIFDefaultSettings.CompressionKind),
      painterPriority_(GIFDefaultSettings.PainterPriority),
      animationPercent_(GIFDefaultSettings.AnimationPercent) {
    // Has to wait until the frame list and the header exist, since it clears both.
    ResetImage();
}

TGIFPicture::~TGIFPicture() {
    StopAllPainters();
    {
        // A painter still listed lets go of this picture: it no longer
        // touches it when it ends.
        TPainterListLock lock(*this);
        TList<TGIFPainter*>& list = lock.List();
        // Counts down because Abandon takes the painter out of this very list.
        for (int i = list.Count() - 1; i >= 0; --i) list[i]->Abandon();
    }
    ResetImage();
    // The reset above still uses the frame list and the header, so they go only after it.
    frames_.reset();
    header_.reset();
}

// Leaves an empty picture of 0 by 0 without colours, while draw settings and handlers keep their
// values.
void TGIFPicture::ResetImage() {
    StopAllPainters();
    ReleaseBuffer();
    frames_->ClearItems();
    header_->GlobalColorMap().ClearColors();
    header_->ScreenDescriptor().ScreenWidth = 0;
    header_->ScreenDescriptor().ScreenHeight = 0;
    header_->BuildPackedFields();
    // The buffer is already gone here, so this only deletes the cached palette and reports no
    // change.
    SetPalette(nullptr);
}

void TGIFPicture::ReleaseBuffer() {
    // A paint still queued by the draw painter finds its stop request and
    // leaves the buffer alone.
    {
        TPainterListLock lock(*this);
        if (drawPainter_) drawPainter_->RequestStop();
    }
    bufferBitmap_.reset();
}

// ---------------------------------------------------------------- size

// A logical screen stays within 16 bits; the bitmap ceiling applies where a
// bitmap of its size is made.
static void CheckScreenSize(int width, int height) {
    // The sides are stored as uint16_t: 65535 still fits, but 65536 would wrap to 0. A side of 0
    // is allowed.
    if (width < 0 || width > 0xFFFF || height < 0 || height > 0xFFFF)
        RaiseGIFError(gif_messages::InvalidImageDimensions);
}

void TGIFPicture::SetWidth(int width) {
    // Checked before anything is stored, so a refused width leaves the picture as it was. A frame
    // at Left 10 with a width of 50 needs a screen at least 60 wide.
    for (int i = 0; i < frames_->ItemCount(); ++i) {
        const TGIFSubImage* frame = Frame(i);
        if (width < frame->Left() + frame->Width()) RaiseGIFError(gif_messages::WidthTooSmall);
    }
    CheckScreenSize(width, GetHeight());
    // An unchanged width keeps the buffer and sends no notification.
    if (width == GetWidth()) return;
    header_->ScreenDescriptor().ScreenWidth = uint16_t(width);
    ReleaseBuffer();
    Changed(this);
}

void TGIFPicture::SetHeight(int height) {
    for (int i = 0; i < frames_->ItemCount(); ++i) {
        const TGIFSubImage* frame = Frame(i);
        if (height < frame->Top() + frame->Height()) RaiseGIFError(gif_messages::HeightTooSmall);
    }
    CheckScreenSize(GetWidth(), height);
    if (height == GetHeight()) return;
    header_->ScreenDescriptor().ScreenHeight = uint16_t(height);
    ReleaseBuffer();
    Changed(this);
}

void TGIFPicture::ReservePixelBytes(int64_t bytes) {
    // Compares with the room that is left instead of adding first, so a huge request cannot
    // overflow the sum. A refused request is not counted.
    if (bytes > MaxBitmapBytes - pixelBytes_) RaiseGIFError(gif_messages::PictureTooLarge);
    pixelBytes_ += bytes;
}

// ---------------------------------------------------------------- palette

HPALETTE TGIFPicture::GetPalette() const {
    // A call that comes back here while the palette is still being worked out raises instead of
    // recursing without end.
    if (inGetPalette_) RaiseGIFError(gif_messages::NoColorTable);
    inGetPalette_ = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{inGetPalette_};

    // The buffer's own palette wins, then the cached one; only after that is a palette created,
    // and kept in imagePalette_ for later calls.
    if (bufferBitmap_ && bufferBitmap_->GetPalette()) return bufferBitmap_->GetPalette();
    if (imagePalette_) return imagePalette_;
    if (UsesCubePalette()) return imagePalette_ = CreateCubePalette();
    if (header_->GlobalColorMap().ColorCount() > 0) return imagePalette_ = header_->GlobalColorMap().CreateGDIPalette();
    if (frames_->ItemCount() == 0) return nullptr;
    // Not stored in imagePalette_, so SetPalette will not delete a handle that came from the
    // frame.
    return Frame(0)->FramePalette();
}

// Takes over the handle: it is deleted when another palette replaces it or the picture is reset,
// so callers must not delete it or pass one that is still owned elsewhere.
void TGIFPicture::SetPalette(HPALETTE palette) {
    if (palette == imagePalette_) return;
    if (imagePalette_) DeleteObject(imagePalette_);
    imagePalette_ = palette;
    if (bufferBitmap_ && bufferBitmap_->GetPalette() != palette) {
        ReleaseBuffer();
        SetPaletteModified(true);
        Changed(this);
    }
}

bool TGIFPicture::UsesCubePalette() const {
    // dfCubePaletteOnLowColor only narrows dfCubePalette to low-colour displays; set alone it has
    // no effect.
    return (drawFlags_ & dfCubePalette) && (!(drawFlags_ & dfCubePaletteOnLowColor) || LowColorDisplay());
}

// ---------------------------------------------------------------- what the frames need

int TGIFPicture::ImageVersion() const {
    int version = 0;
    // Stops at the first frame that needs version 2, as a higher result is not looked for.
    for (int i = 0; i < frames_->ItemCount() && version < 2; ++i)
        version = std::max(version, Frame(i)->RequiredVersion());
    return version;
}

int TGIFPicture::ImageColorResolution() const {
    int resolution = header_->ColorResolution();
    for (int i = 0; i < frames_->ItemCount(); ++i) resolution = std::max(resolution, Frame(i)->ColorResolution());
    return resolution;
}

int TGIFPicture::ImageBitsPerPixel() const {
    int bits = header_->IndexBits();
    for (int i = 0; i < frames_->ItemCount(); ++i) bits = std::max(bits, Frame(i)->IndexBits());
    return bits;
}

int TGIFPicture::AddFrame(TPersistent* source) {
    TGIFSubImage* frame = dynamic_cast<TGIFSubImage*>(source);
    // A frame takes itself out of its own picture's list when it goes, so
    // only frames made for this picture can be owned by it.
    if (frame && frame->OwnerImage() != this) RaiseGIFError(gif_messages::UnsupportedObject);
    // A null source fails both casts and is refused here too.
    if (!frame) {
        if (!dynamic_cast<TGraphic*>(source)) RaiseGIFError(gif_messages::UnsupportedObject);
        auto converted = std::make_unique<TGIFSubImage>(this);
        converted->Assign(source);
        frame = converted.release();
    }
    // From here the list holds the frame; a frame passed in directly must not be freed by the
    // caller.
    const int index = frames_->AddItem(frame);
    ReleaseBuffer();
    Changed(this);
    return index;
}

void TGIFPicture::ReportWarning(TObject* sender, int severity, const std::string& message) {
    if (OnGIFWarning) OnGIFWarning(sender, severity, message);
}
