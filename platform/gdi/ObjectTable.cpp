// The handle table of GDI objects, the stock objects and the calls that
// create, inspect and delete objects.

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "GdiObjects.h"

namespace gdi {

namespace {

// Owns the GDI objects through a locked table keyed by object address, and creates, describes and
// deletes them. Creating calls build the object completely and then register it with AddObject,
// whose result is the handle; later calls go through FindObject, which gives a shared reference or
// null. The table holds one reference and a device context holds others for what is selected into
// it, so deleting a handle need not free the object. Stock objects live in the same table but
// carry a flag that keeps DeleteObject from removing them.
struct ObjectTable {
    std::mutex mutex;
    std::unordered_map<GdiObject*, std::shared_ptr<GdiObject>> objects;
};

ObjectTable& Table() {
    static ObjectTable* table = new ObjectTable;  // outlives every static user
    return *table;
}

// The flag is set before the object is registered, so no other thread can find it by handle while
// it is still deletable.
HGDIOBJ AddStock(std::shared_ptr<GdiObject> object) {
    object->stock = true;
    return AddObject(std::move(object));
}

HGDIOBJ StockBrush(UINT style, COLORREF color) {
    auto brush = std::make_shared<BrushObject>();
    brush->brush = LOGBRUSH{style, color, 0};
    return AddStock(brush);
}

HGDIOBJ StockPen(int style, COLORREF color) {
    auto pen = std::make_shared<PenObject>();
    pen->style = style;
    pen->color = color;
    return AddStock(pen);
}

HGDIOBJ StockPalette(const PALETTEENTRY* entries, size_t count) {
    auto palette = std::make_shared<PaletteObject>();
    palette->entries.assign(entries, entries + count);
    return AddStock(palette);
}

}  // namespace

HGDIOBJ AddObject(std::shared_ptr<GdiObject> object) {
    ObjectTable& table = Table();
    std::lock_guard lock(table.mutex);
    // The address serves as the handle and is read before the move empties the pointer.
    GdiObject* handle = object.get();
    table.objects.emplace(handle, std::move(object));
    return handle;
}

// The handle is only compared as a key and not dereferenced, so a stale one is simply not found.
// The returned reference keeps the object usable even if its handle is deleted during the call.
std::shared_ptr<GdiObject> FindObject(HGDIOBJ handle) {
    if (handle == nullptr) return nullptr;
    ObjectTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto found = table.objects.find(handle);
    return found == table.objects.end() ? nullptr : found->second;
}

HBITMAP AddBitmap(std::shared_ptr<Surface> surface) { return AddObject(std::make_shared<BitmapObject>(std::move(surface))); }

// Shares the surface instead of copying it, so changes made through the result show in the bitmap;
// CreateCompatibleBitmap relies on this to set a flag. Null for unknown handles and other kinds of
// object.
std::shared_ptr<Surface> SurfaceOf(HBITMAP bitmap) {
    auto object = FindObjectOf<BitmapObject>(bitmap, OBJ_BITMAP);
    return object ? object->surface : nullptr;
}

HPALETTE AddPalette(std::vector<PALETTEENTRY> entries) {
    auto palette = std::make_shared<PaletteObject>();
    palette->entries = std::move(entries);
    return AddObject(palette);
}

// Gives a copy, so changing it does not affect the palette. An unknown handle and an empty palette
// look the same to the caller.
std::vector<PALETTEENTRY> PaletteEntriesOf(HPALETTE palette) {
    auto object = FindObjectOf<PaletteObject>(palette, OBJ_PAL);
    return object ? object->entries : std::vector<PALETTEENTRY>{};
}

HBITMAP StockMonoBitmap() {
    // Built once, on first use, and shared by the memory contexts that start with it.
    static HBITMAP bitmap = [] {
        auto surface = NewSurface(1, 1, TPixelFormat::pf1bit);
        surface->monochrome = true;
        // Replaces the all-black table that NewSurface makes: bit 0 is black and bit 1 is white.
        surface->colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        return AddStock(std::make_shared<BitmapObject>(surface));
    }();
    return bitmap;
}

}  // namespace gdi

