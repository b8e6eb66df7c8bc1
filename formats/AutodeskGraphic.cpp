// The Autodesk reader: a 32-byte little-endian header, 256 palette entries of
// 6-bit red, green and blue, then the rows from the top without padding.
//
// What it tolerates, and why:
// - Pixel rows cut short by the end of the file: the picture loads, the
//   missing pixels stay black (index 0), as the format's own viewers showed
//   a cel saved incompletely.
// - Palette values above 63 are taken as 63, so that no colour wraps.
// A header other than 8 bits per pixel and no compression, one shorter than
// 32 bytes, or a zero or too large picture is refused.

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
    uint8_t bytes[HeaderSize];
    if (stream.Read(bytes, HeaderSize) != HeaderSize) return false;  // shorter than a header
    const Header h = ParseAutodeskHeader(bytes);
    if (h.signature != Signature) return false;
    if (h.bitsPerPixel != 8 || h.compression != 0) RaiseGraphicErrorFmt(InvalidImage, {FormatAutodesk});
    CheckImageSize(h.width, h.height, 8, FormatAutodesk);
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

void TAutodeskGraphic::ReadPalette(TStream& stream) {
    uint8_t values[768] = {};
    stream.Read(values, sizeof values);  // a short palette leaves black entries
    LOGPALETTE palette{0x300, 256, {}};
    for (int i = 0; i < 256; ++i) {
        auto widen = [&](int component) { return uint8_t(std::min<uint8_t>(values[3 * i + component], 63) << 2); };
        palette.palPalEntry[i] = PALETTEENTRY{widen(0), widen(1), widen(2), 0};
    }
    SetPalette(CreatePalette(&palette));
}

void TAutodeskGraphic::ReadRows(TStream& stream) {
    const int width = static_cast<int>(properties_.Width), height = static_cast<int>(properties_.Height);
    bool ended = false;
    for (int y = 0; y < height; ++y) {
        // Once the file has ended every further row stays as the new bitmap had it.
        if (!ended) ended = stream.Read(ScanLine(y), width) != width;
        ReportRow(y, height);
    }
}

void TAutodeskGraphic::LoadFromStream(TStream& stream) {
    SetHandle(nullptr);
    startPosition_ = stream.Position();
    sourceStream_ = &stream;
    if (!ReadHeader(stream, 0)) RaiseGraphicErrorFmt(InvalidImage, {FormatAutodesk});
    stream.SetPosition(startPosition_ + HeaderSize);
    progressBand_ = Rect(0, 0, static_cast<int>(properties_.Width), 1);
    ReportStage(TProgressStage::psStarting, Transfering);
    SetPixelFormat(TPixelFormat::pf8bit);
    ReadPalette(stream);
    SetSize(static_cast<int>(properties_.Width), static_cast<int>(properties_.Height));
    ReadRows(stream);
    ReportStage(TProgressStage::psEnding, "");
}
