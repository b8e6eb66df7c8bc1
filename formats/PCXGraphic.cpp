// The ZSoft Paintbrush (PCX) reader: header, palette choice and the planes of
// each row.
//
// Leniencies, each because files in use need it:
// - Any encoding byte other than 1 reads as plain data, and the loader does
//   not judge the version byte (only version 3 changes the palette).
// - Bytes per line beyond what the width needs are padding and skipped.
// - Picture data that ends early, plain or run-length, leaves the rest of the
//   picture at index 0 (black in 24-bit pictures): what is there is shown,
//   and rows no data reach are not converted (fresh bitmap rows are 0).
// - A 256-colour file without the palette marker gets a grey ramp when its
//   header says grey, and keeps the bitmap's default palette otherwise; a
//   file too short to hold the palette is read without one.
// - The alpha plane of a four-plane 8-bit picture is not used.
// - Three 1-bit planes make 3-bit indices, as four make 4-bit ones.
// Rows are read one at a time, run-length runs carried from one row into the
// next, so a file costs one row's buffer whatever size it claims.

#include "PCXGraphic.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "FieldReader.h"
#include "GraphicCompression.h"
#include "GraphicStrings.h"

using namespace GraphicStrings;

namespace {

constexpr uint8_t MakerPCX = 10;
constexpr uint8_t MakerScreenCapture = 205;
constexpr uint8_t MakerContentTest = 12;
constexpr uint8_t PaletteMarker = 12;
constexpr uint16_t PaletteInfoGrey = 2;

TPCXGraphic::THeader ParseHeader(const uint8_t* bytes) {
    TFieldReader fields(bytes, TPCXGraphic::HeaderSize);
    TPCXGraphic::THeader header;
    header.Maker = fields.U8();
    header.Version = fields.U8();
    header.Encoding = fields.U8();
    header.BitsPerPixel = fields.U8();
    header.XMinimum = fields.U16();
    header.YMinimum = fields.U16();
    header.XMaximum = fields.U16();
    header.YMaximum = fields.U16();
    header.HorizontalResolution = fields.U16();
    header.VerticalResolution = fields.U16();
    fields.Bytes(header.ColorMap, sizeof header.ColorMap);
    fields.Skip(1);  // reserved
    header.Planes = fields.U8();
    header.BytesPerLine = fields.U16();
    header.PaletteInfo = fields.U16();
    return header;
}

// Each bit of a plane byte moved to the lowest bit of its own nibble, the
// first pixel (the byte's top bit) in the top nibble.
constexpr std::array<uint32_t, 256> MakeBitSpread() {
    std::array<uint32_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8; ++k)
            if (b & (0x80u >> k)) table[b] |= 1u << (28 - 4 * k);
    return table;
}
constexpr std::array<uint32_t, 256> BitSpread = MakeBitSpread();

}  // namespace

GRAPHIC_CLASS_IMPLEMENTATION(TPCXGraphic, TFormatGraphic)

TPCXGraphic::TPCXGraphic() = default;
TPCXGraphic::~TPCXGraphic() = default;

TPCXGraphic::TRowKind TPCXGraphic::RowKindOf(uint8_t bitsPerPixel, uint8_t planes) {
    const bool wide = bitsPerPixel >= 9 && bitsPerPixel <= 16;
    switch (planes) {
        case 1:
            if (bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8)
                return TRowKind::Indexed;
            if (bitsPerPixel == 3 || wide) return TRowKind::AsStored;
            return TRowKind::None;
        case 3:
        case 4:
            // Three bit planes make the indices of eight colours, as four
            // make sixteen.
            if (bitsPerPixel == 1) return TRowKind::BitPlanes;
            if (bitsPerPixel == 8) return TRowKind::ColorPlanes;
            if (wide || (planes == 3 && bitsPerPixel >= 2 && bitsPerPixel <= 7)) return TRowKind::AsStored;
            return TRowKind::None;
        default:
            return TRowKind::None;
    }
}