using namespace gdi;

HGDIOBJ GetStockObject(int object) {
    // The order must follow the numbering of the constants, because the constant itself is the
    // index: BLACK_PEN is 7 and finds the eighth entry, a solid black pen.
    static const HGDIOBJ stock[] = {
        StockBrush(BS_SOLID, RGB(255, 255, 255)), StockBrush(BS_SOLID, RGB(192, 192, 192)),
        StockBrush(BS_SOLID, RGB(128, 128, 128)), StockBrush(BS_SOLID, RGB(64, 64, 64)),
        StockBrush(BS_SOLID, RGB(0, 0, 0)),       StockBrush(BS_NULL, 0),
        StockPen(PS_SOLID, RGB(255, 255, 255)),   StockPen(PS_SOLID, 0),
        StockPen(PS_NULL, 0),
    };
    // Kept out of the array because DEFAULT_PALETTE does not follow on from NULL_PEN.
    static const HGDIOBJ defaultPalette = StockPalette(DefaultPaletteColors().data(), DefaultPaletteColors().size());
    if (object >= WHITE_BRUSH && object <= NULL_PEN) return stock[object];
    if (object == DEFAULT_PALETTE) return defaultPalette;
    return nullptr;
}

HPALETTE SystemPalette16() {
    static const HPALETTE palette = StockPalette(StandardColors16().data(), StandardColors16().size());
    return palette;
}

DWORD GetObjectType(HGDIOBJ object) {
    auto found = FindObject(object);
    return found ? found->type : 0;
}

// Contexts live in a table of their own, so they need this separate overload.
DWORD GetObjectType(HDC dc) {
    auto context = FindDC(dc);
    if (!context) return 0;
    return context->screen ? OBJ_DC : OBJ_MEMDC;
}

BOOL DeleteObject(HGDIOBJ object) {
    // Declared before the guard and so destroyed after it: a large bitmap is freed without holding
    // up other lookups.
    std::shared_ptr<GdiObject> removed;  // released outside the lock
    ObjectTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto found = table.objects.find(object);
    if (found == table.objects.end()) return 0;
    // Deleting a stock object reports success but leaves it in place, so its handle stays valid.
    if (found->second->stock) return 1;
    // Gives up the table's reference only. An object still selected into a context, or held in a
    // saved state, lives on there, but its handle is no longer found.
    removed = std::move(found->second);
    table.objects.erase(found);
    return 1;
}

