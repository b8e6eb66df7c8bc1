// A bitmap's BMP files, stored data and clipboard blocks.

#include <cstring>

#include "BitmapFile.h"
#include "FieldReader.h"
#include "graphics/BitmapImage.h"

namespace {

// The image of a decoded file or clipboard block: its pixels and, for the
// indexed formats, its colour table as the palette.
std::shared_ptr<TBitmapImage> ImageOf(DecodedBitmap& decoded) {
    auto image = std::make_shared<TBitmapImage>();
    image->width = decoded.pixels->width;
    image->height = decoded.pixels->height;
    image->format = decoded.pixels->format;
    image->device = false;
    if (decoded.pixels->Indexed()) image->palette = gdi::AddPalette(std::move(decoded.palette));
    image->SetPixels(decoded.pixels);
    return image;
}

}  // namespace

void TBitmap::LoadFromStream(TStream& stream) {
    if (stream.Size() > stream.Position()) {
        DecodedBitmap decoded = ReadBitmapFile(stream, true);
        ReplaceImage(ImageOf(decoded));
    } else {
        ReplaceImage(std::make_shared<TBitmapImage>());
    }
    Changed(this);
}

void TBitmap::SaveToStream(TStream& stream) {
    if (const gdi::Surface* pixels = image_->Pixels()) WriteBitmapFile(stream, *pixels, true);
}

void TBitmap::ReadData(TStream& stream) {
    const int64_t size = TStreamFieldReader(stream).U32();
    if (size > stream.Size() - stream.Position()) throw EReadError(platform_messages::ReadError);
    TMemoryStream data;
    data.SetSize(size);
    if (size > 0) stream.ReadBuffer(data.Memory(), size);
    data.SetPosition(0);
    LoadFromStream(data);
}

void TBitmap::WriteData(TStream& stream) {
    TMemoryStream data;
    SaveToStream(data);
    int64_t size = data.Size();
    uint8_t sizeBytes[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    stream.WriteBuffer(sizeBytes, 4);
    if (size > 0) stream.WriteBuffer(data.Memory(), size);
}

void TBitmap::LoadFromClipboardFormat(WORD format, HGLOBAL data, HPALETTE palette) {
    (void)palette;  // the block's own colour table describes its pixels
    if ((format != CF_BITMAP && format != CF_DIB) || data == nullptr)
        throw EInvalidGraphic(bitmap_messages::UnknownClipboardFormat);
    TMemoryStream block;
    size_t size = GlobalSize(data);
    if (const void* bytes = GlobalLock(data)) {
        if (size > 0) block.WriteBuffer(bytes, static_cast<int64_t>(size));
        GlobalUnlock(data);
    }
    block.SetPosition(0);
    DecodedBitmap decoded = ReadBitmapFile(block, false);
    ReplaceImage(ImageOf(decoded));
    Changed(this);
}

void TBitmap::SaveToClipboardFormat(WORD& format, HGLOBAL& data, HPALETTE& palette) {
    format = CF_BITMAP;
    data = nullptr;
    palette = nullptr;
    const gdi::Surface* pixels = image_->Pixels();
    if (pixels == nullptr) return;
    TMemoryStream block;
    WriteBitmapFile(block, *pixels, false);
    data = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(block.Size()));
    if (data == nullptr) throw EOutOfMemory(platform_messages::OutOfMemory);
    std::memcpy(GlobalLock(data), block.Memory(), static_cast<size_t>(block.Size()));
    GlobalUnlock(data);
    if (image_->palette != nullptr) palette = CopyPalette(image_->palette);
}
