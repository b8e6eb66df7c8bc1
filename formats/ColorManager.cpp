// The colour manager's state and set-up: side settings, pixel formats, the
// gamma and chroma tables, and the choice of the row converter.

#include <algorithm>
#include <cmath>

#include "ColorManager.h"
#include "GraphicStrings.h"

namespace {

bool HasAlpha(TColorModel model) {
    return model == TColorModel::cmGrayAlpha || model == TColorModel::cmRGBA || model == TColorModel::cmBGRA;
}

bool IsEightOrSixteen(uint8_t bits) { return bits == 8 || bits == 16; }

void MarkAlpha(TConversionFlags& flags, bool hasAlpha) {
    if (hasAlpha) flags.Include(TConversionFlag::cfAlpha);
    else flags.Exclude(TConversionFlag::cfAlpha);
}

// Extreme weights from a file give huge table values; this bound keeps every
// sum of a sample and table values far inside 32 bits without touching any
// value that sane weights produce.
constexpr double ChromaTableLimit = 1 << 20;

int32_t ChromaEntry(double value) {
    // An overflowed factor times a zero difference: no offset.
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(Round(std::clamp(value, -ChromaTableLimit, ChromaTableLimit)));
}

}  // namespace

TColorManager::TColorManager() { AdjustGamma(1.0f, 2.2f); }

TColorManager::~TColorManager() = default;

void TColorManager::RaiseConversionError(const std::string& message) { throw EColorConversionError(message); }

// ---------------------------------------------------------------- side settings

void TColorManager::SetSourceSampleBits(uint8_t bits) {
    if (bits < 1 || bits > 16) RaiseConversionError(GraphicStrings::InvalidSampleDepth);
    if (bits == sourceSampleBits_) return;
    sourceSampleBits_ = bits;
    needsSetup_ = true;
}

void TColorManager::SetTargetSampleBits(uint8_t bits) {
    if (bits < 1 || bits > 16) RaiseConversionError(GraphicStrings::InvalidSampleDepth);
    if (bits == targetSampleBits_) return;
    targetSampleBits_ = bits;
    needsSetup_ = true;
}

void TColorManager::SetSourceSampleCount(uint8_t count) {
    if (count < 1 || count > 4) RaiseConversionError(GraphicStrings::InvalidSampleCount);
    if (count == sourceSampleCount_) return;
    sourceSampleCount_ = count;
    needsSetup_ = true;
}

void TColorManager::SetTargetSampleCount(uint8_t count) {
    if (count < 1 || count > 4) RaiseConversionError(GraphicStrings::InvalidSampleCount);
    if (count == targetSampleCount_) return;
    targetSampleCount_ = count;
    needsSetup_ = true;
}

void TColorManager::SetSourceModel(TColorModel model) {
    if (model == sourceModel_) return;
    sourceModel_ = model;
    needsSetup_ = true;
}

void TColorManager::SetTargetModel(TColorModel model) {
    if (model == targetModel_) return;
    targetModel_ = model;
    needsSetup_ = true;
}

TPixelFormat PixelFormatOfSide(uint8_t samples, uint8_t bits, TColorModel model, bool target) {
    // A colour target pixel holds what its model writes, three samples or
    // four: an extra sample of the source (Lab with an extra channel) has no
    // place in a blue-green-red row.
    if (target && (samples == 3 || samples == 4)) {
        if (model == TColorModel::cmRGB || model == TColorModel::cmBGR) samples = 3;
        if (model == TColorModel::cmRGBA || model == TColorModel::cmBGRA) samples = 4;
    }
    switch (samples) {
        case 1:
            if (bits == 1) return TPixelFormat::pf1bit;
            if (bits <= 4) return TPixelFormat::pf4bit;
            if (bits <= 7) return TPixelFormat::pfCustom;
            return TPixelFormat::pf8bit;
        case 3:
            return bits <= 5 ? TPixelFormat::pf15bit : TPixelFormat::pf24bit;
        case 4:
            return bits >= 8 ? TPixelFormat::pf32bit : TPixelFormat::pfCustom;
        default:
            return TPixelFormat::pfCustom;
    }
}

