// The PNG reader's transparency: what a tRNS chunk makes transparent, and the
// bitmap mask of exactly those pixels.
//
// Transparency follows what the file stores, never the colour a pixel is
// shown in: the grey or red-green-blue sample value of the key, before gamma
// and conversion, and for palettes every entry whose alpha is 0. Two palette
// entries of one colour, or two grey levels that gamma maps to one, stay
// apart. Palette entries of partial alpha are shown opaque.

#include "FieldReader.h"
#include "PNGGraphic.h"

void TPNGGraphic::TakeTransparency(const Header& header) {
    LoadChunkBody();
    const uint8_t* p = chunkData_.data();
    switch (header.ColorType) {
        case 0:
            if (chunkLength_ < 2) return;
            keyKind_ = TKeyKind::Gray;
            keyValues_[0] = LoadU16BE(p);
            break;
        case 2:
            if (chunkLength_ < 6) return;
            keyKind_ = TKeyKind::RGB;
            keyValues_ = {LoadU16BE(p), LoadU16BE(p + 2), LoadU16BE(p + 4)};
            break;
        case 3:
            // One alpha per palette entry; entries past the chunk are opaque.
            for (uint32_t i = 0; i < chunkLength_ && i < transparentEntries_.size(); ++i)
                if (p[i] == 0) {
                    if (keyKind_ != TKeyKind::PaletteIndex) keyValues_[0] = static_cast<uint16_t>(i);
                    keyKind_ = TKeyKind::PaletteIndex;
                    transparentEntries_[i] = true;
                }
            break;
        default:
            break;
    }
}

void TPNGGraphic::StartTransparency(const Header& header) {
    maskBits_.clear();
    if (keyKind_ == TKeyKind::None) return;
    // Sample values above the bit depth never occur in the rows.
    const uint16_t top = static_cast<uint16_t>((1u << header.BitDepth) - 1);
    if (keyKind_ != TKeyKind::PaletteIndex)
        for (uint16_t& value : keyValues_) value &= top;
    maskStride_ = (static_cast<size_t>(header.Width) + 15) / 16 * 2;
    maskBits_.assign(maskStride_ * header.Height, 0);
}

void TPNGGraphic::MarkTransparentPixels(const uint8_t* storedRow, int y, int startColumn, int columnStep,
                                        uint64_t count, int bitDepth) {
    if (maskBits_.empty()) return;
    uint8_t* mask = maskBits_.data() + static_cast<size_t>(y) * maskStride_;
    const unsigned depth = static_cast<unsigned>(bitDepth);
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
        switch (keyKind_) {
            case TKeyKind::Gray: transparent = sample(k) == keyValues_[0]; break;
            case TKeyKind::RGB:
                transparent = sample(3 * k) == keyValues_[0] && sample(3 * k + 1) == keyValues_[1] &&
                              sample(3 * k + 2) == keyValues_[2];
                break;
            case TKeyKind::PaletteIndex: transparent = transparentEntries_[sample(k) & 0xFF]; break;
            case TKeyKind::None: break;
        }
        if (!transparent) continue;
        const uint64_t x = static_cast<uint64_t>(startColumn) + k * static_cast<uint64_t>(columnStep);
        mask[x >> 3] = static_cast<uint8_t>(mask[x >> 3] | (0x80 >> (x & 7)));
    }
}

void TPNGGraphic::FinishTransparency(const Header& header) {
    if (maskBits_.empty()) return;
    // The key's colour as the bitmap shows it, for those who ask; the mask
    // decides which pixels are drawn transparent.
    const TColor color = KeyColor(header);
    if (color != clNone) SetTransparentColor(color);
    SetMaskHandle(CreateBitmap(static_cast<int>(header.Width), static_cast<int>(header.Height), 1, 1,
                               maskBits_.data()));
    std::vector<uint8_t>().swap(maskBits_);
    SetTransparent(true);
}

TColor TPNGGraphic::KeyColor(const Header& header) {
    const int depth = header.BitDepth;
    auto shownFromPalette = [&](uint32_t index) {
        PALETTEENTRY entry{};
        if (!Palette() || GetPaletteEntries(Palette(), index, 1, &entry) != 1) return clNone;
        return static_cast<TColor>(RGB(entry.peRed, entry.peGreen, entry.peBlue));
    };
    // The bitmap index of a value, as the row converter writes it.
    auto indexOf = [depth](uint16_t v) -> uint32_t {
        return depth == 16 ? ScaleWord(v, 255, 65535) : depth == 2 ? ScaleWord(v, 15, 3) : v;
    };
    switch (keyKind_) {
        case TKeyKind::Gray:
        case TKeyKind::PaletteIndex:
            return shownFromPalette(indexOf(keyValues_[0]));
        case TKeyKind::RGB: {
            TColorManager& manager = ColorConverter();
            const bool gamma = manager.TargetFlags.Contains(TConversionFlag::cfGamma);
            uint8_t rgb[3];
            for (int i = 0; i < 3; ++i) {
                rgb[i] = static_cast<uint8_t>(depth == 16 ? ScaleWord(keyValues_[i], 255, 65535) : keyValues_[i]);
                if (gamma) rgb[i] = manager.GammaLut()[rgb[i]];
            }
            return static_cast<TColor>(RGB(rgb[0], rgb[1], rgb[2]));
        }
        case TKeyKind::None:
            break;
    }
    return clNone;
}
