// The PNG reader's transparency: what a tRNS chunk makes transparent, and the
// bitmap mask of exactly those pixels.
//
// Transparency follows what the file stores, never the colour a pixel is
// shown in: the grey or red-green-blue sample value of the key, before gamma
// and conversion, and for palettes every entry whose alpha is 0. Two palette
// entries of one colour, or two grey levels that gamma maps to one, stay
// apart. Palette entries of partial alpha are shown opaque.

#include "FieldReader.h"
#include "PNGLoad.h"

void TPNGGraphic::TLoad::TakeTransparency() {
    Chunks.LoadBody();
    const uint8_t* p = Chunks.Data().data();
    const uint32_t length = Chunks.Length();
    switch (Header.ColorType) {
        case 0:
            if (length < 2) return;
            KeyKind = TKeyKind::Gray;
            KeyValues[0] = LoadU16BE(p);
            break;
        case 2:
            if (length < 6) return;
            KeyKind = TKeyKind::RGB;
            KeyValues = {LoadU16BE(p), LoadU16BE(p + 2), LoadU16BE(p + 4)};
            break;
        case 3:
            // One alpha per palette entry; entries past the chunk are opaque.
            for (uint32_t i = 0; i < length && i < TransparentEntries.size(); ++i)
                if (p[i] == 0) {
                    if (KeyKind != TKeyKind::PaletteIndex) KeyValues[0] = static_cast<uint16_t>(i);
                    KeyKind = TKeyKind::PaletteIndex;
                    TransparentEntries[i] = true;
                }
            break;
        default:
            break;
    }
}

void TPNGGraphic::TLoad::StartTransparency() {
    MaskBits.clear();
    if (KeyKind == TKeyKind::None) return;
    // Sample values above the bit depth never occur in the rows.
    const uint16_t top = static_cast<uint16_t>((1u << Header.BitDepth) - 1);
    if (KeyKind != TKeyKind::PaletteIndex)
        for (uint16_t& value : KeyValues) value &= top;
    MaskStride = (static_cast<size_t>(Header.Width) + 15) / 16 * 2;
    MaskBits.assign(MaskStride * Header.Height, 0);
}

void TPNGGraphic::TLoad::MarkTransparentPixels(const uint8_t* storedRow, int y, int startColumn, int columnStep,
                                               uint64_t count) {
    if (MaskBits.empty()) return;
    uint8_t* mask = MaskBits.data() + static_cast<size_t>(y) * MaskStride;
    const unsigned depth = Header.BitDepth;
    // Sample i of the row as stored: packed from the most significant bits,
    // or one or two bytes, most significant first.
    auto sample = [&](uint64_t i) -> uint16_t {
        if (depth == 16) return LoadU16BE(storedRow + 2 * i);
        if (depth == 8) return storedRow[i];
        const uint64_t bit = i * depth;
        return static_cast<uint16_t>((storedRow[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1));
    };
    for (uint64_t k = 0; k < count; ++k) {
        bool transparent = false;
        switch (KeyKind) {
            case TKeyKind::Gray: transparent = sample(k) == KeyValues[0]; break;
            case TKeyKind::RGB:
                transparent = sample(3 * k) == KeyValues[0] && sample(3 * k + 1) == KeyValues[1] &&
                              sample(3 * k + 2) == KeyValues[2];
                break;
            case TKeyKind::PaletteIndex: transparent = TransparentEntries[sample(k) & 0xFF]; break;
            case TKeyKind::None: break;
        }
        if (!transparent) continue;
        const uint64_t x = static_cast<uint64_t>(startColumn) + k * static_cast<uint64_t>(columnStep);
        mask[x >> 3] = static_cast<uint8_t>(mask[x >> 3] | (0x80 >> (x & 7)));
    }
}

void TPNGGraphic::FinishTransparency(TLoad& load) {
    if (load.MaskBits.empty()) return;
    // The key's colour as the bitmap shows it, for those who ask; the mask
    // decides which pixels are drawn transparent.
    const TColor color = KeyColor(load);
    if (color != clNone) SetTransparentColor(color);
    SetMaskHandle(CreateBitmap(static_cast<int>(load.Header.Width), static_cast<int>(load.Header.Height), 1, 1,
                               load.MaskBits.data()));
    std::vector<uint8_t>().swap(load.MaskBits);
    SetTransparent(true);
}

TColor TPNGGraphic::KeyColor(const TLoad& load) {
    using TKeyKind = TLoad::TKeyKind;
    const int depth = load.Header.BitDepth;
    auto shownFromPalette = [&](uint32_t index) {
        PALETTEENTRY entry{};
        if (!Palette() || GetPaletteEntries(Palette(), index, 1, &entry) != 1) return clNone;
        return static_cast<TColor>(RGB(entry.peRed, entry.peGreen, entry.peBlue));
    };
    // The bitmap index of a value, as the row converter writes it.
    auto indexOf = [depth](uint16_t v) -> uint32_t {
        return depth == 16 ? ScaleWord(v, 255, 65535) : depth == 2 ? ScaleWord(v, 15, 3) : v;
    };
    switch (load.KeyKind) {
        case TKeyKind::Gray:
        case TKeyKind::PaletteIndex:
            return shownFromPalette(indexOf(load.KeyValues[0]));
        case TKeyKind::RGB: {
            TColorManager& manager = ColorConverter();
            const bool gamma = manager.TargetFlags.Contains(TConversionFlag::cfGamma);
            uint8_t rgb[3];
            for (int i = 0; i < 3; ++i) {
                rgb[i] = static_cast<uint8_t>(depth == 16 ? ScaleWord(load.KeyValues[i], 255, 65535) : load.KeyValues[i]);
                if (gamma) rgb[i] = manager.GammaLut()[rgb[i]];
            }
            return static_cast<TColor>(RGB(rgb[0], rgb[1], rgb[2]));
        }
        case TKeyKind::None:
            break;
    }
    return clNone;
}
