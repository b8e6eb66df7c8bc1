// Loading a TIFF picture: the judgement of its samples, the colour manager,
// the bitmap with its palette, and the decompressor. The strips themselves
// are read in TIFFStrips.cpp.
//
// Leniencies: a grey or palette picture with extra samples shows its first
// sample of each pixel; the fourth sample of an RGB picture is its alpha
// whatever ExtraSamples says; a colour map shorter than its depth needs
// leaves the missing entries black; grey and palette samples of 9 to 15
// bits are shown with 8. Colour samples of depths other than 8 and 16 bits
// have no converter: such a picture loads with its rows as the new bitmap
// holds them. Refused before the bitmap is made: the depths and sample
// counts that the colour manager refuses, fewer samples than the colour
// model has, tiles, two-dimensional fax data and the compressions without
// a decompressor.

#include <algorithm>

#include "CCITTDecoder.h"
#include "CheckedSize.h"
#include "GraphicStrings.h"
#include "TIFFGraphic.h"
#include "TIFFJPEGDecoder.h"
#include "ThunderDecoder.h"

using namespace GraphicStrings;

namespace {

[[noreturn]] void RaiseUnsupported(const char* feature) {
    RaiseGraphicErrorFmt(UnsupportedFeature, {feature, FormatTIFF});
}

[[noreturn]] void RaiseBadColorFormat() { RaiseGraphicErrorFmt(InvalidColorFormat, {FormatTIFF}); }

// Colour samples of each model; the rest of a pixel's samples are extra.
uint8_t ColorSamplesOf(TColorModel model) {
    switch (model) {
        case TColorModel::cmGray:
        case TColorModel::cmIndexed: return 1;
        case TColorModel::cmCMYK: return 4;
        default: return 3;
    }
}

}  // namespace

const char* TTIFFGraphic::FormatName() const { return FormatTIFF; }

TConversion TTIFFGraphic::Conversion() const {
    const TImageProperties& p = properties_;
    if (p.Flags & imTiled) RaiseUnsupported(TiledImagesAre);
    const TSampleLayout layout = JudgeSamples();
    TConversion c;
    if (p.Flags & imBigEndian) c.SourceFlags.Include(TConversionFlag::cfSwapBytes);
    if (layout.SourceModel == TColorModel::cmCIELab) c.SourceFlags.Include(TConversionFlag::cfLabByteLightness);
    c.SourceModel = layout.SourceModel;
    c.SourceBits = p.BitsPerSample;
    c.SourceSamples = layout.SourceCount;
    c.TargetModel = layout.TargetModel;
    c.TargetBits = layout.TargetBits;
    c.TargetSamples = layout.TargetCount;
    // JPEG strips come as blue, green and red, whatever the file's model.
    if (layout.SourceModel == TColorModel::cmYCbCr)
        c.Chroma = TChromaParameters{yCbCrCoefficients_, p.YCbCrSubSampling[0], p.YCbCrSubSampling[1]};
    return c;
}

TTIFFGraphic::TTIFFLoad::~TTIFFLoad() {
    if (Decoder) Decoder->FinishDecompression();
}

std::unique_ptr<TLoadContext> TTIFFGraphic::BeginLoad(TStream& stream) {
    auto load = std::make_unique<TTIFFLoad>();
    load->Layout = JudgeSamples();
    // The first directory is still in IFDEntries from ReadHeader.
    TagCardinals(stream, 273, load->StripOffsets);
    TagCardinals(stream, 279, load->StripByteCounts);
    properties_.RowBytes = static_cast<uint32_t>(load->Layout.StoredRowBytes);
    load->Decoder = CreateDecoder(stream);
    if (load->Decoder) load->Decoder->StartDecompression();
    return load;
}

HPALETTE TTIFFGraphic::BitmapPalette(TStream& stream, TLoadContext* context, const TConversion& conversion) {
    if (conversion.TargetModel == TColorModel::cmIndexed) return ColorMapPalette(stream);
    return TFormatGraphic::BitmapPalette(stream, context, conversion);
}

