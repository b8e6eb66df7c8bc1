// Logical palettes, the platform's standard colour sets, and palette
// selection into device contexts.

#include <algorithm>

#include "GdiObjects.h"
#include "PixelCodec.h"

namespace gdi {

namespace {

// The fourth member, peFlags, stays 0, so no entry built here carries a palette flag.
constexpr PALETTEENTRY Entry(BYTE r, BYTE g, BYTE b) { return PALETTEENTRY{r, g, b, 0}; }

// The twenty colours the display reserves: ten at the start of a palette and
// ten at its end.
constexpr std::array<PALETTEENTRY, 10> kFirstStatic = {
    Entry(0, 0, 0),       Entry(128, 0, 0),   Entry(0, 128, 0),   Entry(128, 128, 0),   Entry(0, 0, 128),
    Entry(128, 0, 128),   Entry(0, 128, 128), Entry(192, 192, 192), Entry(192, 220, 192), Entry(166, 202, 240)};
constexpr std::array<PALETTEENTRY, 10> kLastStatic = {
    Entry(255, 251, 240), Entry(160, 160, 164), Entry(128, 128, 128), Entry(255, 0, 0),   Entry(0, 255, 0),
    Entry(255, 255, 0),   Entry(0, 0, 255),     Entry(255, 0, 255),   Entry(0, 255, 255), Entry(255, 255, 255)};

}  // namespace

const std::array<PALETTEENTRY, 16>& StandardColors16() {
    static const std::array<PALETTEENTRY, 16> colors = {
        Entry(0, 0, 0),       Entry(128, 0, 0),   Entry(0, 128, 0),   Entry(128, 128, 0),
        Entry(0, 0, 128),     Entry(128, 0, 128), Entry(0, 128, 128), Entry(128, 128, 128),
        Entry(192, 192, 192), Entry(255, 0, 0),   Entry(0, 255, 0),   Entry(255, 255, 0),
        Entry(0, 0, 255),     Entry(255, 0, 255), Entry(0, 255, 255), Entry(255, 255, 255)};
    return colors;
}

// Joins the two static halves into one table of twenty: indices 0 to 9 come from kFirstStatic and
// 10 to 19 from kLastStatic.
const std::array<PALETTEENTRY, 20>& DefaultPaletteColors() {
    // Built by the lambda on the first call and kept for the life of the program, so callers may
    // hold on to the returned reference.
    static const std::array<PALETTEENTRY, 20> colors = [] {
        std::array<PALETTEENTRY, 20> all{};
        std::copy(kFirstStatic.begin(), kFirstStatic.end(), all.begin());
        std::copy(kLastStatic.begin(), kLastStatic.end(), all.begin() + 10);
        return all;
    }();
    return colors;
}

// The static colours, the 6 x 6 x 6 cube in steps of 51 (red slowest), twenty
// greys between the cube's, and the last static colours.
const std::array<PALETTEENTRY, 256>& HalftoneColors() {
    static const std::array<PALETTEENTRY, 256> colors = [] {
        std::array<PALETTEENTRY, 256> all{};
        // n runs through all four groups, whose sizes must add up to the array's: 10 + 216 + 20 +
        // 10 = 256.
        size_t n = 0;
        for (const auto& entry : kFirstStatic) all[n++] = entry;
        // The cube entry for r, g, b lands at index 10 + 36r + 6g + b. For r = 1, g = 2, b = 3
        // that is index 61, holding (51, 102, 153).
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) all[n++] = Entry(BYTE(51 * r), BYTE(51 * g), BYTE(51 * b));
        for (int i = 1; i <= 20; ++i) {
            // Adding 10 before dividing by 21 rounds to the nearest step: i = 1 gives 265 / 21 =
            // 12 and i = 20 gives 5110 / 21 = 243. Black and white are left out, as the cube has
            // them.
            BYTE grey = static_cast<BYTE>((i * 255 + 10) / 21);
            all[n++] = Entry(grey, grey, grey);
        }
        for (const auto& entry : kLastStatic) all[n++] = entry;
        return all;
    }();
    return colors;
}

}  // namespace gdi