bool TPCXGraphic::RecognizeStream(TStream& stream) const {
    uint8_t bytes[HeaderSize];
    if (!PeekHeader(stream, bytes, HeaderSize)) return false;
    const THeader header = ParseHeader(bytes);
    // The content test knows makers 10 and 12, not the loader's 205.
    return (header.Maker == MakerPCX || header.Maker == MakerContentTest) &&
           (header.Version == 0 || header.Version == 2 || header.Version == 3 || header.Version == 5) &&
           header.Encoding <= 1;
}

bool TPCXGraphic::ReadHeader(TStream& stream, uint32_t pictureIndex) {
    TFormatGraphic::ReadHeader(stream, pictureIndex);
    uint8_t bytes[HeaderSize];
    stream.ReadBuffer(bytes, HeaderSize);
    header_ = ParseHeader(bytes);
    if (header_.Maker != MakerPCX && header_.Maker != MakerScreenCapture) return false;
    // A window whose maximum lies just before its minimum has no pixels and
    // loads empty; one turned further over is no picture.
    if (header_.XMaximum + 1 < header_.XMinimum || header_.YMaximum + 1 < header_.YMinimum) return false;

    TImageProperties& p = properties_;
    p.Width = uint32_t(header_.XMaximum) - header_.XMinimum + 1;
    p.Height = uint32_t(header_.YMaximum) - header_.YMinimum + 1;
    p.BitsPerSample = header_.BitsPerPixel;
    p.SamplesPerPixel = header_.Planes;
    p.PixelBits = static_cast<uint8_t>(header_.BitsPerPixel * header_.Planes);
    p.ColorModel = p.PixelBits <= 8 ? TColorModel::cmIndexed : TColorModel::cmRGB;
    p.CompressionScheme = header_.Encoding == 1 ? ckRunLength : ckNone;
    p.XResolution = header_.HorizontalResolution;
    p.YResolution = header_.VerticalResolution;

    // A layout without a conversion is refused by the load, with its own
    // message; the row size means something only for the others.
    const TRowKind kind = RowKindOf(header_.BitsPerPixel, header_.Planes);
    return kind == TRowKind::None || header_.BytesPerLine >= (uint64_t(p.Width) * header_.BitsPerPixel + 7) / 8;
}

const char* TPCXGraphic::FormatName() const { return FormatPCXOrSCR; }

// The colour manager converts index rows and the red, green and blue planes;
// three and four bit planes are combined here into 4-bit indices. A layout
// without a conversion hands the header's depth and plane count on as they
// stand, so that the colour manager judges them first with its own
// messages; BeginLoad then refuses the layout.
TConversion TPCXGraphic::Conversion() const {
    const TImageProperties& p = properties_;
    const TRowKind kind = RowKindOf(header_.BitsPerPixel, header_.Planes);
    TConversion c;
    c.SourceModel = c.TargetModel = TColorModel::cmIndexed;
    if (kind == TRowKind::None) {
        c.SourceBits = c.TargetBits = p.BitsPerSample;
        c.SourceSamples = c.TargetSamples = p.SamplesPerPixel;
        return c;
    }
    if (kind == TRowKind::AsStored) {
        // The header's layout as it stands, through one pointer a row.
        const bool indexed = p.ColorModel == TColorModel::cmIndexed;
        c.SourceModel = p.ColorModel;
        c.TargetModel = indexed ? TColorModel::cmIndexed : TColorModel::cmBGR;
        c.SourceBits = c.TargetBits = p.BitsPerSample;
        c.SourceSamples = c.TargetSamples = p.SamplesPerPixel;
        return c;
    }
    const bool color = kind == TRowKind::ColorPlanes;
    const uint8_t indexBits = kind == TRowKind::BitPlanes ? 4 : p.BitsPerSample;
    c.SourceModel = color ? TColorModel::cmRGB : TColorModel::cmIndexed;
    c.TargetModel = color ? TColorModel::cmBGR : TColorModel::cmIndexed;
    c.SourceBits = indexBits;
    c.TargetBits = indexBits == 2 ? 4 : indexBits;
    c.SourceSamples = c.TargetSamples = color ? 3 : 1;
    return c;
}

