#include "Jpeg.h"

#include <array>
#include <mutex>

#include "JpegDecoder.h"
#include "JpegFile.h"
#include "PictureMessages.h"
#include "ReaderErrors.h"

GRAPHIC_CLASS_IMPLEMENTATION(TJPEGImage, TGraphic)

namespace {

constexpr int Scales[] = {1, 2, 4, 8};

int ScaleIndex(int scale) {
    for (int i = 0; i < 4; ++i)
        if (Scales[i] == scale) return i;
    return 0;
}

int ScaledSide(int side, int scale) { return (side + scale - 1) / scale; }

}  // namespace

// One loaded file, shared by copies: its bytes, its size and the decodes made
// of it so far, one per scale. A decode, once made, never changes, so copies
// see the same pixels whichever of them asked first.
struct TJPEGImage::Data {
    TZeroedBytes file;
    JpegSize size;
    bool grayscale = false;
    mutable std::mutex mutex;
    // Drawing may give a bitmap its device context; the pixels stay as read.
    mutable std::array<std::unique_ptr<TBitmap>, 4> decoded;

    TBitmap& Decoded(int scale) const {
        std::lock_guard lock(mutex);
        std::unique_ptr<TBitmap>& slot = decoded[ScaleIndex(scale)];
        if (!slot) {
            auto bitmap = std::make_unique<TBitmap>();
            DecodeJpeg(file.data(), file.size(), *bitmap, scale);
            slot = std::move(bitmap);
        }
        return *slot;
    }
};

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

int TJPEGImage::ScaleFor(int pictureWidth, int pictureHeight, int width, int height) {
    width = std::abs(width);
    height = std::abs(height);
    // Twice the target: what the stretch after a scaled decode still drops
    // keeps the look of a reduction, and a window about as large as the
    // picture (the zoom of a camera picture on a screen) keeps the full decode.
    for (int scale : {8, 4, 2})
        if (ScaledSide(pictureWidth, scale) >= 2 * int64_t(width) &&
            ScaledSide(pictureHeight, scale) >= 2 * int64_t(height))
            return scale;
    return 1;
}

void TJPEGImage::Assign(const TPersistent* source) {
    if (source == nullptr) {
        data_.reset();
        Changed(this);
    } else if (auto* jpeg = dynamic_cast<const TJPEGImage*>(source)) {
        if (jpeg != this) data_ = jpeg->data_;
        Changed(this);
    } else {
        TGraphic::Assign(source);
    }
}

void TJPEGImage::AssignTo(TPersistent* dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
        bitmap->Assign(data_ ? &Bitmap() : nullptr);
        return;
    }
    TGraphic::AssignTo(dest);
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) {
    if (!data_) return;
    data_->Decoded(ScaleFor(GetWidth(), GetHeight(), rect.Width(), rect.Height())).Draw(canvas, rect);
}

std::unique_ptr<TGraphic> TJPEGImage::ReducedCopy(int width, int height) {
    if (!data_) return nullptr;
    return data_->Decoded(ScaleFor(GetWidth(), GetHeight(), width, height)).ReducedCopy(width, height);
}

bool TJPEGImage::GetEmpty() const { return !data_; }
int TJPEGImage::GetWidth() const { return data_ ? data_->size.Width : 0; }
int TJPEGImage::GetHeight() const { return data_ ? data_->size.Height : 0; }
HPALETTE TJPEGImage::GetPalette() const { return data_ ? data_->Decoded(8).Palette() : nullptr; }
const TBitmap& TJPEGImage::Bitmap() const { return ScaledBitmap(1); }
const TBitmap& TJPEGImage::ScaledBitmap(int scale) const { return data_ ? data_->Decoded(scale) : emptyBitmap_; }
bool TJPEGImage::Grayscale() const { return data_ && data_->grayscale; }

void TJPEGImage::SetWidth(int width) {
    if (width != GetWidth()) throw EInvalidGraphicOperation(picture_messages::JpegSize);
}
void TJPEGImage::SetHeight(int height) {
    if (height != GetHeight()) throw EInvalidGraphicOperation(picture_messages::JpegSize);
}

void TJPEGImage::LoadFromStream(TStream& stream) {
    auto data = std::make_shared<Data>();
    // The smallest decode reads every byte of the file, so its faults show
    // now, and it serves the preview and the thumbnails of a camera picture.
    auto smallest = std::make_unique<TBitmap>();
    WithReaderErrors(picture_messages::InvalidJpeg, [&] {
        data->file = ReadJpegFile(stream);
        data->size = DecodeJpeg(data->file.data(), data->file.size(), *smallest, 8);
    });
    data->grayscale = smallest->PixelFormat() == TPixelFormat::pf8bit;
    data->decoded[ScaleIndex(8)] = std::move(smallest);
    data_ = std::move(data);
    Changed(this);
}

void TJPEGImage::SaveToStream(TStream& stream) {
    if (data_) stream.WriteBuffer(data_->file.data(), static_cast<int64_t>(data_->file.size()));
}

void TJPEGImage::LoadFromClipboardFormat(WORD, HGLOBAL, HPALETTE) {
    throw EInvalidGraphic(picture_messages::JpegClipboard);
}

void TJPEGImage::SaveToClipboardFormat(WORD& format, HGLOBAL& data, HPALETTE& palette) {
    if (!data_) throw EInvalidGraphic(picture_messages::JpegClipboard);
    data_->Decoded(1).SaveToClipboardFormat(format, data, palette);
}

void InitializeJpegUnit() {
    TPicture::RegisterFileFormat("jpeg", picture_messages::JpegDescription, TJPEGImage::StaticClass());
    TPicture::RegisterFileFormat("jpg", picture_messages::JpegDescription, TJPEGImage::StaticClass());
}

void FinalizeJpegUnit() { TPicture::UnregisterGraphicClass(TJPEGImage::StaticClass()); }