TPixelFormat TColorManager::PixelFormatOf(uint8_t side) const {
    if (side == 0) return PixelFormatOfSide(sourceSampleCount_, sourceSampleBits_, sourceModel_, false);
    return PixelFormatOfSide(targetSampleCount_, targetSampleBits_, targetModel_, true);
}

void TColorManager::SetConversion(const TConversion& conversion) {
    SetSourceSampleBits(conversion.SourceBits);
    SetTargetSampleBits(conversion.TargetBits);
    SetSourceSampleCount(conversion.SourceSamples);
    SetTargetSampleCount(conversion.TargetSamples);
    SetSourceModel(conversion.SourceModel);
    SetTargetModel(conversion.TargetModel);
    SourceFlags = conversion.SourceFlags;
    TargetFlags = conversion.TargetFlags;
    if (TargetFlags.Contains(TConversionFlag::cfGamma)) AdjustGamma(conversion.ImageGamma, 2.2f);
    if (conversion.Chroma)
        SetChromaParameters(conversion.Chroma->Weights, conversion.Chroma->HorizontalStep,
                            conversion.Chroma->VerticalStep);
}

// ---------------------------------------------------------------- gamma and chroma

namespace {

void BuildGammaTable(std::array<uint8_t, 256>& table, float exponent) {
    table[0] = 0;
    for (int i = 1; i < 256; ++i) {
        const double value = std::pow(i / 255.0, static_cast<double>(exponent)) * 255.0;
        table[i] = LimitToByte(static_cast<int32_t>(Round(std::clamp(value, 0.0, 255.0))));
    }
}

// Every manager starts with the table for the default gammas, and most
// pictures keep it: it is computed once for the whole run.
float DefaultGammaExponent() { return 1.0f / (1.0f * 2.2f); }

const std::array<uint8_t, 256>& DefaultGammaTable() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> built{};
        BuildGammaTable(built, DefaultGammaExponent());
        return built;
    }();
    return table;
}

}  // namespace

void TColorManager::AdjustGamma(float imageGamma, float screenGamma) {
    // Written as "not above 0" so that a NaN from a file also takes the default.
    imageGamma_ = imageGamma > 0 ? imageGamma : 1.0f;
    screenGamma_ = screenGamma > 0 ? screenGamma : 2.2f;
    const float exponent = 1.0f / (imageGamma_ * screenGamma_);
    if (exponent == DefaultGammaExponent()) gammaLut_ = DefaultGammaTable();
    else BuildGammaTable(gammaLut_, exponent);
}

void TColorManager::SetChromaParameters(std::span<const float> weights, uint8_t horizontalStep,
                                        uint8_t verticalStep) {
    std::array<float, 3> newWeights = lumaWeights_;
    std::copy_n(weights.begin(), std::min<size_t>(weights.size(), 3), newWeights.begin());
    // The green weight divides in the chroma tables.
    const bool finite = std::all_of(newWeights.begin(), newWeights.end(), [](float w) { return std::isfinite(w); });
    if (!finite || newWeights[1] == 0.0f) RaiseConversionError(GraphicStrings::InvalidLumaWeights);
    lumaWeights_ = newWeights;

    const auto validStep = [](uint8_t step) { return step == 1 || step == 2 || step == 4; };
    if (!validStep(horizontalStep) || !validStep(verticalStep))
        RaiseConversionError(GraphicStrings::InvalidSubsampling);
    if (verticalStep > horizontalStep) RaiseConversionError(GraphicStrings::VerticalSubsamplingError);
    chromaStepH_ = horizontalStep;
    chromaStepV_ = verticalStep;
}

