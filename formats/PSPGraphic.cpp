// The Paint Shop Pro reader: file header, picture attributes, the walk over
// the blocks and the palette. The layers and their channels are in
// PSPLayers.cpp.
//
// What it tolerates in files, and why:
// - Blocks other than the palette and the layer start are skipped by their
//   stated length, and so is whatever a chunk holds beyond the fields read:
//   later versions of the format add fields at the ends of chunks.
// - A palette of more than 256 entries: the first 256 are used.
// - A greyscale picture without a palette block is shown on a grey ramp.
// - Layers other than raster layers are skipped, and so are channels other
//   than the image channels and the transparency mask (user masks,
//   selections, thumbnails); only the first raster layer is shown, and of a
//   channel repeated within it the first.
// - A 24-bit layer of more than three channels is shown with alpha, from its
//   composite channel or its transparency mask, opaque when it has neither;
//   grey and indexed pictures show their composite channel whatever the
//   count.
// - A layer's channels fill buffers of the picture's whole rows, zero at the
//   start: a channel missing, smaller than the picture or packed short leaves
//   its part zero; one that unpacks long is cut at the buffer's end.
//
// What a file costs: a channel's buffer has room for what its packed bytes
// can make (run-length packets make at most 64 bytes per packed byte,
// deflate at most 1032), and only the rows and pixels that data reach are
// converted; the rest of the bitmap stays as made, zero.
//
// Rows of a 4-bit channel are padded to a multiple of four bytes, as in the
// files Paint Shop Pro's peers read; 1-bit rows take (width + 7) div 8 bytes,
// 8-bit rows (and each channel of a 24-bit picture) width bytes.

#include "PSPGraphic.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cfloat>
#include <climits>

#include "FieldReader.h"
#include "GraphicStrings.h"
#include "PSPLoad.h"

using namespace GraphicStrings;

GRAPHIC_CLASS_IMPLEMENTATION(TPSPGraphic, TFormatGraphic)

namespace {

constexpr int HeaderSize = 36;
constexpr char Signature[] = "Paint Shop Pro Image File";
constexpr size_t SignatureLength = sizeof Signature - 1;
constexpr int MajorVersionField = 32;
constexpr int AttributesSize = 42;
constexpr uint8_t BlockMarker = 0x7E;
constexpr uint16_t PaletteBlock = 2, LayerStartBlock = 3;
constexpr uint32_t LargestPalette = 256;
constexpr uint8_t PerCentimetre = 2;

bool SignatureMatches(const uint8_t* bytes) {
    for (size_t i = 0; i < SignatureLength; ++i)
        if (std::tolower(bytes[i]) != std::tolower(static_cast<unsigned char>(Signature[i]))) return false;
    return true;
}

// Resolutions are doubles in the file and singles in the properties; a value
// no single holds is kept at the largest one.
float ResolutionOf(double value) { return static_cast<float>(std::clamp(value, -double(FLT_MAX), double(FLT_MAX))); }

}  // namespace

bool TPSPGraphic::RecognizeStream(TStream& stream) const {
    uint8_t header[HeaderSize];
    return PeekHeader(stream, header, HeaderSize) && SignatureMatches(header) &&
           LoadU16LE(header + MajorVersionField) >= 3;
}

bool TPSPGraphic::ReadHeader(TStream& stream, uint32_t pictureIndex) {
    TFormatGraphic::ReadHeader(stream, pictureIndex);
    uint8_t header[HeaderSize];
    stream.ReadBuffer(header, HeaderSize);
    const uint16_t major = LoadU16LE(header + MajorVersionField);
    if (!SignatureMatches(header) || major < 3) return false;
    properties_.FormatVersion = major;
    // The first block holds the attributes, whatever its identifier says.
    TBlockHeader first;
    if (!NextBlock(stream, first)) RaiseEndOfData();
    ReadAttributes(stream);
    stream.SetPosition(first.End);
    return true;
}

bool TPSPGraphic::NextBlock(TStream& stream, TBlockHeader& block) const {
    if (stream.Position() >= stream.Size()) return false;
    TStreamFieldReader reader(stream);
    uint8_t marker[4];
    reader.Bytes(marker, sizeof marker);
    block.Marker = marker[0];
    block.Identifier = reader.U16();
    if (properties_.FormatVersion == 3) reader.U32();  // the initial data length
    block.Length = reader.U32();
    block.End = stream.Position() + int64_t(block.Length);
    return true;
}

