// The fixed palettes and ReduceToPalette, which pairs a reduction kind's
// palette and lookup with a dither kind's ditherer.

#include <algorithm>
#include <initializer_list>

#include "GIFColorReduction.h"
#include "GIFFrameRender.h"

namespace {

// The zeroed palNumEntries serves as both write position and final count, so two levels fill
// entries 0 and 1 and leave it at 2. The levels must fit the entry array, as nothing here checks
// their number.
HPALETTE CreateGrayPalette(std::initializer_list<BYTE> levels) {
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    for (BYTE level : levels) palette.palPalEntry[palette.palNumEntries++] = {level, level, level, PC_NOCOLLAPSE};
    return CheckGDIHandle(CreatePalette(&palette));
}

// The palette a reduction kind reduces to; none for a kind it does not know.
HPALETTE CreateReductionPalette(TReductionKind reduction, TBitmap& source, int reductionBits,
                                HPALETTE customPalette) {
    switch (reduction) {
        case TReductionKind::rkSystem20: return static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
        case TReductionKind::rkHalftone256: return CreateScreenHalftonePalette();
        case TReductionKind::rkGray4: return CreateGray4Palette();
        case TReductionKind::rkMonochrome: return CreateMonochromePalette();
        case TReductionKind::rkGray256: return CreateGray256Palette();
        case TReductionKind::rkCube216: return CreateCubePalette();
        case TReductionKind::rkOctree: {
            // 2^bits colours: bits beyond 8 would ask for more than the
            // palette's 256 entries, 0 for none.
            const int bits = std::clamp(reductionBits, 1, 8);
            // The bits set only the number of colours, 3 giving 8. The tree keeps its full depth
            // of 8, so colours differing only in their lowest bit stay apart until merging joins
            // them.
            return OctreePaletteFromBitmap(source, 1 << bits, 8, false);
        }
        // The 256 does not reach the quantizer: with system colours kept, its maximum is 236.
        case TReductionKind::rkOctreeKeepSystem: return OctreePaletteFromBitmap(source, 256, 8, true);
        // Copied because PaletteHolder deletes whatever is returned here, and the caller's handle
        // must survive.
        case TReductionKind::rkCustomPalette: return customPalette ? CopyPalette(customPalette) : nullptr;
        default: return nullptr;
    }
}

// The first three lookups are not given the palette, so the indexes they return must match the
// entry order CreateReductionPalette sets up for the same kind. The default one may be handed a
// null palette, since ReduceToPalette tests the handle only afterwards.
std::unique_ptr<TColorLookup> CreateReductionLookup(TReductionKind reduction, HPALETTE palette) {
    switch (reduction) {
        case TReductionKind::rkMonochrome: return std::make_unique<TMonochromeLookup>();
        case TReductionKind::rkGray256: return std::make_unique<TGrayScaleLookup>();
        case TReductionKind::rkCube216: return std::make_unique<TRoundedCubeLookup>();
        default: return std::make_unique<TFastColorLookup>(palette);
    }
}

// The lookup stays the caller's and has to outlive the ditherer. An unknown kind gives null, which
// ReduceToPalette turns into an exception.
std::unique_ptr<TDitherEngine> CreateDitherer(TDitherKind dither, int width, TColorLookup* lookup) {
    switch (dither) {
        case TDitherKind::dkNearest: return std::make_unique<TDitherEngine>(width, lookup);
        case TDitherKind::dkFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
        case TDitherKind::dkStucki: return std::make_unique<TStuckiDitherer>(width, lookup);
        case TDitherKind::dkSierra: return std::make_unique<TSierraDitherer>(width, lookup);
        case TDitherKind::dkJarvisJudiceNinke: return std::make_unique<TJaJuNiDitherer>(width, lookup);
        case TDitherKind::dkStevensonArce: return std::make_unique<TSteveArcheDitherer>(width, lookup);
        case TDitherKind::dkBurkes: return std::make_unique<TBurkesDitherer>(width, lookup);
        default: return nullptr;
    }
}

// Deletes the palette on every way out (the stock palette ignores it).
struct PaletteHolder {
    HPALETTE handle;
    ~PaletteHolder() {
        if (handle) DeleteObject(handle);
    }
};

// The serpentine walk of the ditherer over the 24-bit rows (blue, green,
// red) into the 8-bit rows.
void DitherRows(TDIBReader& reader, TDIBWriter& writer, TDitherEngine& ditherer, int width, int height) {
    // DitherPixel needs these three as arguments, but only the index it returns is kept.
    uint8_t red, green, blue;
    for (int y = 0; y < height; ++y) {
        const auto* source = static_cast<const uint8_t*>(reader.RowPointer(y));
        auto* target = static_cast<uint8_t*>(writer.RowPointer(y));
        // The ditherer owns the position, so the column is asked for again after each pixel. Rows
        // run in both directions, hence a test at either edge; DitherPixel has to move the column
        // or the loop would not end.
        for (int x = ditherer.Column(); x >= 0 && x < width; x = ditherer.Column()) {
            const uint8_t* pixel = source + 3 * x;
            target[x] = ditherer.DitherPixel(pixel[2], pixel[1], pixel[0], red, green, blue);
        }
        // This must bring the column back inside the row, or the next row would be skipped.
        ditherer.StartNextRow();
    }
}

}  // namespace