std::unique_ptr<TLoadContext> TPCXGraphic::BeginLoad(TStream& stream) {
    if (RowKindOf(header_.BitsPerPixel, header_.Planes) == TRowKind::None)
        RaiseGraphicErrorFmt(InvalidColorFormat, {FormatPCX});
    // The data run to the end of the stream, less the 256-colour table
    // where one is there.
    const int64_t dataStart = startPosition_ + HeaderSize;
    const bool hasTrailer = ColorConverter().PixelFormatOf(1) == TPixelFormat::pf8bit && HasPaletteTrailer(stream);
    const int64_t dataSize = std::max<int64_t>(stream.Size() - dataStart, 0) - (hasTrailer ? TrailerSize : 0);
    stream.SetPosition(dataStart);
    return std::make_unique<TLineSource>(stream, dataSize, properties_.CompressionScheme == ckRunLength, hasTrailer);
}

HPALETTE TPCXGraphic::BitmapPalette(TStream& stream, TLoadContext* context, const TConversion& conversion) {
    const TPixelFormat format = conversion.PixelFormat();
    if (format != TPixelFormat::pf1bit && format != TPixelFormat::pf4bit && format != TPixelFormat::pf8bit)
        return nullptr;
    return PCXPalette(stream, format, LoadContextAs<TLineSource>(context).HasTrailer());
}

// Whether the stream ends in the 256-colour table: its marker stands 769
// bytes before the end, after the header.
bool TPCXGraphic::HasPaletteTrailer(TStream& stream) const {
    const int64_t trailer = stream.Size() - TrailerSize;
    if (trailer < startPosition_ + HeaderSize) return false;
    uint8_t marker = 0;
    stream.SetPosition(trailer);
    return stream.Read(&marker, 1) == 1 && marker == PaletteMarker;
}

// The palette of an indexed picture (ApplyPCXPalette): the platform's 16
// colours for version 3, which has no palette of its own, black and white,
// the header's 16 colours or a grey ramp, or the table at the end of the
// file; nullptr keeps the bitmap's default palette.
HPALETTE TPCXGraphic::PCXPalette(TStream& stream, TPixelFormat format, bool hasTrailer) {
    const TColorManager& manager = ColorConverter();
    const bool grey = header_.PaletteInfo == PaletteInfoGrey;
    if (header_.Version == 3 && format != TPixelFormat::pf1bit) return CopyPalette(SystemPalette16());
    if (format == TPixelFormat::pf1bit) return manager.BuildGrayPalette(false);
    if (format == TPixelFormat::pf4bit)
        return grey ? manager.BuildGrayPalette(false)
                    : manager.BuildColorPalette({header_.ColorMap}, TPaletteSource::psTriple8, 16, false);
    if (hasTrailer) {
        const int64_t position = stream.Position();
        uint8_t table[TrailerSize - 1] = {};
        stream.SetPosition(stream.Size() - TrailerSize + 1);
        stream.Read(table, sizeof table);
        stream.SetPosition(position);
        return manager.BuildColorPalette({table}, TPaletteSource::psTriple8, 256, false);
    }
    return grey ? manager.BuildGrayPalette(false) : nullptr;
}

TPCXGraphic::TLineSource::TLineSource(TStream& stream, int64_t dataSize, bool runLength, bool hasTrailer)
    : stream_(stream), left_(std::max<int64_t>(dataSize, 0)), runLength_(runLength), hasTrailer_(hasTrailer) {
    // One byte more than a chunk, for a run's control byte carried over, so
    // that every read asks for a whole chunk.
    if (runLength_) chunk_.resize(size_t(std::min<int64_t>(left_, ChunkSize) + 1));
}

