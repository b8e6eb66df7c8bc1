#pragma once
// The image behind a TBitmap, shared between bitmaps after Assign until one
// of them writes (copy on write).

#include <memory>
#include <vector>

#include "Graphics.h"
#include "gdi/GdiObjects.h"

class TBitmapImage {
public:
    TBitmapImage() = default;
    ~TBitmapImage();
    TBitmapImage(const TBitmapImage&) = delete;
    TBitmapImage& operator=(const TBitmapImage&) = delete;

    // A copy with its own pixels, palette and mask.
    std::shared_ptr<TBitmapImage> Clone() const;

    // The pixels, or null while the bitmap has no size.
    gdi::Surface* Pixels() const { return object ? object->surface.get() : nullptr; }
    // Replaces the pixels behind the same bitmap handle (or makes the handle).
    void SetPixels(std::shared_ptr<gdi::Surface> surface);
    // Fills the colour table of indexed pixels from the palette: its first
    // entries, the rest black.
    void SyncColors();

    int width = 0;
    int height = 0;
    // The layout of the pixels; pfDevice until a size or format decides it.
    TPixelFormat format = TPixelFormat::pfDevice;
    // PixelFormat reads pfDevice: pixels made for the display.
    bool device = true;
    HBITMAP bitmap = nullptr;
    std::shared_ptr<gdi::BitmapObject> object;
    HPALETTE palette = nullptr;  // owned
    HBITMAP mask = nullptr;      // owned
    bool maskBuilt = false;      // made from the transparent colour, dropped on change
};

namespace bitmap_messages {
inline constexpr const char* InvalidBitmap = "Image bitmap incorrecte";
inline constexpr const char* InvalidPixelFormat = "Format de pixel incorrect";
inline constexpr const char* ScanLineRange = "Indice ligne hors limites";
inline constexpr const char* UnknownExtension = "Extension de fichier graphique inconnue (.%s)";
inline constexpr const char* UnknownClipboardFormat = "Format de presse-papiers non géré";
inline constexpr const char* AbstractGraphic = "Erreur abstraite";
}  // namespace bitmap_messages

// The layout used for pfDevice pixels: the display's depth.
TPixelFormat DeviceStorageFormat();
// The palette a new indexed bitmap gets: black and white, the 16 standard
// colours, or the 256 halftone colours.
HPALETTE CreateDefaultPalette(TPixelFormat format);
// Pixels of another layout: indexed to indexed keeps the indexes when the
// new depth holds them, otherwise each colour takes the nearest entry of
// `colors` (the new colour table); direct layouts convert their colours.
std::shared_ptr<gdi::Surface> ConvertPixels(const gdi::Surface& from, TPixelFormat to,
                                            const std::vector<RGBQUAD>& colors);