using namespace gdi;

// Accepts 1 to 256 entries. The structure declares a single trailing entry, so the caller must
// really supply palNumEntries of them in memory behind it.
HPALETTE CreatePalette(const LOGPALETTE* logPalette) {
    if (logPalette == nullptr || logPalette->palVersion != 0x300 || logPalette->palNumEntries == 0 ||
        logPalette->palNumEntries > 256) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return AddPalette(std::vector<PALETTEENTRY>(logPalette->palPalEntry, logPalette->palPalEntry + logPalette->palNumEntries));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    auto object = FindObjectOf<PaletteObject>(palette, OBJ_PAL);
    if (!object) return 0;
    UINT size = static_cast<UINT>(object->entries.size());
    // No buffer: the number of entries of the palette.
    if (entries == nullptr) return size;
    if (start >= size) return 0;
    // The check above guarantees start < size, so the unsigned subtraction cannot wrap. With 20
    // entries, start 16 and count 10, four are copied.
    UINT copied = std::min(count, size - start);
    std::copy_n(object->entries.begin() + start, copied, entries);
    return copied;
}

// Overwrites entries in place and never grows the palette. Contexts that have it selected share
// the same object, so they see the new colours without selecting it again.
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    auto object = FindObjectOf<PaletteObject>(palette, OBJ_PAL);
    if (!object || object->stock || entries == nullptr) return 0;
    UINT size = static_cast<UINT>(object->entries.size());
    if (start >= size) return 0;
    UINT copied = std::min(count, size - start);
    std::copy_n(entries, copied, object->entries.begin() + start);
    return copied;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    auto object = FindObjectOf<PaletteObject>(palette, OBJ_PAL);
    if (!object || object->entries.empty()) return 0xFFFFFFFFu;  // CLR_INVALID
    // With bit 24 set the low word is already an index and no colour search is made. It is held to
    // the last entry: 0x0100012C asks for 300 and yields 19 in a palette of twenty.
    if (color & 0x01000000u) return std::min<UINT>(color & 0xFFFFu, static_cast<UINT>(object->entries.size() - 1));
    return static_cast<UINT>(NearestEntryIndex(object->entries.data(), static_cast<int>(object->entries.size()), color));
}

HPALETTE CopyPalette(HPALETTE palette) {
    auto object = FindObjectOf<PaletteObject>(palette, OBJ_PAL);
    if (!object) return nullptr;
    return AddPalette(object->entries);
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground) {
    (void)forceBackground;  // there is no foreground window to yield to
    auto context = FindDC(dc);
    auto object = FindObjectOf<PaletteObject>(palette, OBJ_PAL);
    // Both lookups are checked before anything is changed, so a failed call leaves the current
    // selection as it was.
    if (!context || !object) return nullptr;
    HPALETTE previous = context->state.paletteHandle;
    // The object and its handle describe one selection and must change together: RealizePalette
    // reads the object, while the next call here returns the handle.
    context->state.palette = object;
    context->state.paletteHandle = palette;
    return previous;
}

UINT RealizePalette(HDC dc) {
    auto context = FindDC(dc);
    if (!context) return 0xFFFFFFFFu;  // GDI_ERROR
    // Every entry maps: this platform has no shared hardware palette to
    // compete for.
    auto palette = std::static_pointer_cast<PaletteObject>(context->state.palette);
    // A context without a palette object reports zero entries, which differs from the error value
    // for an unknown context.
    return palette ? static_cast<UINT>(palette->entries.size()) : 0;
}

HPALETTE CreateHalftonePalette(HDC dc) {
    (void)dc;
    return AddPalette(std::vector<PALETTEENTRY>(HalftoneColors().begin(), HalftoneColors().end()));
}
