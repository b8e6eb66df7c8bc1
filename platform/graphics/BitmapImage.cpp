/*
 * Owns the handles behind a bitmap and converts its pixels from one layout to another. The pixel
 * surface sits behind a GDI bitmap object, so SetPixels can swap the surface while the handle
 * stays the same, and Clone builds a second image that shares nothing with the first. SyncColors
 * carries the palette's colours into the surface's colour table, which has to happen again after
 * either of them is replaced.
 */
#include "BitmapImage.h"

#include <algorithm>

#include "gdi/PixelCodec.h"

TBitmapImage::~TBitmapImage() {
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (palette != nullptr) DeleteObject(palette);
    if (mask != nullptr) DeleteObject(mask);
}

std::shared_ptr<TBitmapImage> TBitmapImage::Clone() const {
    auto copy = std::make_shared<TBitmapImage>();
    copy->width = width;
    copy->height = height;
    copy->format = format;
    copy->device = device;
    // The new image has no bitmap object yet, so SetPixels registers the copied surface under a
    // handle of its own.
    if (const gdi::Surface* pixels = Pixels()) copy->SetPixels(gdi::CopySurface(*pixels));
    if (palette != nullptr) copy->palette = CopyPalette(palette);
    if (auto maskPixels = gdi::SurfaceOf(mask)) copy->mask = gdi::AddBitmap(gdi::CopySurface(*maskPixels));
    copy->maskBuilt = maskBuilt;
    return copy;
}

// A null surface drops both the handle and the object, so the two are set or empty together. With
// an object in place only its surface changes, and a device context that has the handle selected
// goes on using it.
void TBitmapImage::SetPixels(std::shared_ptr<gdi::Surface> surface) {
    if (!surface) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        bitmap = nullptr;
        object.reset();
        return;
    }
    if (object) {
        object->surface = std::move(surface);
        return;
    }
    bitmap = gdi::AddBitmap(std::move(surface));
    object = gdi::FindObjectOf<gdi::BitmapObject>(bitmap, OBJ_BITMAP);
}

void TBitmapImage::SyncColors() {
    gdi::Surface* pixels = Pixels();
    if (pixels == nullptr || !pixels->Indexed() || pixels->monochrome) return;
    std::vector<PALETTEENTRY> entries = gdi::PaletteEntriesOf(palette);
    // With a palette of 3 entries and a table of 256, 3 colours count as used and entries 3 to 255
    // turn black. Without palette entries the whole table counts as used, all of it black.
    pixels->usedColors = entries.empty() ? pixels->colors.size() : std::min(entries.size(), pixels->colors.size());
    for (size_t i = 0; i < pixels->colors.size(); ++i) {
        if (i < entries.size()) pixels->colors[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
        else pixels->colors[i] = RGBQUAD{0, 0, 0, 0};
    }
}

TPixelFormat DeviceStorageFormat() {
    HDC screen = GetDC(nullptr);
    int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    TPixelFormat format = gdi::FormatOfBits(bits);
    // A display depth with no layout of its own is stored as 32-bit pixels.
    return format == TPixelFormat::pfCustom ? TPixelFormat::pf32bit : format;
}

HPALETTE CreateDefaultPalette(TPixelFormat format) {
    switch (format) {
        case TPixelFormat::pf1bit:
            return gdi::AddPalette({PALETTEENTRY{0, 0, 0, 0}, PALETTEENTRY{255, 255, 255, 0}});
        case TPixelFormat::pf4bit:
            return gdi::AddPalette({gdi::StandardColors16().begin(), gdi::StandardColors16().end()});
        case TPixelFormat::pf8bit:
            return gdi::AddPalette({gdi::HalftoneColors().begin(), gdi::HalftoneColors().end()});
        default: return nullptr;
    }
}

std::shared_ptr<gdi::Surface> ConvertPixels(const gdi::Surface& from, TPixelFormat to, const std::vector<RGBQUAD>& colors) {
    auto result = gdi::NewSurface(from.width, from.height, to);
    if (result->Indexed()) {
        for (size_t i = 0; i < result->colors.size() && i < colors.size(); ++i) result->colors[i] = colors[i];
        if (!colors.empty()) result->usedColors = std::min(colors.size(), result->colors.size());
    }
    const int fromBits = from.bits, toBits = result->bits;
    // Indexes that fit stay as they are.
    if (from.Indexed() && result->Indexed() && toBits >= fromBits) {
        for (int y = 0; y < from.height; ++y) {
            const uint8_t* source = from.Row(y);
            uint8_t* target = result->Row(y);
            for (int x = 0; x < from.width; ++x) gdi::WritePixel(target, x, toBits, gdi::ReadPixel(source, x, fromBits));
        }
        return result;
    }
    // Built only after the new colour table is filled, since colours are matched against that
    // table.
    gdi::ColorEncoder encoder(*result);
    std::vector<uint32_t> table;
    if (from.Indexed()) {
        // Each source colour is encoded once here, so an indexed pixel later costs one lookup. The
        // table needs an entry for every index the source pixels hold.
        table.resize(from.colors.size());
        for (size_t i = 0; i < table.size(); ++i) table[i] = encoder.Encode(gdi::ValueToColor(from, uint32_t(i)));
    }
    for (int y = 0; y < from.height; ++y) {
        const uint8_t* source = from.Row(y);
        uint8_t* target = result->Row(y);
        for (int x = 0; x < from.width; ++x) {
            uint32_t value = gdi::ReadPixel(source, x, fromBits);
            uint32_t converted = from.Indexed() ? table[value] : encoder.Encode(gdi::ValueToColor(from, value));
            gdi::WritePixel(target, x, toBits, converted);
        }
    }
    return result;
}
