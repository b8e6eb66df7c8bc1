// Device contexts: the screen's and memory ones over bitmaps, object
// selection, colours, modes, mapping, saved states and clipping.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "GdiObjects.h"

namespace gdi {

namespace {

// Keeps live device contexts in a locked table keyed by their own address, and changes or reports
// the drawing state they carry. A call that takes a handle looks it up first, through FindDC or
// RemoveContext, so an unknown handle gives a failure value instead of being followed. The lock
// covers the table only; the state of a context is read and written without it. Selected objects,
// colours, mapping and clip sit together in one DcState, which is why SaveDC and RestoreDC can
// copy it whole. The mapping turns logical into device coordinates, while the clip is already
// stored in device coordinates.
struct ContextTable {
    std::mutex mutex;
    std::unordered_map<DeviceContext*, std::shared_ptr<DeviceContext>> contexts;
};

ContextTable& Contexts() {
    static ContextTable* table = new ContextTable;  // outlives every static user
    return *table;
}

// Display depth shared by all contexts; atomic because it is read and set without a lock.
std::atomic<int> screenBitsPerPixel{32};

// Selects the stock objects before taking the table lock, so the object table's lock is never
// taken inside this one. No font is selected, so the font handle stays null until SelectObject
// sets it.
HDC AddContext(bool screen) {
    auto context = std::make_shared<DeviceContext>();
    context->screen = screen;
    DcState& state = context->state;
    // The slot owns a reference that keeps the object alive; the handle is kept beside it so that
    // it can be handed back when something else is selected.
    auto select = [](std::shared_ptr<GdiObject>& slot, HGDIOBJ& handle, HGDIOBJ object) {
        slot = FindObject(object);
        handle = object;
    };
    // A screen context gets no bitmap, and Target() then reports that there is nothing to draw on.
    if (!screen) select(state.bitmap, state.bitmapHandle, StockMonoBitmap());
    select(state.palette, state.paletteHandle, GetStockObject(DEFAULT_PALETTE));
    select(state.brush, state.brushHandle, GetStockObject(WHITE_BRUSH));
    select(state.pen, state.penHandle, GetStockObject(BLACK_PEN));
    ContextTable& table = Contexts();
    std::lock_guard lock(table.mutex);
    // Taken before the move below, which leaves context empty.
    DeviceContext* handle = context.get();
    table.contexts.emplace(handle, std::move(context));
    return handle;
}

BOOL RemoveContext(HDC dc) {
    // Declared before the guard and so destroyed after it: if this was the last reference, the
    // context and its selected objects are freed with the table unlocked.
    std::shared_ptr<DeviceContext> removed;  // released outside the lock
    ContextTable& table = Contexts();
    std::lock_guard lock(table.mutex);
    auto found = table.contexts.find(dc);
    if (found == table.contexts.end()) return 0;
    removed = std::move(found->second);
    table.contexts.erase(found);
    return 1;
}

// Device coordinates are kept within this range, so that sums and
// differences of two of them never overflow.
constexpr int64_t kCoordinateLimit = int64_t(1) << 29;

// The limit is 2^29, so the sum or difference of two clamped values is at most 2^30 in size and
// fits an int.
int Clamp(int64_t value) { return static_cast<int>(std::clamp(value, -kCoordinateLimit, kCoordinateLimit)); }

// value * numerator / denominator, rounded half away from zero.
int64_t Scale(int64_t value, LONG numerator, LONG denominator) {
    if (numerator == denominator) return value;
    int64_t product = value * numerator;
    // Half the divisor is added away from zero because integer division truncates. 5 * 1 / 2
    // becomes (5 + 1) / 2 = 3, and -5 * 1 / 2 becomes (-5 - 1) / 2 = -3. The sign tests keep this
    // true for negative extents, which flip an axis.
    int64_t half = std::abs(int64_t(denominator)) / 2;
    int64_t rounded = (product >= 0) == (denominator > 0) ? product + (denominator > 0 ? half : -half)
                                                           : product - (denominator > 0 ? half : -half);
    return rounded / denominator;
}

}  // namespace

// Text mode only shifts by the origins and ignores the extents. Otherwise, with window origin 10,
// window extent 100, viewport extent 50 and viewport origin 5, x = 30 gives 20 * 50 / 100 + 5 =
// 15. The subtraction is done in 64 bits so that it cannot overflow.
int Mapping::X(int x) const {
    if (mode == MM_TEXT) return Clamp(int64_t(x) - windowOrg.x + viewportOrg.x);
    return Clamp(Scale(int64_t(x) - windowOrg.x, viewportExt.x, windowExt.x) + viewportOrg.x);
}

int Mapping::Y(int y) const {
    if (mode == MM_TEXT) return Clamp(int64_t(y) - windowOrg.y + viewportOrg.y);
    return Clamp(Scale(int64_t(y) - windowOrg.y, viewportExt.y, windowExt.y) + viewportOrg.y);
}

// Lengths leave the origins out, as they cancel between two points. The result is negative when
// the extents have opposite signs, so callers that need a size take the absolute value.
int Mapping::Width(int w) const { return Clamp(mode == MM_TEXT ? w : Scale(w, viewportExt.x, windowExt.x)); }
int Mapping::Height(int h) const { return Clamp(mode == MM_TEXT ? h : Scale(h, viewportExt.y, windowExt.y)); }

// The returned reference keeps the context alive for the length of a call, even if another thread
// deletes the handle meanwhile.
std::shared_ptr<DeviceContext> FindDC(HDC dc) {
    if (dc == nullptr) return nullptr;
    ContextTable& table = Contexts();
    std::lock_guard lock(table.mutex);
    auto found = table.contexts.find(dc);
    return found == table.contexts.end() ? nullptr : found->second;
}

}  // namespace gdi