void TTIFFGraphic::TransferRows(TStream& stream, TLoadContext* context) {
    ReadStrips(stream, LoadContextAs<TTIFFLoad>(context));
}

// ---------------------------------------------------------------- judging the samples

TTIFFGraphic::TSampleLayout TTIFFGraphic::JudgeSamples() const {
    const TImageProperties& p = properties_;
    const uint8_t bits = p.BitsPerSample, samples = p.SamplesPerPixel;
    const TColorModel model = p.ColorModel;
    // What the colour manager's setters refuse goes first, with their texts.
    if (bits == 0 || bits > 16) TColorManager::RaiseConversionError(InvalidSampleDepth);
    if (samples == 0 || samples > 4) TColorManager::RaiseConversionError(InvalidSampleCount);
    const bool planar = p.PlanarConfiguration == 2 && samples > 1;
    JudgeCompression(planar, samples > ColorSamplesOf(model));
    // No converter shows these models; the colour manager's own refusal.
    if (model == TColorModel::cmNone) TColorManager::RaiseConversionError(ConversionUnsupported);
    // Fewer samples than the model has would be read past the row's end.
    if (samples < ColorSamplesOf(model)) RaiseBadColorFormat();

    TSampleLayout layout = model == TColorModel::cmGray || model == TColorModel::cmIndexed
                               ? IndexLikeLayout(planar)
                               : ColorLayout(planar);
    layout.Planar = planar;
    const std::optional<uint64_t> rowBytes = CheckedRowBytes(p.Width, uint64_t(bits) * (planar ? 1 : samples), 8);
    // One row of every plane must stay far below the bitmap ceiling.
    if (!rowBytes || *rowBytes > uint64_t(MaxBitmapBytes) / layout.PlanesConverted)
        RaiseGraphicErrorFmt(ImageTooLarge, {FormatTIFF});
    layout.StoredRowBytes = *rowBytes;
    return layout;
}

void TTIFFGraphic::JudgeCompression(bool planar, bool extra) const {
    const TImageProperties& p = properties_;
    switch (p.CompressionScheme) {
        case ckNone:
        case ckPackBits:
        case ckDeflate:
        case ckModifiedHuffman:
        case ckWordRunLength:
        case ckThunderScan:
            break;
        case ckFax3:
            if (TagValue(292, 0) & 1) RaiseUnsupported(CompressionSchemeIs);  // two-dimensional coding
            break;
        case ckJPEG:
            // The decoder gives blue, green, red or grey lines of interleaved strips.
            if (planar || extra ||
                (p.ColorModel != TColorModel::cmGray && p.ColorModel != TColorModel::cmRGB &&
                 p.ColorModel != TColorModel::cmYCbCr))
                RaiseUnsupported(CompressionSchemeIs);
            break;
        default:
            RaiseUnsupported(CompressionSchemeIs);
    }
    if (PredictorApplies() && p.BitsPerSample != 8 && p.BitsPerSample != 16) RaiseUnsupported(CompressionSchemeIs);
}

// Grey and palette pictures: the first sample of each pixel is shown, any
// others (alpha or not) are left out.
TTIFFGraphic::TSampleLayout TTIFFGraphic::IndexLikeLayout(bool planar) const {
    const TImageProperties& p = properties_;
    const uint8_t bits = p.BitsPerSample;
    // A palette picture with alpha is grey with alpha to the colour manager,
    // which has no converter for it at these depths.
    if (p.ColorModel == TColorModel::cmIndexed && p.AlphaPresent && p.SamplesPerPixel > 1 && bits != 8 && bits != 16)
        TColorManager::RaiseConversionError(ConversionUnsupported);
    TSampleLayout layout;
    layout.SourceModel = p.ColorModel;
    layout.TargetModel = p.ColorModel;
    // Fields of 9 to 16 bits are shown with 8, so that no converted row
    // grows past its bitmap row.
    layout.TargetBits = bits == 2 ? 4 : (bits > 8 ? 8 : bits);
    // With separate planes only the first, the colour plane, is read.
    layout.SampleStride = planar ? 1 : p.SamplesPerPixel;
    return layout;
}

