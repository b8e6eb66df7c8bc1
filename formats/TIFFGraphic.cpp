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

// Releases what one load holds and sends the ending progress report, on
// every path; never raises, so that it cannot hide the error that ended the
// load.
class TTIFFGraphic::TLoadCleanup {
public:
    explicit TLoadCleanup(TTIFFGraphic& picture) : picture_(picture) {}
    ~TLoadCleanup() {
        try {
            picture_.ReportStage(TProgressStage::psEnding, "");
        } catch (...) {
        }
        if (picture_.decoder_) picture_.decoder_->FinishDecompression();
        picture_.decoder_.reset();
        picture_.stripBuffer_.Release();
        std::vector<uint8_t>().swap(picture_.packedBuffer_);
        TCardinalArray().swap(picture_.stripOffsets_);
        TCardinalArray().swap(picture_.stripByteCounts_);
    }

private:
    TTIFFGraphic& picture_;
};

void TTIFFGraphic::LoadFromStream(TStream& stream) {
    SetHandle(nullptr);
    startPosition_ = stream.Position();
    if (!ReadHeader(stream, 0)) RaiseGraphicErrorFmt(InvalidImage, {FormatTIFF});
    progressBand_ = Rect(0, 0, 0, 1);
    TLoadCleanup cleanup(*this);
    if (properties_.Flags & imTiled) RaiseUnsupported(TiledImagesAre);
    ReportStage(TProgressStage::psStarting, Preparing);

    // The first directory is still in IFDEntries from ReadHeader.
    TagCardinals(stream, 273, stripOffsets_);
    TagCardinals(stream, 279, stripByteCounts_);
    TSampleLayout layout = JudgeSamples();
    ConfigureColorManager(layout);
    layout.Format = ColorConverter().PixelFormatOf(1);
    CheckImageSize(properties_.Width, properties_.Height, unsigned(BitsPerPixelOf(layout.Format)), FormatTIFF);

    SetPixelFormat(layout.Format);
    SetWidth(static_cast<int>(properties_.Width));
    SetHeight(static_cast<int>(properties_.Height));
    progressBand_.Right = static_cast<int>(properties_.Width);
    if (layout.TargetModel == TColorModel::cmIndexed) TakeColorMap(stream);
    else if (layout.TargetModel == TColorModel::cmGray)
        SetPalette(ColorConverter().BuildGrayPalette((properties_.Flags & imMinIsWhite) != 0));

    properties_.RowBytes = static_cast<uint32_t>(layout.StoredRowBytes);
    decoder_ = CreateDecoder(stream);
    if (decoder_) decoder_->StartDecompression();
    ReportStage(TProgressStage::psEnding, "");
    ReportStage(TProgressStage::psStarting, Transfering);
    ReadStrips(stream, layout);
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

// ---------------------------------------------------------------- colour manager and palette

void TTIFFGraphic::ConfigureColorManager(const TSampleLayout& layout) {
    TColorManager& manager = ColorConverter();
    manager.SourceFlags = {};
    if (properties_.Flags & imBigEndian) manager.SourceFlags.Include(TConversionFlag::cfSwapBytes);
    if (layout.SourceModel == TColorModel::cmCIELab) manager.SourceFlags.Include(TConversionFlag::cfLabByteLightness);
    // The manager outlives one load: a gamma set for another picture must
    // not carry over.
    manager.TargetFlags = {};
    manager.SetSourceSampleBits(properties_.BitsPerSample);
    manager.SetTargetSampleBits(layout.TargetBits);
    manager.SetSourceModel(layout.SourceModel);
    manager.SetTargetModel(layout.TargetModel);
    manager.SetSourceSampleCount(layout.SourceCount);
    manager.SetTargetSampleCount(layout.TargetCount);
    // JPEG strips come as blue, green and red, whatever the file's model.
    if (layout.SourceModel == TColorModel::cmYCbCr)
        manager.SetChromaParameters(yCbCrCoefficients_, properties_.YCbCrSubSampling[0],
                                    properties_.YCbCrSubSampling[1]);
}

void TTIFFGraphic::TakeColorMap(TStream& stream) {
    uint32_t count = 0;
    TagValueAndCount(320, count, 0);
    const uint32_t entries = count / 3;
    if (entries == 0) return;  // no colour map: the bitmap keeps its default palette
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
    SetPalette(palette);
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