void TColorManager::BuildChromaTables() {
    const float kr = lumaWeights_[0], kg = lumaWeights_[1], kb = lumaWeights_[2];
    const float a = 2 - 2 * kr;
    const float b = kr * a / kg;
    const float c = 2 - 2 * kb;
    const float d = kb * c / kg;
    chromaFactors_ = {a, b, c, d};

    const bool photoYCC = sourceModel_ == TColorModel::cmPhotoYCC;
    const int crOffset = photoYCC ? 137 : 128;
    const int cbOffset = photoYCC ? 156 : 128;
    crRedTable_.resize(256);
    cbBlueTable_.resize(256);
    crGreenTable_.resize(256);
    cbGreenTable_.resize(256);
    for (int i = 0; i < 256; ++i) {
        const double dCr = i - crOffset;
        const double dCb = i - cbOffset;
        crRedTable_[i] = ChromaEntry(dCr * a);
        cbBlueTable_[i] = ChromaEntry(dCb * c);
        crGreenTable_[i] = -ChromaEntry(dCr * b);
        cbGreenTable_[i] = -ChromaEntry(dCb * d);
    }
}

// ---------------------------------------------------------------- converter selection

void TColorManager::SelectLineConverter() {
    lineConverter_ = nullptr;
    const bool sourceIndexLike = sourceModel_ == TColorModel::cmIndexed || sourceModel_ == TColorModel::cmGray ||
                                 sourceModel_ == TColorModel::cmGrayAlpha;
    const bool targetIndexLike = targetModel_ == TColorModel::cmIndexed || targetModel_ == TColorModel::cmGray;
    if (sourceIndexLike != targetIndexLike) RaiseConversionError(GraphicStrings::IndexedNotSupported);

    sourceHasAlpha_ = HasAlpha(sourceModel_);
    targetHasAlpha_ = HasAlpha(targetModel_);
    MarkAlpha(SourceFlags, sourceHasAlpha_);
    MarkAlpha(TargetFlags, targetHasAlpha_);
    planesRead_ = 1;

    lineConverter_ = sourceIndexLike ? ChooseIndexLikeConverter() : ChooseColorConverter();
    writtenPixelBits_ = uint8_t(WrittenPixelBits());
    rowPixelBits_ = uint8_t(TargetRowPixelBits());
    needsSetup_ = false;
}

uint8_t TColorManager::TargetIndexBits() const {
    // Fields of 2 and 3 bits live in 4-bit pixels: the values are widened to
    // 4 bits, as the palette is.
    return targetSampleBits_ == 2 || targetSampleBits_ == 3 ? 4 : targetSampleBits_;
}

namespace {
bool IndexLikeTarget(TColorModel model) { return model == TColorModel::cmIndexed || model == TColorModel::cmGray; }
}  // namespace

int TColorManager::WrittenPixelBits() const {
    if (IndexLikeTarget(targetModel_)) return TargetIndexBits();
    return (targetHasAlpha_ ? 4 : 3) * targetSampleBits_;
}

int TColorManager::TargetRowPixelBits() const {
    if (!IndexLikeTarget(targetModel_)) return BitsPerPixelOf(PixelFormatOf(1));
    // Index and grey converters write one sample per pixel, whatever the
    // target's sample count: the row is that of a one-sample bitmap.
    switch (targetSampleBits_) {
        case 1: return 1;
        case 2: case 3: case 4: return 4;
        case 5: case 6: case 7: return 0;  // no bitmap format holds them
        default: return 8;
    }
}

TColorManager::TLineConverter TColorManager::ChooseIndexLikeConverter() const {
    const bool source16 = sourceSampleBits_ == 16;
    const bool target16 = targetSampleBits_ == 16;
    switch (sourceModel_) {
        case TColorModel::cmIndexed:
            if (source16 && target16) return &TColorManager::LineIndexed16To16;
            if (source16) return &TColorManager::LineIndexed16ToN;
            if (target16) return &TColorManager::LineIndexedNTo16;
            return &TColorManager::LineIndexed;
        case TColorModel::cmGray:
            if (!source16 && !target16) return &TColorManager::LineIndexed;
            // The grey converter, which writes nothing for depths other
            // than 8 and 16 bits.
            if (sourceSampleBits_ >= 8 && targetSampleBits_ >= 8) return &TColorManager::LineGray;
            return nullptr;
        case TColorModel::cmGrayAlpha:
            if (IsEightOrSixteen(sourceSampleBits_) && IsEightOrSixteen(targetSampleBits_))
                return &TColorManager::LineGray;
            return nullptr;
        default:
            return nullptr;
    }
}

