// The reader base class and the reader pattern it runs.

#include "ReaderBase.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "GraphicStrings.h"

using namespace GraphicStrings;

// Gives the picture readers their common ground: a format test that refuses by default, a header
// reset, and progress reports. Both kinds of report share one band, so a reader places it before
// the first report and each row report then moves it on.
GRAPHIC_CLASS_IMPLEMENTATION(TFormatGraphic, TBitmap)

TFormatGraphic::TFormatGraphic() : colorConverter_(std::make_unique<TColorManager>()) {}

TFormatGraphic::~TFormatGraphic() = default;

void TFormatGraphic::Assign(const TPersistent* source) {
    // A null source or a plain bitmap casts to null here, and the header facts already held stay.
    if (const auto* other = dynamic_cast<const TFormatGraphic*>(source)) properties_ = other->properties_;
    TBitmap::Assign(source);
}

bool TFormatGraphic::RecognizeFile(const std::string& fileName) const {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    return RecognizeStream(stream);
}

bool TFormatGraphic::RecognizeStream(TStream&) const { return false; }

bool PeekHeader(TStream& stream, void* header, int64_t count) {
    const int64_t start = stream.Position();
    // Strictly more than count: with 740 asked for, 740 bytes left fail and 741 pass.
    const bool read = stream.Size() - start > count && stream.Read(header, count) == count;
    stream.SetPosition(start);
    return read;
}

bool TFormatGraphic::ReadHeader(TStream&, uint32_t) {
    properties_ = TImageProperties{};
    properties_.Gamma = 1.0f;
    return false;
}

// ---------------------------------------------------------------- the reader pattern

// Ends the open stage when the load ends, on every path; never raises, so
// that it cannot hide the error that ended the load.
class TFormatGraphic::TStageGuard {
public:
    explicit TStageGuard(TFormatGraphic& picture) : picture_(picture) {}
    ~TStageGuard() {
        try {
            picture_.EndStage();
        } catch (...) {
        }
        picture_.stageOpen_ = false;
    }

private:
    TFormatGraphic& picture_;
};

void TFormatGraphic::LoadFromStream(TStream& stream) {
    try {
        RunReaderPattern(stream);
    } catch (const Exception&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(platform_messages::OutOfMemory);
    } catch (const std::exception&) {
        RaiseGraphicErrorFmt(InvalidImage, {FormatName()});
    }
}

void TFormatGraphic::RunReaderPattern(TStream& stream) {
    SetHandle(nullptr);
    startPosition_ = stream.Position();
    if (!ReadHeader(stream, PictureToLoad())) return HeaderRefused();

    const TImageProperties& p = properties_;
    progressBand_ = Rect(0, 0, int(std::min<uint32_t>(p.Width, INT32_MAX)), 1);
    TStageGuard guard(*this);
    const std::string firstStage = FirstStage();
    BeginStage(firstStage);
    const TConversion conversion = Conversion();
    const unsigned bits = unsigned(BitsPerPixelOf(conversion.PixelFormat()));
    const bool zeroSide = p.Width == 0 || p.Height == 0;
    if (zeroSide)
        CheckImageCeiling(p.Width, p.Height, bits, FormatName());
    else
        CheckImageSize(p.Width, p.Height, bits, FormatName());
    ColorConverter().SetConversion(conversion);
    if (zeroSide) return EndWithoutPixels(conversion, firstStage);
    const std::unique_ptr<TLoadContext> context = BeginLoad(stream);
    SetUpBitmap(stream, context.get(), conversion);
    if (firstStage != Transfering) BeginStage(Transfering);
    TransferRows(stream, context.get());
    EndStage();
}

// A picture with a zero side: refused, or, where the format shows it so, an
// empty picture. The pixel format is set as for any picture (the readers set
// it before the sides), and the stages run their course without a row read.
void TFormatGraphic::EndWithoutPixels(const TConversion& conversion, const std::string& firstStage) {
    if (!ZeroSideLoadsEmpty()) CheckImageSize(properties_.Width, properties_.Height, 0, FormatName());
    SetPixelFormat(conversion.PixelFormat());
    if (firstStage != Transfering) BeginStage(Transfering);
    EndStage();
}

const char* TFormatGraphic::FormatName() const { return ""; }

void TFormatGraphic::HeaderRefused() { RaiseGraphicErrorFmt(InvalidImage, {FormatName()}); }

const char* TFormatGraphic::FirstStage() const { return Preparing; }

TConversion TFormatGraphic::Conversion() const {
    // The stored samples into the bitmap row of their kind: indices and grey
    // levels as they are (16 bits narrowed to 8), colour as blue, green, red
    // with the alpha kept where there is one.
    const TImageProperties& p = properties_;
    TConversion c;
    c.SourceModel = p.ColorModel;
    c.SourceBits = p.BitsPerSample;
    c.SourceSamples = p.SamplesPerPixel;
    if (p.BitsPerSample == 16 && (p.Flags & imBigEndian)) c.SourceFlags.Include(TConversionFlag::cfSwapBytes);
    switch (p.ColorModel) {
        case TColorModel::cmIndexed:
        case TColorModel::cmGray:
        case TColorModel::cmGrayAlpha:
            c.TargetModel = p.ColorModel == TColorModel::cmIndexed ? TColorModel::cmIndexed : TColorModel::cmGray;
            c.TargetBits = p.BitsPerSample == 16 ? 8 : p.BitsPerSample;
            c.TargetSamples = 1;
            break;
        case TColorModel::cmRGBA:
        case TColorModel::cmBGRA:
            c.TargetModel = TColorModel::cmBGRA;
            c.TargetSamples = 4;
            break;
        default:
            break;  // blue, green, red of 8 bits
    }
    return c;
}

std::unique_ptr<TLoadContext> TFormatGraphic::BeginLoad(TStream&) { return nullptr; }

void TFormatGraphic::SetUpBitmap(TStream& stream, TLoadContext* context, const TConversion& conversion) {
    SetPixelFormat(conversion.PixelFormat());
    if (HPALETTE palette = BitmapPalette(stream, context, conversion)) SetPalette(palette);
    SetWidth(int(properties_.Width));
    SetHeight(int(properties_.Height));
}

HPALETTE TFormatGraphic::BitmapPalette(TStream&, TLoadContext*, const TConversion& conversion) {
    if (conversion.TargetModel != TColorModel::cmGray) return nullptr;
    return ColorConverter().BuildGrayPalette((properties_.Flags & imMinIsWhite) != 0);
}

void TFormatGraphic::TransferRows(TStream&, TLoadContext*) {}

// ---------------------------------------------------------------- progress

void TFormatGraphic::BeginStage(const std::string& text) {
    EndStage();
    ReportStage(TProgressStage::psStarting, text);
    stageOpen_ = true;
}

void TFormatGraphic::EndStage() {
    if (!stageOpen_) return;
    stageOpen_ = false;
    Progress(this, TProgressStage::psEnding, StageEndPercent(), false, progressBand_, "");
}

void TFormatGraphic::ReportStage(TProgressStage stage, const std::string& message) {
    Progress(this, stage, 0, false, progressBand_, message);
}

void TFormatGraphic::ReportRow(int rowCount, int total) {
    Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(MulDiv(rowCount, 100, total)), true, progressBand_,
             "");
    OffsetRect(progressBand_, 0, 1);
}