int GetObject(HGDIOBJ object, int size, void* buffer) {
    auto found = FindObject(object);
    if (!found) return 0;
    if (found->type == OBJ_PAL) {
        // A palette answers with its entry count, a 16-bit value.
        if (buffer == nullptr || size < static_cast<int>(sizeof(WORD))) return sizeof(WORD);
        WORD count = static_cast<WORD>(std::static_pointer_cast<PaletteObject>(found)->entries.size());
        std::memcpy(buffer, &count, sizeof count);
        return sizeof(WORD);
    }
    if (found->type != OBJ_BITMAP) return 0;
    // A null buffer asks for the size needed. A buffer that is too small gives 0 for a bitmap,
    // whereas a palette still answers with the size of its count.
    if (buffer == nullptr) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    const Surface& surface = *std::static_pointer_cast<BitmapObject>(found)->surface;
    BITMAP info{};
    info.bmWidth = surface.width;
    info.bmHeight = surface.height;
    info.bmWidthBytes = static_cast<LONG>(surface.stride);
    info.bmPlanes = 1;
    info.bmBitsPixel = static_cast<WORD>(surface.bits);
    // Points at the bitmap's own pixels, not at a copy, so it must not be used once the surface is
    // gone.
    info.bmBits = const_cast<uint8_t*>(surface.pixels.data());
    std::memcpy(buffer, &info, sizeof info);
    return sizeof(BITMAP);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (planes != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    TPixelFormat format = FormatOfBits(static_cast<int>(bitsPerPixel));
    if (format == TPixelFormat::pfCustom) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Bitmaps asked for with 16 bits get the 15-bit layout, five bits per colour.
    // CreateCompatibleBitmap gets the same on a 16-bit display, as it comes through here.
    if (format == TPixelFormat::pf16bit) format = TPixelFormat::pf15bit;
    auto surface = TryNewSurface(width, height, format);
    if (!surface) return nullptr;
    if (surface->bits == 1) {
        surface->monochrome = true;
        surface->colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    } else if (surface->Indexed()) {
        // Device bitmaps of 4 and 8 bits use the standard colours.
        const auto& colors = surface->bits == 4 ? std::vector<PALETTEENTRY>(StandardColors16().begin(), StandardColors16().end())
                                                : std::vector<PALETTEENTRY>(HalftoneColors().begin(), HalftoneColors().end());
        // Bounded by both tables. The channels are named one by one because RGBQUAD starts with
        // blue and PALETTEENTRY with red.
        for (size_t i = 0; i < surface->colors.size() && i < colors.size(); ++i)
            surface->colors[i] = RGBQUAD{colors[i].peBlue, colors[i].peGreen, colors[i].peRed, 0};
    }
    if (bits != nullptr) {
        // Device bitmap rows are padded to 16 bits, not 32.
        int64_t sourceStride = AlignedRowSize(width, surface->bits, 16);
        const auto* source = static_cast<const uint8_t*>(bits);
        // Rows are copied singly because the strides differ: 5 pixels of 8 bits take 6 bytes in
        // the source and 8 in the surface. A source row never exceeds a surface row, so the copy
        // fits. The caller's buffer must hold height times sourceStride bytes.
        for (int y = 0; y < height; ++y)
            std::memcpy(surface->Row(y), source + sourceStride * y, static_cast<size_t>(sourceStride));
    }
    return AddBitmap(surface);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    auto context = FindDC(dc);
    if (!context) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A zero size gives a one-pixel monochrome bitmap instead of a failure.
    if (width == 0 || height == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
    // A memory context makes bitmaps like the one selected into it (a
    // monochrome one while it holds only its first one-pixel bitmap); the
    // screen makes bitmaps of the display's depth.
    const Surface* model = context->screen ? nullptr : context->Target();
    if (model == nullptr) {
        HBITMAP bitmap = CreateBitmap(width, height, 1, static_cast<UINT>(GetDeviceCaps(dc, BITSPIXEL)), nullptr);
        // If creation failed, the handle is null, SurfaceOf finds nothing and the null is returned
        // as it is.
        if (auto surface = SurfaceOf(bitmap)) surface->device = true;
        return bitmap;
    }
    auto surface = TryNewSurface(width, height, model->format);
    if (!surface) return nullptr;
    // Takes over the model's kind and colour table, but not its pixels; the new bitmap starts
    // zero-filled.
    surface->monochrome = model->monochrome;
    surface->device = model->device;
    surface->colors = model->colors;
    surface->usedColors = model->usedColors;
    return AddBitmap(surface);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    LOGBRUSH brush{BS_SOLID, color, 0};
    return CreateBrushIndirect(&brush);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    // The style is unsigned, so one comparison is enough to allow solid, null and hatched brushes
    // and refuse the others.
    if (brush == nullptr || brush->lbStyle > BS_HATCHED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<BrushObject>();
    object->brush = *brush;
    return AddObject(object);
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto pen = std::make_shared<PenObject>();
    pen->style = style;
    // Negative widths are stored as 0.
    pen->width = width < 0 ? 0 : width;
    pen->color = color;
    return AddObject(pen);
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (font == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<FontObject>();
    object->font = *font;
    // The caller's name may fill the whole array without a terminator, so the last character is
    // overwritten; this keeps later string reads inside the array.
    object->font.lfFaceName[sizeof object->font.lfFaceName - 1] = '\0';
    return AddObject(object);
}