// ---------------------------------------------------------------- fixed palettes

HPALETTE CreateGray256Palette() {
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = 256;
    for (int i = 0; i < 256; ++i) palette.palPalEntry[i] = {BYTE(i), BYTE(i), BYTE(i), PC_NOCOLLAPSE};
    return CheckGDIHandle(CreatePalette(&palette));
}

HPALETTE CreateGray4Palette() { return CreateGrayPalette({0x00, 0x80, 0xC0, 0xFF}); }

HPALETTE CreateMonochromePalette() { return CreateGrayPalette({0x00, 0xFF}); }

HPALETTE CreateScreenHalftonePalette() {
    HDC dc = CheckGDIHandle(GetDC(nullptr));
    // The destructor runs after the return value is computed, so the device context is still valid
    // while the palette is made from it.
    struct Release {
        HDC dc;
        ~Release() { ReleaseDC(nullptr, dc); }
    } release{dc};
    return CreateHalftonePalette(dc);
}

// ---------------------------------------------------------------- reduction

std::unique_ptr<TBitmap> ReduceToPalette(const TBitmap& bitmap, TReductionKind reduction, TDitherKind dither,
                                         int reductionBits, HPALETTE customPalette) {
    auto result = std::make_unique<TBitmap>();
    if (reduction == TReductionKind::rkNone) {
        result->Assign(&bitmap);
        SetBitmapPixelFormat(*result, TPixelFormat::pf24bit);
        return result;
    }
    const int width = bitmap.Width(), height = bitmap.Height();
    if (int64_t(width) * height > int64_t(LargeFramePixels)) SetBitmapPixelFormat(*result, TPixelFormat::pf1bit);

    // The caller's bitmap keeps its format: the rows are read from a copy,
    // which shares the pixels until it converts them.
    TBitmap source;
    source.Assign(&bitmap);
    TDIBReader reader(source, TPixelFormat::pf24bit);

    // A kind or a dither kind it does not know, or no palette to reduce to,
    // leaves the result unfilled.
    PaletteHolder palette{CreateReductionPalette(reduction, source, reductionBits, customPalette)};
    if (!palette.handle) return result;
    std::unique_ptr<TColorLookup> lookup = CreateReductionLookup(reduction, palette.handle);
    if (lookup->ColorCount() == 0) return result;
    std::unique_ptr<TDitherEngine> ditherer = CreateDitherer(dither, width, lookup.get());
    if (!ditherer) return result;

    TDIBWriter writer(*result, TPixelFormat::pf8bit, width, height, palette.handle);
    DitherRows(reader, writer, *ditherer, width, height);
    writer.CommitDIB();
    return result;
}
