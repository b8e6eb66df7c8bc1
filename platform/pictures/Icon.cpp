#include "Icon.h"

#include <algorithm>

#include "IconHandle.h"
#include "PictureMessages.h"
#include "ReaderErrors.h"
#include "StreamBytes.h"

GRAPHIC_CLASS_IMPLEMENTATION(TIcon, TGraphic)

// The loaded icon, shared by copies: its handle and the file it came from,
// which saving writes back unchanged.
struct TIcon::Image {
    std::unique_ptr<HICON__> handle;
    TZeroedBytes file;
};

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
    if (icon == nullptr || info == nullptr) return 0;
    TBitmap mask, color;
    mask.Assign(&icon->mask);
    color.Assign(&icon->color);
    info->fIcon = 1;
    info->xHotspot = static_cast<DWORD>(icon->Width() / 2);
    info->yHotspot = static_cast<DWORD>(icon->Height() / 2);
    info->hbmMask = mask.ReleaseHandle();
    info->hbmColor = color.ReleaseHandle();
    return 1;
}

BOOL DestroyIcon(HICON icon) {
    if (icon == nullptr) return 0;
    delete icon;
    return 1;
}

// It paints only its own pixels: the canvas shows through the rest.
TIcon::TIcon() {
    SetTransparent(true);
    SetModified(false);
}
TIcon::~TIcon() = default;

void TIcon::Assign(const TPersistent* source) {
    if (source == nullptr) {
        image_.reset();
        Changed(this);
    } else if (auto* icon = dynamic_cast<const TIcon*>(source)) {
        if (icon != this) image_ = icon->image_;
        Changed(this);
    } else {
        TGraphic::Assign(source);
    }
}

namespace {

// The source pixel whose centre is nearest to the centre of target pixel
// `offset` when `sourceSize` pixels stretch over `targetSize`.
int NearestSource(int64_t offset, int64_t sourceSize, int64_t targetSize) {
    return static_cast<int>((2 * offset + 1) * sourceSize / (2 * targetSize));
}

uint32_t Blend(uint32_t source, uint32_t dest) {
    uint32_t alpha = source >> 24;
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t s = (source >> shift) & 0xFF, d = (dest >> shift) & 0xFF;
        result |= ((s * alpha + d * (255 - alpha) + 127) / 255) << shift;
    }
    return result;
}

}  // namespace

// The icon is stretched by nearest neighbour and composed in software over a
// copy of the canvas's pixels: alpha images blend, the others take the
// canvas through their AND mask and then their colour by exclusive or.
void TIcon::Draw(TCanvas& canvas, const TRect& rect) {
    if (GetEmpty() || rect.Width() <= 0 || rect.Height() <= 0) return;
    TRect area;
    if (!IntersectRect(area, rect, canvas.ClipRect())) return;
    const HICON__& icon = *image_->handle;
    TBitmap back;
    back.SetPixelFormat(TPixelFormat::pf32bit);
    back.SetSize(area.Width(), area.Height());
    HDC dc = canvas.Handle();
    BitBlt(back.Canvas().Handle(), 0, 0, area.Width(), area.Height(), dc, area.Left, area.Top, SRCCOPY);

    const int64_t iconWidth = icon.Width(), iconHeight = icon.Height();
    std::vector<int> columns(area.Width());
    for (int x = 0; x < area.Width(); ++x)
        columns[x] = NearestSource(area.Left + x - rect.Left, iconWidth, rect.Width());
    for (int y = 0; y < area.Height(); ++y) {
        int iconRow = NearestSource(area.Top + y - rect.Top, iconHeight, rect.Height());
        auto* colors = static_cast<const uint32_t*>(icon.color.ScanLine(iconRow));
        auto* mask = static_cast<const uint8_t*>(icon.mask.ScanLine(iconRow));
        auto* out = static_cast<uint32_t*>(back.ScanLine(y));
        for (int x = 0; x < area.Width(); ++x) {
            int column = columns[x];
            uint32_t color = colors[column];
            uint32_t dest = out[x] & 0x00FFFFFFu;
            if (icon.hasAlpha) {
                dest = Blend(color, dest);
            } else {
                if ((mask[column >> 3] & (0x80 >> (column & 7))) == 0) dest = 0;
                dest ^= color & 0x00FFFFFFu;
            }
            out[x] = (out[x] & 0xFF000000u) | dest;
        }
    }
    BitBlt(dc, area.Left, area.Top, area.Width(), area.Height(), back.Canvas().Handle(), 0, 0, SRCCOPY);
}

bool TIcon::GetEmpty() const { return !image_; }
int TIcon::GetWidth() const { return image_ ? image_->handle->Width() : 0; }
int TIcon::GetHeight() const { return image_ ? image_->handle->Height() : 0; }

void TIcon::SetWidth(int width) {
    if (width != GetWidth()) throw EInvalidGraphicOperation(picture_messages::IconSize);
}
void TIcon::SetHeight(int height) {
    if (height != GetHeight()) throw EInvalidGraphicOperation(picture_messages::IconSize);
}

void TIcon::LoadFromStream(TStream& stream) {
    auto image = std::make_shared<Image>();
    WithReaderErrors(picture_messages::InvalidIcon, [&] {
        TStreamBytes bytes(stream);
        image->file = bytes.Take(IconFileExtent(bytes));
        image->handle = ReadIconFile(image->file.data(), image->file.size());
    });
    image_ = std::move(image);
    Changed(this);
}

void TIcon::SaveToStream(TStream& stream) {
    if (!image_) return;
    if (image_->file.empty()) {
        const std::vector<uint8_t> written = WriteIconFile(*image_->handle);
        image_->file.assign(written.begin(), written.end());
    }
    stream.WriteBuffer(image_->file.data(), static_cast<int64_t>(image_->file.size()));
}

void TIcon::LoadFromClipboardFormat(WORD, HGLOBAL, HPALETTE) {
    throw EInvalidGraphic(picture_messages::IconClipboard);
}
void TIcon::SaveToClipboardFormat(WORD&, HGLOBAL&, HPALETTE&) {
    throw EInvalidGraphic(picture_messages::IconClipboard);
}

HICON TIcon::Handle() const { return image_ ? image_->handle.get() : nullptr; }

void TIcon::SetHandle(HICON icon) {
    if (icon == nullptr) {
        image_.reset();
    } else if (icon != Handle()) {
        auto image = std::make_shared<Image>();
        image->handle.reset(icon);
        image_ = std::move(image);
    }
    Changed(this);
}

// Like the bitmap's, the icon keeps its image and the caller owns the handle.
HICON TIcon::ReleaseHandle() { return image_ ? image_->handle->Copy().release() : nullptr; }
