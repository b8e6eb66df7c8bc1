// Frames made from other pictures: bitmaps of every pixel format, icons with
// their masks, metafiles with what they leave unpainted, and any picture that
// a bitmap can take. Indexed bitmaps keep their indexes and colours; deeper
// ones are reduced first with the owner picture's reduction settings.

#include <algorithm>
#include <utility>
#include <vector>

#include "GIFColorReduction.h"

namespace {

void ReportConverting(TGIFSubImage& frame, TProgressStage stage, int percent, bool redrawNow = false) {
    if (TGIFPicture* image = frame.OwnerImage())
        image->Progress(&frame, stage, uint8_t(percent), redrawNow, TRect{}, gif_messages::ProgressConverting);
}

// Reports every 32 rows; gives the frame's row.
uint8_t* ImportRow(TGIFSubImage& frame, int y) {
    if (y % 32 == 0) ReportConverting(frame, TProgressStage::psRunning, MulDiv(y, 100, frame.Height()));
    return frame.PixelRow(y);
}

std::vector<RGBQUAD> PaletteQuads(HPALETTE palette) {
    PALETTEENTRY entries[256];
    const UINT count = palette ? std::min<UINT>(256, GetPaletteEntries(palette, 0, 256, entries)) : 0;
    std::vector<RGBQUAD> quads;
    for (UINT i = 0; i < count; ++i) quads.push_back({entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0});
    return quads;
}

// What a bitmap of this depth without colours of its own is given.
std::vector<RGBQUAD> DefaultColors(int bits) {
    if (bits == 1) return {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    if (bits == 4) return PaletteQuads(SystemPalette16());
    HPALETTE halftone = CreateHalftonePalette(nullptr);
    std::vector<RGBQUAD> quads = PaletteQuads(halftone);
    if (halftone) DeleteObject(halftone);
    return quads;
}

// The colours of an indexed bitmap: its colour table when it is held as a
// device-independent bitmap (as many entries as its palette has), else its
// palette.
std::vector<RGBQUAD> BitmapColors(TBitmap& bitmap, int bits) {
    std::vector<RGBQUAD> quads = PaletteQuads(bitmap.GetPalette());
    if (bits == 8 && bitmap.HandleType() == TBitmapHandleType::bmDIB) {
        RGBQUAD table[256];
        UINT count = GetDIBColorTable(bitmap.Canvas().Handle(), 0, 256, table);
        if (!quads.empty()) count = std::min<UINT>(count, UINT(quads.size()));
        if (count > 0) quads.assign(table, table + count);
    }
    return quads.empty() ? DefaultColors(bits) : quads;
}

// Gives the frame the colours of an indexed import. A colour table shorter
// than the indexes the pixels use is padded with black, as the bitmap shows
// such pixels, so that no pixel points outside the map.
void LoadImportedColors(TGIFSubImage& frame, std::vector<RGBQUAD> quads) {
    const uint8_t* pixels = std::as_const(frame).Pixels();
    const uint8_t highest = pixels ? *std::max_element(pixels, pixels + frame.PixelCount()) : 0;
    if (quads.size() <= highest) quads.resize(size_t(highest) + 1, RGBQUAD{0, 0, 0, 0});
    frame.LocalColorMap().LoadFromQuads(quads.data(), int(quads.size()));
}

void Import8BitRows(TGIFSubImage& frame, TDIBReader& reader) {
    for (int y = 0; y < frame.Height(); ++y)
        std::copy_n(static_cast<const uint8_t*>(reader.RowPointer(y)), frame.Width(), ImportRow(frame, y));
    LoadImportedColors(frame, BitmapColors(reader.TargetBitmap(), 8));
}

void Import4BitRows(TGIFSubImage& frame, TDIBReader& reader) {
    for (int y = 0; y < frame.Height(); ++y) {
        const auto* source = static_cast<const uint8_t*>(reader.RowPointer(y));
        uint8_t* target = ImportRow(frame, y);
        for (int x = 0; x < frame.Width(); ++x) target[x] = x % 2 == 0 ? source[x / 2] >> 4 : source[x / 2] & 0x0F;
    }
    LoadImportedColors(frame, BitmapColors(reader.TargetBitmap(), 4));
}

void Import1BitRows(TGIFSubImage& frame, TDIBReader& reader) {
    for (int y = 0; y < frame.Height(); ++y) {
        const auto* source = static_cast<const uint8_t*>(reader.RowPointer(y));
        uint8_t* target = ImportRow(frame, y);
        for (int x = 0; x < frame.Width(); ++x) target[x] = (source[x / 8] >> (7 - x % 8)) & 1;
    }
    LoadImportedColors(frame, BitmapColors(reader.TargetBitmap(), 1));
}

// The colour map is built from the pixels. Neighbouring pixels mostly repeat
// a few colours, so the last eight colours seen are tried before the map is
// searched. More than 256 colours raise "Color table overflow".
void Import24BitRows(TGIFSubImage& frame, TDIBReader& reader) {
    struct RecentColor {
        TColor color = 0;
        int index = -1;  // -1: empty
    };
    std::array<RecentColor, 8> ring{};
    int last = 0;
    TGIFColorMap& map = frame.LocalColorMap();
    for (int y = 0; y < frame.Height(); ++y) {
        const auto* pixel = static_cast<const uint8_t*>(reader.RowPointer(y));
        uint8_t* target = ImportRow(frame, y);
        for (int x = 0; x < frame.Width(); ++x, pixel += 3) {
            const TColor color = TColor(RGB(pixel[2], pixel[1], pixel[0]));
            int index = -1;
            for (int k = 0; k < 8; ++k) {
                const int entry = (last - k + 8) % 8;
                if (ring[size_t(entry)].index < 0) break;
                if (ring[size_t(entry)].color == color) {
                    index = ring[size_t(entry)].index;
                    last = entry;
                    break;
                }
            }
            if (index < 0) {
                index = map.AddColorOnce(color);
                last = (last + 1) % 8;
                ring[size_t(last)] = {color, index};
            }
            target[x] = uint8_t(index);
        }
    }
}

// ---------------------------------------------------------------- transparency

// Marks transparent every pixel whose mask pixel is not 0, with one more
// colour (black) as the transparent one. The mask is walked only where it
// overlaps the frame: an icon's mask may be of another size.
void ApplyTransparencyMask(TGIFSubImage& frame, TBitmap& mask) {
    TGIFColorMap& map = frame.LocalColorMap();
    // Dropping the unused colours makes room for the transparent one.
    map.SortByUse();
    if (map.ColorCount() < 1 || map.ColorCount() >= 256) return;
    const int index = map.AddColor(clBlack);
    TDIBReader reader(mask, TPixelFormat::pf8bit);
    const int rows = std::min(mask.Height(), frame.Height()), columns = std::min(mask.Width(), frame.Width());
    bool marked = false;
    for (int y = 0; y < rows; ++y) {
        const auto* bits = static_cast<const uint8_t*>(reader.RowPointer(y));
        uint8_t* pixels = frame.PixelRow(y);
        for (int x = 0; x < columns; ++x)
            if (bits[x] != 0) {
                pixels[x] = uint8_t(index);
                marked = true;
            }
    }
    if (!marked) {
        map.DeleteColor(index);
        return;
    }
    auto control = std::make_unique<TGIFGraphicControlExtension>(&frame);
    control->SetTransparencyFlag(true);
    control->SetTransparentIndex(index);
    frame.ExtensionList().AddItem(control.release());
}

// The mask handle stays with its owner: the bitmap works on a copy of it.
void ApplyMaskHandle(TGIFSubImage& frame, HBITMAP handle) {
    BITMAP info{};
    if (!handle || !GetObject(handle, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return;
    TBitmap mask;
    mask.SetHandle(handle);
    mask.ReleaseHandle();
    ApplyTransparencyMask(frame, mask);
}

void ApplyIconMask(TGIFSubImage& frame, const TIcon& icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon.Handle(), &info)) return;
    struct Release {
        ICONINFO& info;
        ~Release() {
            if (info.hbmMask) DeleteObject(info.hbmMask);
            if (info.hbmColor) DeleteObject(info.hbmColor);
        }
    } release{info};
    ApplyMaskHandle(frame, info.hbmMask);
}

void DrawToTrueColorBitmap(TBitmap& bitmap, const TGraphic& graphic) {
    bitmap.SetHeight(graphic.Height());
    bitmap.SetWidth(graphic.Width());
    SetBitmapPixelFormat(bitmap, TPixelFormat::pf24bit);
    bitmap.Canvas().Draw(0, 0, const_cast<TGraphic*>(&graphic));
}

void DrawOverBackground(TBitmap& bitmap, const TMetafile& metafile, TColor color) {
    bitmap.SetWidth(metafile.Width());
    bitmap.SetHeight(metafile.Height());
    SetBitmapPixelFormat(bitmap, TPixelFormat::pf24bit);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Brush().SetColor(color);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.FillRect(canvas.ClipRect());
    canvas.Draw(0, 0, const_cast<TMetafile*>(&metafile));
}

// Drawn over white and over black, the metafile's exclusive or is 0 wherever
// it painted and not 0 where the background shows through.
void ApplyMetafileMask(TGIFSubImage& frame, const TMetafile& metafile) {
    TBitmap white, black;
    DrawOverBackground(white, metafile, clWhite);
    DrawOverBackground(black, metafile, clBlack);
    white.Canvas().SetCopyMode(SRCINVERT);
    white.Canvas().Draw(0, 0, &black);
    ApplyTransparencyMask(frame, white);
}

// ---------------------------------------------------------------- bitmaps

bool IsIndexedFormat(TPixelFormat format) {
    return format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit || format == TPixelFormat::pf8bit;
}

void ImportBitmap(TGIFSubImage& frame, const TBitmap& source) {
    frame.ClearFrame();
    if (source.Empty()) return;
    if (source.Width() > 0xFFFF || source.Height() > 0xFFFF) RaiseGIFError(gif_messages::InvalidImageDimensions);
    frame.SetBoundValue(3, uint16_t(source.Width()));
    frame.SetBoundValue(4, uint16_t(source.Height()));

    // The bitmap the rows come from: a copy of an indexed source, else its
    // reduction. The frame keeps it as its rendered bitmap.
    std::unique_ptr<TBitmap> work;
    TPixelFormat format = GetBitmapPixelFormat(source);
    if (IsIndexedFormat(format)) {
        work = std::make_unique<TBitmap>();
        work->Assign(&source);
    } else {
        const TGIFPicture* image = frame.OwnerImage();
        const TGIFPictureSettings defaults;
        work = ReduceToPalette(source, image ? image->ReductionKind() : defaults.ReductionKind,
                               image ? image->DitherKind() : defaults.DitherKind,
                               image ? image->ReductionColorBits() : defaults.ReductionColorBits, nullptr);
        format = GetBitmapPixelFormat(*work);
        // A reduction with nothing to reduce to gives no pixels: so does the
        // frame.
        if (work->Empty()) {
            frame.ClearFrame();
            return;
        }
    }
    frame.AllocatePixels();

    ReportConverting(frame, TProgressStage::psStarting, 0);
    try {
        if (!IsIndexedFormat(format)) format = TPixelFormat::pf24bit;
        {
            TDIBReader reader(*work, format);
            switch (format) {
                case TPixelFormat::pf1bit: Import1BitRows(frame, reader); break;
                case TPixelFormat::pf4bit: Import4BitRows(frame, reader); break;
                case TPixelFormat::pf8bit: Import8BitRows(frame, reader); break;
                default: Import24BitRows(frame, reader); break;
            }
        }
        // Attached only now: loading the colours may drop the frame's bitmap.
        frame.CreateFrameBitmap();
        frame.FrameBitmap()->Assign(work.get());
        if (source.Transparent()) ApplyMaskHandle(frame, source.MaskHandle());
    } catch (...) {
        ReportConverting(frame, TProgressStage::psEnding, 0, frame.OwnerImage() && frame.OwnerImage()->PaletteModified());
        throw;
    }
    ReportConverting(frame, TProgressStage::psEnding, 100, frame.OwnerImage() && frame.OwnerImage()->PaletteModified());
}

}  // namespace

void TGIFSubImage::ImportGraphic(const TGraphic& source) {
    if (auto bitmap = dynamic_cast<const TBitmap*>(&source)) {
        ImportBitmap(*this, *bitmap);
        return;
    }
    ClearFrame();
    if (source.Empty()) return;
    auto icon = dynamic_cast<const TIcon*>(&source);
    auto metafile = dynamic_cast<const TMetafile*>(&source);
    TBitmap bitmap;
    // Icons and metafiles draw themselves; other pictures are asked to
    // become a bitmap first. Each way is the other's fallback.
    if (icon || metafile) {
        try {
            DrawToTrueColorBitmap(bitmap, source);
        } catch (const std::exception&) {
            bitmap.Assign(&source);
        }
    } else {
        try {
            bitmap.Assign(&source);
        } catch (const std::exception&) {
            DrawToTrueColorBitmap(bitmap, source);
        }
    }
    ImportBitmap(*this, bitmap);
    if (icon) ApplyIconMask(*this, *icon);
    if (metafile) ApplyMetafileMask(*this, *metafile);
}

void TGIFSubImage::AssignTo(TPersistent* dest) const {
    if (auto bitmap = dynamic_cast<TBitmap*>(dest)) {
        bitmap->Assign(const_cast<TGIFSubImage*>(this)->EnsureBitmap());
        return;
    }
    TGIFItem::AssignTo(dest);
}