bool TPCXGraphic::TLineSource::Next(uint8_t* line, size_t lineSize) {
    uint8_t* out = line;
    uint8_t* const end = line + lineSize;
    if (!runLength_) {
        const int64_t wanted = std::min<int64_t>(int64_t(lineSize), left_);
        const int64_t read = wanted > 0 ? stream_.Read(line, wanted) : 0;
        left_ = read < wanted ? 0 : left_ - read;
        out += read;
    } else {
        while (out < end) {
            void* source = chunk_.data() + begin_;
            void* dest = out;
            decoder_.Decompress(source, dest, int64_t(end_ - begin_), end - out);
            begin_ = size_t(static_cast<uint8_t*>(source) - chunk_.data());
            out = static_cast<uint8_t*>(dest);
            if (out == end || !Refill()) break;
        }
    }
    std::memset(out, 0, size_t(end - out));
    return out > line;
}

// Moves the bytes not yet decoded (a run's control byte at most) to the
// front of the chunk and reads more behind them; false when none came.
bool TPCXGraphic::TLineSource::Refill() {
    if (left_ == 0) return false;
    const size_t kept = end_ - begin_;
    std::memmove(chunk_.data(), chunk_.data() + begin_, kept);
    begin_ = 0;
    end_ = kept;
    const int64_t wanted = std::min<int64_t>(int64_t(chunk_.size() - kept), left_);
    const int64_t read = wanted > 0 ? stream_.Read(chunk_.data() + kept, wanted) : 0;
    left_ = read < wanted ? 0 : left_ - read;
    end_ += size_t(read);
    return read > 0;
}

void TPCXGraphic::TransferRows(TStream&, TLoadContext* context) {
    TLineSource& lines = LoadContextAs<TLineSource>(context);
    const TRowKind kind = RowKindOf(header_.BitsPerPixel, header_.Planes);
    const int width = static_cast<int>(properties_.Width);
    const int height = static_cast<int>(properties_.Height);
    const size_t planeBytes = header_.BytesPerLine;
    std::vector<uint8_t> buffer(header_.Planes * planeBytes);
    const uint8_t* line = buffer.data();
    TColorManager& manager = ColorConverter();
    for (int y = 0; y < height; ++y) {
        if (!lines.Next(buffer.data(), buffer.size())) {
            ReportRow(y, height);
            continue;
        }
        void* row = ScanLine(y);
        if (kind == TRowKind::BitPlanes)
            CombineBitPlanes(line, static_cast<uint8_t*>(row));
        else if (kind == TRowKind::ColorPlanes)
            manager.ConvertLine({line, line + planeBytes, line + 2 * planeBytes}, row, uint32_t(width), 0xFF);
        else
            manager.ConvertLine({line}, row, uint32_t(width), 0xFF);
        ReportRow(y, height);
    }
}

// A pixel's 4-bit index takes bit n from plane n; planes beyond the file's
// count give 0 bits. Each plane byte holds eight pixels, which make four
// bytes of the bitmap row.
void TPCXGraphic::CombineBitPlanes(const uint8_t* line, uint8_t* row) const {
    const int width = static_cast<int>(properties_.Width);
    const size_t planeBytes = header_.BytesPerLine;
    for (int column = 0; column * 8 < width; ++column) {
        uint32_t nibbles = 0;
        for (int plane = 0; plane < header_.Planes; ++plane)
            nibbles |= BitSpread[line[plane * planeBytes + size_t(column)]] << plane;
        const int pixelsLeft = width - column * 8;
        // Pixels past the width stay 0, as the row's padding does.
        if (pixelsLeft < 8) nibbles &= ~(0xFFFFFFFFu >> (4 * pixelsLeft));
        uint8_t* out = row + 4 * size_t(column);
        out[0] = static_cast<uint8_t>(nibbles >> 24);
        out[1] = static_cast<uint8_t>(nibbles >> 16);
        out[2] = static_cast<uint8_t>(nibbles >> 8);
        out[3] = static_cast<uint8_t>(nibbles);
    }
}