gdi::Surface* DeviceContext::Target() const {
    using namespace gdi;
    if (screen || !state.bitmap) return nullptr;
    // The cast has no type check: it relies on AddContext and SelectObject putting only bitmap
    // objects into this slot. The pointer is borrowed and lasts as long as the bitmap object does.
    return static_cast<BitmapObject&>(*state.bitmap).surface.get();
}

RECT DeviceContext::DrawableArea() const {
    const gdi::Surface* target = Target();
    if (target == nullptr) return RECT{0, 0, 0, 0};
    RECT area{0, 0, target->width, target->height};
    // A clip wholly outside the bitmap leaves left beyond right: a width of 10 with a clip from 20
    // to 30 gives left 20, right 10. Callers must read right <= left as empty.
    if (state.clip) {
        area.left = std::max(area.left, state.clip->left);
        area.top = std::max(area.top, state.clip->top);
        area.right = std::min(area.right, state.clip->right);
        area.bottom = std::min(area.bottom, state.clip->bottom);
    }
    return area;
}

namespace gdi {

COLORREF ResolveColor(const DeviceContext& dc, COLORREF color) {
    // Only a high byte of 1 marks a palette index; for other colours that byte is dropped and the
    // low 24 bits are the RGB value.
    if ((color & 0xFF000000u) != 0x01000000u) return color & 0x00FFFFFFu;
    auto palette = std::static_pointer_cast<PaletteObject>(dc.state.palette);
    if (!palette || palette->entries.empty()) return 0;
    // An index past the end takes the last entry: 0x01000005 with four entries reads entry 3. The
    // empty palette is ruled out above, as size() - 1 would wrap.
    size_t index = std::min<size_t>(color & 0xFFFFu, palette->entries.size() - 1);
    const PALETTEENTRY& entry = palette->entries[index];
    return RGB(entry.peRed, entry.peGreen, entry.peBlue);
}

}  // namespace gdi

using namespace gdi;

HDC GetDC(HWND window) {
    (void)window;  // windows paint through their own canvases; every window DC is the screen's
    // Makes a new context per call, which stays in the table until ReleaseDC or DeleteDC removes
    // it.
    return AddContext(true);
}