void TPSPGraphic::ReadAttributes(TStream& stream) {
    TStreamFieldReader reader(stream);
    if (properties_.FormatVersion >= 4) reader.U32();  // the chunk length
    uint8_t bytes[AttributesSize];
    reader.Bytes(bytes, AttributesSize);
    TFieldReader fields(bytes, AttributesSize);
    TImageProperties& p = properties_;
    p.Width = fields.U32();
    p.Height = fields.U32();
    const uint32_t low = fields.U32();
    double resolution = std::bit_cast<double>(uint64_t(fields.U32()) << 32 | low);
    if (fields.U8() == PerCentimetre) resolution *= 2.54;
    p.XResolution = p.YResolution = ResolutionOf(resolution);
    const uint16_t compression = fields.U16();
    const uint16_t bitDepth = fields.U16();
    fields.Skip(2 + 4);  // plane count, colour count
    const bool greyscale = fields.U8() != 0;

    if (bitDepth == 24) {
        p.BitsPerSample = 8;
        p.SamplesPerPixel = 3;
        p.ColorModel = TColorModel::cmRGB;
    } else {
        p.BitsPerSample = static_cast<uint8_t>(bitDepth);
        p.SamplesPerPixel = 1;
        p.ColorModel = greyscale ? TColorModel::cmGray : TColorModel::cmIndexed;
    }
    p.PixelBits = static_cast<uint8_t>(p.BitsPerSample * p.SamplesPerPixel);
    switch (compression) {
        case 0: p.CompressionScheme = ckNone; break;
        case 1: p.CompressionScheme = ckRunLength; break;
        case 2: p.CompressionScheme = ckDeflate; break;
        case 3: p.CompressionScheme = ckJPEG; break;
        default: p.CompressionScheme = ckUnknown; break;
    }
}

const char* TPSPGraphic::FormatName() const { return FormatPSP; }

TConversion TPSPGraphic::Conversion() const {
    const TImageProperties& p = properties_;
    TConversion c;
    c.SourceBits = c.TargetBits = p.BitsPerSample;
    c.SourceSamples = c.TargetSamples = p.SamplesPerPixel;
    c.SourceModel = p.ColorModel;
    c.TargetModel = p.ColorModel == TColorModel::cmRGB ? TColorModel::cmBGR : p.ColorModel;
    return c;
}

// Bytes from one row of a channel to the next; a depth without rows here
// is refused.
uint64_t TPSPGraphic::RowStep() const {
    const uint64_t width = properties_.Width;
    switch (properties_.BitsPerSample) {
        case 1: return (width + 7) / 8;
        case 4: return ((width + 1) / 2 + 3) & ~uint64_t(3);
        case 8: return width;  // and each channel of a 24-bit picture
        default: RaiseGraphicErrorFmt(InvalidColorFormat, {FormatPSP});
    }
}

bool TPSPGraphic::ZeroSideLoadsEmpty() {
    RowStep();
    return true;
}

std::unique_ptr<TLoadContext> TPSPGraphic::BeginLoad(TStream& stream) {
    const TImageProperties& p = properties_;
    const uint64_t rowStep = RowStep();
    // JPEG, the one other scheme of the format, has no decoder here.
    if (p.CompressionScheme != ckNone && p.CompressionScheme != ckRunLength && p.CompressionScheme != ckDeflate)
        RaiseGraphicErrorFmt(UnsupportedFeature, {CompressionSchemeIs, FormatPSP});
    auto load = std::make_unique<TLoad>(rowStep);
    // ReadHeader left the stream at the end of the attributes block, where
    // the walk begins.
    WalkBlocks(stream, *load);
    return load;
}

void TPSPGraphic::WalkBlocks(TStream& stream, TLoad& load) {
    TBlockHeader block;
    while (NextBlock(stream, block) && block.Marker == BlockMarker) {
        if (block.Identifier == PaletteBlock) load.TakePalette(stream, properties_.FormatVersion);
        else if (block.Identifier == LayerStartBlock && !load.LayerLoaded) SearchLayers(stream, block.End, load);
        stream.SetPosition(block.End);
    }
}

void TPSPGraphic::SetUpBitmap(TStream& stream, TLoadContext* context, const TConversion& conversion) {
    if (!LoadContextAs<TLoad>(context).WithAlpha) return TFormatGraphic::SetUpBitmap(stream, context, conversion);
    TConversion withAlpha = conversion;
    withAlpha.SourceModel = TColorModel::cmRGBA;
    withAlpha.TargetModel = TColorModel::cmBGRA;
    withAlpha.SourceSamples = withAlpha.TargetSamples = 4;
    // The size judged again at the depth of the bitmap now made.
    CheckImageSize(properties_.Width, properties_.Height, 32, FormatPSP);
    ColorConverter().SetConversion(withAlpha);
    TFormatGraphic::SetUpBitmap(stream, context, withAlpha);
}

// The file's palette where it has one, else the grey ramp of a grey picture.
HPALETTE TPSPGraphic::BitmapPalette(TStream& stream, TLoadContext* context, const TConversion& conversion) {
    const TLoad& load = LoadContextAs<TLoad>(context);
    if (!load.HasPalette) return TFormatGraphic::BitmapPalette(stream, context, conversion);
    return ColorConverter().BuildColorPalette({load.Palette}, TPaletteSource::psQuad8, load.PaletteCount, true);
}

void TPSPGraphic::TLoad::TakePalette(TStream& stream, uint32_t formatVersion) {
    TStreamFieldReader reader(stream);
    if (formatVersion >= 4) reader.U32();  // the chunk length
    PaletteCount = std::min(reader.U32(), LargestPalette);
    reader.Bytes(Palette, 4 * PaletteCount);
    HasPalette = true;
}