// Colour pictures: shown with 24 bits, or 32 with their alpha. Depths other
// than 8 and 16 bits have no converter: their rows stay as the new bitmap
// holds them.
TTIFFGraphic::TSampleLayout TTIFFGraphic::ColorLayout(bool planar) const {
    const TImageProperties& p = properties_;
    const TColorModel model = p.ColorModel;
    // The YCbCr converter reads three samples a pixel.
    if (model == TColorModel::cmYCbCr && p.SamplesPerPixel > 3) RaiseBadColorFormat();
    const bool jpeg = p.CompressionScheme == ckJPEG;
    TSampleLayout layout;
    layout.SourceModel = jpeg ? TColorModel::cmBGR : model;
    layout.SourceCount = p.SamplesPerPixel;
    layout.TargetModel = model == TColorModel::cmRGBA ? TColorModel::cmBGRA : TColorModel::cmBGR;
    layout.TargetCount = model == TColorModel::cmCMYK ? 3 : p.SamplesPerPixel;
    layout.TargetBits = p.BitsPerSample == 16 ? 8 : p.BitsPerSample;
    layout.ConvertsRows = p.BitsPerSample == 8 || p.BitsPerSample == 16;
    layout.PlanesConverted = planar ? p.SamplesPerPixel : 1;
    return layout;
}

bool TTIFFGraphic::PredictorApplies() const {
    // Other compressions ignore the tag, as their writers do.
    return properties_.CompressionScheme == ckDeflate && properties_.Predictor == 2;
}

// ---------------------------------------------------------------- palette

HPALETTE TTIFFGraphic::ColorMapPalette(TStream& stream) {
    uint32_t count = 0;
    TagValueAndCount(320, count, 0);
    const uint32_t entries = count / 3;
    if (entries == 0) return nullptr;  // no colour map: the bitmap keeps its default palette
    if (count > colorMapBuffer_.size()) RaiseGraphicErrorFmt(InvalidPalette, {FormatTIFF});
    TCardinalArray values;
    TagCardinals(stream, 320, values);
    colorMapBuffer_.fill(0);
    for (size_t i = 0; i < values.size(); ++i) colorMapBuffer_[i] = static_cast<uint16_t>(values[i]);

    // The values are this machine's numbers already: no swapping here.
    TColorManager& manager = ColorConverter();
    const TConversionFlags sourceFlags = manager.SourceFlags;
    manager.SourceFlags.Exclude(TConversionFlag::cfSwapBytes);
    const uint16_t* map = colorMapBuffer_.data();
    HPALETTE palette = manager.BuildColorPalette({map, map + count / 3, map + 2 * count / 3},
                                                 TPaletteSource::psPlanar16, entries, false);
    manager.SourceFlags = sourceFlags;
    return palette;
}

// ---------------------------------------------------------------- decompressor

std::unique_ptr<TDecoder> TTIFFGraphic::CreateDecoder(TStream& stream) {
    const bool reversed = (properties_.Flags & imReversedBits) != 0;
    const uint32_t options = TagValue(292, 0);
    switch (properties_.CompressionScheme) {
        case ckPackBits: return std::make_unique<TPackbitsRLEDecoder>();
        case ckFax3: return std::make_unique<TCCITTFax3Decoder>(options, reversed, false, properties_.Width);
        case ckModifiedHuffman: return std::make_unique<TCCITTMHDecoder>(options, reversed, false, properties_.Width);
        case ckWordRunLength: return std::make_unique<TCCITTMHDecoder>(options, reversed, true, properties_.Width);
        case ckDeflate: return std::make_unique<TLZ77Decoder>(1, true);
        case ckJPEG:
            TagBytes(stream, 347, properties_.JPEGTables);
            return std::make_unique<TTIFFJPEGDecoder>(properties_);
        case ckThunderScan: return std::make_unique<TThunderDecoder>(properties_.Width);
        default: return nullptr;  // uncompressed; the other kinds were refused by JudgeSamples
    }
}