int ReleaseDC(HWND window, HDC dc) {
    (void)window;
    auto context = FindDC(dc);
    // Memory contexts are refused here and must go through DeleteDC.
    if (!context || !context->screen) return 0;
    return RemoveContext(dc);
}

HDC CreateCompatibleDC(HDC dc) {
    // Null is accepted and stands for the screen. A given context is only checked for existence;
    // nothing is copied from it.
    if (dc != nullptr && !FindDC(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return AddContext(false);
}

BOOL DeleteDC(HDC dc) { return RemoveContext(dc); }

// The kind of the object picks the slot. The result is the handle that was selected before, which
// callers keep to select it back; the new object stays alive in the slot even after DeleteObject.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    auto context = FindDC(dc);
    auto found = FindObject(object);
    if (!context || !found) return nullptr;
    DcState& state = context->state;
    auto swap = [&](std::shared_ptr<GdiObject>& slot, HGDIOBJ& handle) {
        HGDIOBJ previous = handle;
        slot = found;
        handle = object;
        return previous;
    };
    switch (found->type) {
        case OBJ_BITMAP: return context->screen ? nullptr : swap(state.bitmap, state.bitmapHandle);
        case OBJ_BRUSH: return swap(state.brush, state.brushHandle);
        case OBJ_PEN: return swap(state.pen, state.penHandle);
        case OBJ_FONT: return swap(state.font, state.fontHandle);
        case OBJ_PAL: return nullptr;  // palettes go through SelectPalette
        default: return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT kind) {
    auto context = FindDC(dc);
    if (!context) return nullptr;
    switch (kind) {
        case OBJ_BITMAP: return context->state.bitmapHandle;
        case OBJ_BRUSH: return context->state.brushHandle;
        case OBJ_PEN: return context->state.penHandle;
        case OBJ_FONT: return context->state.fontHandle;
        case OBJ_PAL: return context->state.paletteHandle;
        default: return nullptr;
    }
}

void SetScreenBitsPerPixel(int bits) { screenBitsPerPixel = bits; }

int GetDeviceCaps(HDC dc, int index) {
    // Read once into bits below, so that the test and the shift for SIZEPALETTE use the same
    // depth; at 8 bits that gives 1 << 8 = 256.
    if (!FindDC(dc)) return 0;
    // Memory contexts report the display they are compatible with.
    int bits = screenBitsPerPixel;
    switch (index) {
        case BITSPIXEL: return bits;
        case PLANES: return 1;
        case NUMCOLORS: return bits <= 8 ? 20 : -1;
        case SIZEPALETTE: return bits <= 8 ? 1 << bits : 0;
        case RASTERCAPS: return bits <= 8 ? RC_PALETTE : 0;
        case HORZRES: return 1920;
        case VERTRES: return 1080;
        case LOGPIXELSX:
        case LOGPIXELSY: return 96;
        default: return 0;
    }
}

// The colour is stored as given, so a palette index is not resolved here. 0xFFFFFFFF reports an
// unknown context.
COLORREF SetTextColor(HDC dc, COLORREF color) {
    auto context = FindDC(dc);
    if (!context) return 0xFFFFFFFFu;
    return std::exchange(context->state.textColor, color);
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    auto context = FindDC(dc);
    if (!context) return 0xFFFFFFFFu;
    return std::exchange(context->state.bkColor, color);
}

COLORREF GetTextColor(HDC dc) {
    auto context = FindDC(dc);
    return context ? context->state.textColor : 0xFFFFFFFFu;
}

COLORREF GetBkColor(HDC dc) {
    auto context = FindDC(dc);
    return context ? context->state.bkColor : 0xFFFFFFFFu;
}

int SetBkMode(HDC dc, int mode) {
    auto context = FindDC(dc);
    if (!context || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(context->state.bkMode, mode);
}

int SetStretchBltMode(HDC dc, int mode) {
    auto context = FindDC(dc);
    if (!context || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(context->state.stretchMode, mode);
}

int SetPolyFillMode(HDC dc, int mode) {
    auto context = FindDC(dc);
    if (!context || (mode != ALTERNATE && mode != WINDING)) return 0;
    return std::exchange(context->state.polyFillMode, mode);
}

// Drawing is done when each call returns; there is no batch to flush.
BOOL GdiFlush() { return 1; }

int GetMapMode(HDC dc) {
    auto context = FindDC(dc);
    return context ? context->state.mapping.mode : 0;
}

// Extents set in text mode are not stored, so MM_ANISOTROPIC must be selected before
// SetWindowExtEx and SetViewportExtEx. Changing the mode leaves the stored origins and extents as
// they are.
int SetMapMode(HDC dc, int mode) {
    auto context = FindDC(dc);
    if (!context || (mode != MM_TEXT && mode != MM_ANISOTROPIC)) return 0;
    return std::exchange(context->state.mapping.mode, mode);
}

namespace {

BOOL SetMappingPoint(HDC dc, POINT Mapping::*field, int x, int y, POINT* previous, bool extent) {
    auto context = FindDC(dc);
    if (!context) return 0;
    Mapping& mapping = context->state.mapping;
    // Reported before the extent checks, so the caller gets the current value even when the new
    // one is refused or ignored.
    if (previous != nullptr) *previous = mapping.*field;
    if (extent) {
        // A zero window extent would become the divisor in Scale.
        if (x == 0 || y == 0) return 0;
        // Extents mean nothing in text mode.
        if (mapping.mode == MM_TEXT) return 1;
    }
    mapping.*field = POINT{x, y};
    return 1;
}

}  // namespace

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous) {
    return SetMappingPoint(dc, &Mapping::windowOrg, x, y, previous, false);
}
BOOL SetWindowExtEx(HDC dc, int x, int y, POINT* previous) {
    return SetMappingPoint(dc, &Mapping::windowExt, x, y, previous, true);
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
    return SetMappingPoint(dc, &Mapping::viewportOrg, x, y, previous, false);
}
BOOL SetViewportExtEx(HDC dc, int x, int y, POINT* previous) {
    return SetMappingPoint(dc, &Mapping::viewportExt, x, y, previous, true);
}

int SaveDC(HDC dc) {
    auto context = FindDC(dc);
    if (!context) return 0;
    context->saved.push_back(context->state);
    // The level is the new depth of the stack, so the first save gives 1 and 0 is free to mean
    // failure.
    return static_cast<int>(context->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
    auto context = FindDC(dc);
    if (!context) return 0;
    int count = static_cast<int>(context->saved.size());
    // With three saved states, -1 gives level 3 and -3 gives level 1; 0 and -4 both come out as 0
    // and are refused.
    int level = saved < 0 ? count + 1 + saved : saved;  // -1 is the latest
    if (level < 1 || level > count) return 0;
    context->state = context->saved[level - 1];
    // Drops the restored level and those saved after it, so a level can be restored only once.
    context->saved.resize(level - 1);
    return 1;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    enum { ERROR_REGION = 0, NULLREGION = 1, SIMPLEREGION = 2 };
    auto context = FindDC(dc);
    if (!context) return ERROR_REGION;
    const Mapping& mapping = context->state.mapping;
    int x1 = mapping.X(left), x2 = mapping.X(right), y1 = mapping.Y(top), y2 = mapping.Y(bottom);
    // Edges are sorted because a negative extent, or swapped arguments, can put right before left.
    RECT clip{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    if (context->state.clip) {
        const RECT& old = *context->state.clip;
        clip = RECT{std::max(clip.left, old.left), std::max(clip.top, old.top), std::min(clip.right, old.right),
                    std::min(clip.bottom, old.bottom)};
    }
    if (clip.right <= clip.left || clip.bottom <= clip.top) {
        // An empty rectangle is stored rather than no clip, since no clip would allow drawing on
        // the whole bitmap. Later intersections with it stay empty; RestoreDC can bring back a
        // wider clip.
        context->state.clip = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    context->state.clip = clip;
    return SIMPLEREGION;
}
