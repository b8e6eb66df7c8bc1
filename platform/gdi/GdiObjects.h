#pragma once
// The objects behind GDI handles: pixel surfaces, bitmaps, palettes, brushes,
// pens, fonts and device contexts. Handles are looked up in a process-wide
// table, so a stale or foreign handle is refused instead of being followed;
// a device context keeps the objects selected into it alive even after the
// handle has been deleted.

#include <array>
#include <cstdlib>
#include <new>
#include <utility>
#include <memory>
#include <optional>
#include <vector>

#include "Graphics.h"
#include "ZeroedMemory.h"
#include "Windows.h"

namespace gdi {

// A device-independent pixel buffer: rows top to bottom, each padded to 32
// bits; for the indexed depths a colour table of 2^bits entries.
struct Surface {
    int width = 0;
    int height = 0;
    TPixelFormat format = TPixelFormat::pf32bit;  // the concrete layout, never pfDevice or pfCustom
    int bits = 32;
    // A 1-bit bitmap without a colour table of its own: 0 bits take a
    // destination's text colour, 1 bits its background colour.
    bool monochrome = false;
    // Made for the display (a device-dependent bitmap).
    bool device = false;
    int64_t stride = 0;
    TZeroedBytes pixels;
    std::vector<RGBQUAD> colors;
    // The entries that come from a palette; colours are matched only
    // against these, the rest of the table being padding.
    size_t usedColors = 0;

    uint8_t* Row(int y) { return pixels.data() + stride * y; }
    const uint8_t* Row(int y) const { return pixels.data() + stride * y; }
    bool Indexed() const { return bits <= 8; }
};

// A new zero-filled surface; raises EOutOfMemory above MaxBitmapBytes and
// fills the colour table of indexed formats with black.
std::shared_ptr<Surface> NewSurface(int width, int height, TPixelFormat format);
// The same, returning null (last error ERROR_NOT_ENOUGH_MEMORY or
// ERROR_INVALID_PARAMETER) instead of raising: for the Windows calls.
std::shared_ptr<Surface> TryNewSurface(int width, int height, TPixelFormat format);
std::shared_ptr<Surface> CopySurface(const Surface& surface);
TPixelFormat FormatOfBits(int bits);

}  // namespace gdi

// The object behind every GDI handle; it knows its kind.
struct GdiObject {
    explicit GdiObject(DWORD kind) : type(kind) {}
    virtual ~GdiObject() = default;
    DWORD type;
    bool stock = false;
};

namespace gdi {

struct BitmapObject : GdiObject {
    explicit BitmapObject(std::shared_ptr<Surface> pixels) : GdiObject(OBJ_BITMAP), surface(std::move(pixels)) {}
    std::shared_ptr<Surface> surface;
};

struct PaletteObject : GdiObject {
    PaletteObject() : GdiObject(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
};

struct BrushObject : GdiObject {
    BrushObject() : GdiObject(OBJ_BRUSH) {}
    LOGBRUSH brush{BS_SOLID, 0, 0};
};

struct PenObject : GdiObject {
    PenObject() : GdiObject(OBJ_PEN) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct FontObject : GdiObject {
    FontObject() : GdiObject(OBJ_FONT) {}
    LOGFONTA font{};
};

// Hatch styles of BS_HATCHED brushes.
enum : int { HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4, HS_DIAGCROSS = 5 };

// Registers a new object and gives its handle.
HGDIOBJ AddObject(std::shared_ptr<GdiObject> object);
// The live object behind a handle, or null.
std::shared_ptr<GdiObject> FindObject(HGDIOBJ handle);
template <class T>
std::shared_ptr<T> FindObjectOf(HGDIOBJ handle, DWORD type) {
    auto object = FindObject(handle);
    if (!object || object->type != type) return nullptr;
    return std::static_pointer_cast<T>(object);
}
HBITMAP AddBitmap(std::shared_ptr<Surface> surface);
std::shared_ptr<Surface> SurfaceOf(HBITMAP bitmap);
HPALETTE AddPalette(std::vector<PALETTEENTRY> entries);
std::vector<PALETTEENTRY> PaletteEntriesOf(HPALETTE palette);

// The one-pixel monochrome bitmap that a new memory context holds.
HBITMAP StockMonoBitmap();
// The 16 colours of SystemPalette16 and of a new 4-bit bitmap.
const std::array<PALETTEENTRY, 16>& StandardColors16();
// The 20 colours of the stock default palette.
const std::array<PALETTEENTRY, 20>& DefaultPaletteColors();
// The 256 colours of the halftone palette and of a new 8-bit bitmap.
const std::array<PALETTEENTRY, 256>& HalftoneColors();

// Logical to device coordinates, and back for extents.
struct Mapping {
    int mode = MM_TEXT;
    POINT windowOrg{0, 0}, windowExt{1, 1}, viewportOrg{0, 0}, viewportExt{1, 1};
    int X(int x) const;
    int Y(int y) const;
    // A logical width or height in device units, keeping its sign.
    int Width(int w) const;
    int Height(int h) const;
};

// A clip that is not one rectangle: one byte per device pixel of `box`, not
// zero where drawing may reach. Shared between saved states, never changed.
struct ClipMask {
    RECT box{};
    std::vector<uint8_t> inside;
    bool At(int x, int y) const {
        return x >= box.left && x < box.right && y >= box.top && y < box.bottom &&
               inside[size_t(y - box.top) * size_t(box.right - box.left) + size_t(x - box.left)] != 0;
    }
};

// The binary raster operations of the pen and brush (R2_COPYPEN the default).
enum : int { R2_BLACK = 1, R2_NOT = 6, R2_XORPEN = 7, R2_NOP = 11, R2_COPYPEN = 13, R2_WHITE = 16 };

struct DcState {
    std::shared_ptr<GdiObject> bitmap, palette, brush, pen, font;
    HGDIOBJ bitmapHandle = nullptr, paletteHandle = nullptr, brushHandle = nullptr, penHandle = nullptr,
            fontHandle = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    Mapping mapping;
    std::optional<RECT> clip;  // device coordinates
    std::shared_ptr<const ClipMask> clipMask;  // within `clip` when set
    int rop2 = R2_COPYPEN;
    POINT penPos{0, 0};
};

}  // namespace gdi

struct DeviceContext {
    bool screen = false;
    gdi::DcState state;
    std::vector<gdi::DcState> saved;

    // The pixels drawn on: the selected bitmap's surface; none for the screen.
    gdi::Surface* Target() const;
    // The part of the target that drawing may touch, in device coordinates.
    RECT DrawableArea() const;
};

namespace gdi {

std::shared_ptr<DeviceContext> FindDC(HDC dc);

// A palette index colour resolved through the context's selected palette.
COLORREF ResolveColor(const DeviceContext& dc, COLORREF color);

}  // namespace gdi
