// The Autodesk reader: a 32-byte little-endian header, 256 palette entries of
// 6-bit red, green and blue, then the rows from the top without padding.
//
// What it tolerates, and why:
// - Pixel rows cut short by the end of the file: the picture loads, the
//   missing pixels stay black (index 0), as the format's own viewers showed
//   a cel saved incompletely.
// - Palette values above 63 are taken as 63, so that no colour wraps.
// - A bits-per-pixel byte other than 8, or a compression byte other than 0:
//   the data are read as 8-bit uncompressed pixels, as the format's loaders
//   did; only the format test (RecognizeStream) looks at them.
// - A header cut short: the fields it does not hold read as 0.
// A signature other than 0x9119, or a zero or too large picture, is refused.

#include "AutodeskGraphic.h"

#include <algorithm>

#include "FieldReader.h"
#include "GraphicStrings.h"

using namespace GraphicStrings;

GRAPHIC_CLASS_IMPLEMENTATION(TAutodeskGraphic, TFormatGraphic)

namespace {

constexpr uint16_t Signature = 0x9119;
constexpr int HeaderSize = 32;

struct Header {
    uint16_t signature = 0, width = 0, height = 0;
    uint8_t bitsPerPixel = 0, compression = 0;
};

Header ParseAutodeskHeader(const uint8_t* bytes) {
    TFieldReader in(bytes, HeaderSize);
    Header h;
    h.signature = in.U16();
    h.width = in.U16();
    h.height = in.U16();
    in.Skip(4);  // offsets on the screen
    h.bitsPerPixel = in.U8();
    h.compression = in.U8();
    return h;
}

}  // namespace

bool TAutodeskGraphic::RecognizeStream(TStream& stream) const {
    uint8_t bytes[HeaderSize];
    if (!PeekHeader(stream, bytes, HeaderSize)) return false;
    const Header h = ParseAutodeskHeader(bytes);
    return h.signature == Signature && h.bitsPerPixel == 8 && h.compression == 0;
}

bool TAutodeskGraphic::ReadHeader(TStream& stream, uint32_t pictureIndex) {
    TFormatGraphic::ReadHeader(stream, pictureIndex);
    uint8_t bytes[HeaderSize] = {};
    stream.Read(bytes, HeaderSize);  // a short header leaves its missing fields 0
    const Header h = ParseAutodeskHeader(bytes);
    if (h.signature != Signature) return false;
    TImageProperties& p = properties_;
    p.Width = h.width;
    p.Height = h.height;
    p.ColorModel = TColorModel::cmIndexed;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 1;
    p.PixelBits = 8;
    p.CompressionScheme = ckNone;
    return true;
}

const char* TAutodeskGraphic::FormatName() const { return FormatAutodesk; }

// The rows follow the palette at once: there is no preparing stage.
const char* TAutodeskGraphic::FirstStage() const { return Transfering; }

HPALETTE TAutodeskGraphic::BitmapPalette(TStream& stream, TLoadContext*, const TConversion&) {
    stream.SetPosition(startPosition_ + HeaderSize);
    uint8_t values[768] = {};
    stream.Read(values, sizeof values);  // a short palette leaves black entries
    LOGPALETTE palette{0x300, 256, {}};
    for (int i = 0; i < 256; ++i) {
        auto widen = [&](int component) { return uint8_t(std::min<uint8_t>(values[3 * i + component], 63) << 2); };
        palette.palPalEntry[i] = PALETTEENTRY{widen(0), widen(1), widen(2), 0};
    }
    return CreatePalette(&palette);
}

void TAutodeskGraphic::TransferRows(TStream& stream, TLoadContext*) {
    const int width = int(properties_.Width), height = int(properties_.Height);
    bool ended = false;
    for (int y = 0; y < height; ++y) {
        // Once the file has ended every further row stays as the new bitmap had it.
        if (!ended) ended = stream.Read(ScanLine(y), width) != width;
        ReportRow(y, height);
    }
}