TColorManager::TLineConverter TColorManager::ChooseColorConverter() {
    if (sourceModel_ == TColorModel::cmYCbCr || sourceModel_ == TColorModel::cmPhotoYCC) BuildChromaTables();

    const bool rgbTarget = targetModel_ == TColorModel::cmRGB || targetModel_ == TColorModel::cmRGBA;
    const bool bgrTarget = targetModel_ == TColorModel::cmBGR || targetModel_ == TColorModel::cmBGRA;
    // The depths are not judged here: a colour converter meets a depth it
    // does not handle by writing nothing.
    if (!(rgbTarget || bgrTarget)) return nullptr;

    switch (sourceModel_) {
        case TColorModel::cmRGB:
        case TColorModel::cmRGBA:
            planesRead_ = sourceHasAlpha_ ? 4 : 3;
            return bgrTarget ? &TColorManager::LineRGBToBGR : &TColorManager::LineRGBToRGB;
        case TColorModel::cmBGR:
        case TColorModel::cmBGRA:
            planesRead_ = sourceHasAlpha_ ? 4 : 3;
            return bgrTarget ? &TColorManager::LineBGRToBGR : &TColorManager::LineBGRToRGB;
        case TColorModel::cmCMYK:
            planesRead_ = 4;
            return bgrTarget ? &TColorManager::LineCMYKToBGR : &TColorManager::LineCMYKToRGB;
        case TColorModel::cmCIELab:
            planesRead_ = 3;
            return bgrTarget ? &TColorManager::LineLabToBGR : &TColorManager::LineLabToRGB;
        case TColorModel::cmYCbCr:
            planesRead_ = 3;
            return bgrTarget ? &TColorManager::LineYCbCrToBGR : &TColorManager::LineYCbCrToRGB;
        case TColorModel::cmPhotoYCC:
            planesRead_ = 3;
            return bgrTarget ? &TColorManager::LinePhotoYCCToBGR : &TColorManager::LinePhotoYCCToRGB;
        default:
            return nullptr;
    }
}

void TColorManager::ConvertLine(std::span<const void* const> source, void* target, uint32_t count, uint8_t mask) {
    if (needsSetup_) SelectLineConverter();
    ConvertBounded(source, static_cast<uint8_t*>(target), uint64_t(count) * rowPixelBits_, count, mask);
}

void TColorManager::ConvertLine(std::span<const void* const> source, std::span<uint8_t> target, uint32_t count,
                                uint8_t mask) {
    if (needsSetup_) SelectLineConverter();
    ConvertBounded(source, target.data(), uint64_t(target.size()) * 8, count, mask);
}

void TColorManager::ConvertBounded(std::span<const void* const> source, uint8_t* target, uint64_t rowBits,
                                   uint32_t count, uint8_t mask) {
    if (lineConverter_ == nullptr) RaiseConversionError(GraphicStrings::ConversionUnsupported);
    // One pointer is an interleaved row; more are planes, and then the
    // converter must get every plane it reads.
    if (source.empty() || source.size() > 4 || (source.size() >= 2 && source.size() < planesRead_))
        RaiseConversionError(GraphicStrings::ConversionUnsupported);
    // The common row holds every pixel and needs no division.
    if (uint64_t(count) * writtenPixelBits_ > rowBits)
        count = writtenPixelBits_ == 0 ? 0 : uint32_t(rowBits / writtenPixelBits_);
    if (count > 0) (this->*lineConverter_)(source, target, count, mask);
}
