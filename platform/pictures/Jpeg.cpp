#include "Jpeg.h"

#include "JpegDecoder.h"
#include "JpegFile.h"
#include "PictureMessages.h"
#include "ReaderErrors.h"

GRAPHIC_CLASS_IMPLEMENTATION(TJPEGImage, TGraphic)

// One loaded file, shared by copies: its bytes and their decoded picture.
struct TJPEGImage::Data {
    std::vector<uint8_t> file;
    // Drawing may give the bitmap its device context; the pixels stay as read.
    mutable TBitmap bitmap;
    bool grayscale = false;
};

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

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
        bitmap->Assign(data_ ? &data_->bitmap : nullptr);
        return;
    }
    TGraphic::AssignTo(dest);
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) {
    if (data_) data_->bitmap.Draw(canvas, rect);
}

bool TJPEGImage::GetEmpty() const { return !data_; }
int TJPEGImage::GetWidth() const { return data_ ? data_->bitmap.Width() : 0; }
int TJPEGImage::GetHeight() const { return data_ ? data_->bitmap.Height() : 0; }
HPALETTE TJPEGImage::GetPalette() const { return data_ ? data_->bitmap.Palette() : nullptr; }
const TBitmap& TJPEGImage::Bitmap() const { return data_ ? data_->bitmap : emptyBitmap_; }
bool TJPEGImage::Grayscale() const { return data_ && data_->grayscale; }

void TJPEGImage::SetWidth(int width) {
    if (width != GetWidth()) throw EInvalidGraphicOperation(picture_messages::JpegSize);
}
void TJPEGImage::SetHeight(int height) {
    if (height != GetHeight()) throw EInvalidGraphicOperation(picture_messages::JpegSize);
}

void TJPEGImage::LoadFromStream(TStream& stream) {
    auto data = std::make_shared<Data>();
    WithReaderErrors(picture_messages::InvalidJpeg, [&] {
        data->file = ReadJpegFile(stream);
        DecodeJpeg(data->file.data(), data->file.size(), data->bitmap);
    });
    data->grayscale = data->bitmap.PixelFormat() == TPixelFormat::pf8bit;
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
    data_->bitmap.SaveToClipboardFormat(format, data, palette);
}

void InitializeJpegUnit() {
    TPicture::RegisterFileFormat("jpeg", picture_messages::JpegDescription, TJPEGImage::StaticClass());
    TPicture::RegisterFileFormat("jpg", picture_messages::JpegDescription, TJPEGImage::StaticClass());
}

void FinalizeJpegUnit() { TPicture::UnregisterGraphicClass(TJPEGImage::StaticClass()); }
