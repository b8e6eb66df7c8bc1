#pragma once
// The colour manager of the picture readers: it turns rows of samples as a
// file stores them into rows of the platform bitmap, tells a reader which
// pixel format its bitmap needs, keeps the gamma and chroma tables, and
// builds the bitmaps' palettes.
//
// A reader sets the source side (how the file stores a pixel) and the target
// side (the bitmap row it wants), then calls ConvertLine once per row. The
// row converter is chosen once per change of the sides, not per row.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"
#include "SysUtils.h"
#include "Windows.h"

// Failures of the colour manager. Not an EInvalidGraphic: it reaches the user
// as an error box.
class EColorConversionError : public Exception {
public:
    using Exception::Exception;
};

// Colour models, in their stored order of samples.
enum class TColorModel : uint8_t {
    cmNone,       // no model given; no conversion
    cmIndexed,    // palette index
    cmGray,       // grey level
    cmGrayAlpha,  // grey, alpha (the alpha sample is dropped)
    cmRGB,        // red, green, blue
    cmRGBA,       // red, green, blue, alpha
    cmBGR,        // blue, green, red: the bitmap's 24-bit rows
    cmBGRA,       // blue, green, red, alpha: the bitmap's 32-bit rows
    cmCMY,        // cyan, magenta, yellow (accepted, never converted)
    cmCMYK,       // cyan, magenta, yellow, black
    cmCIELab,     // L*, a*, b*
    cmYCbCr,      // Y, Cb, Cr
    cmPhotoYCC,   // Y, C1, C2 (Photo CD)
};

// Options of one side of a conversion.
enum class TConversionFlag : uint8_t {
    cfAlpha,             // the side carries an alpha sample (set by the converter selection)
    cfGamma,             // target: colour samples pass through the gamma table
    cfSwapBytes,         // source: 16-bit samples are stored most significant byte first
    cfLabByteLightness,  // source: an 8-bit L* holds 0..255 for 0..100
    cfLabChromaBias,     // source: a* and b* are stored unsigned with 128 added
};

// A set of conversion flags in one byte, bit n for the flag of ordinal n.
class TConversionFlags {
public:
    constexpr TConversionFlags() = default;
    constexpr TConversionFlags(std::initializer_list<TConversionFlag> flags) {
        for (TConversionFlag flag : flags) Include(flag);
    }
    static constexpr TConversionFlags FromBits(uint8_t bits) {
        TConversionFlags flags;
        flags.bits_ = bits;
        return flags;
    }

    constexpr uint8_t Bits() const { return bits_; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool Contains(TConversionFlag flag) const { return (bits_ & BitOf(flag)) != 0; }
    constexpr void Include(TConversionFlag flag) { bits_ = static_cast<uint8_t>(bits_ | BitOf(flag)); }
    constexpr void Exclude(TConversionFlag flag) { bits_ = static_cast<uint8_t>(bits_ & ~BitOf(flag)); }
    constexpr bool operator==(const TConversionFlags&) const = default;

private:
    static constexpr uint8_t BitOf(TConversionFlag flag) { return static_cast<uint8_t>(1u << static_cast<unsigned>(flag)); }
    uint8_t bits_ = 0;
};

// Raw layouts of a file's colour table, for BuildColorPalette.
enum class TPaletteSource : uint8_t {
    psTriple8,       // one pointer, three bytes per entry
    psQuad8,         // one pointer, four bytes per entry, the fourth skipped
    psPlanar8,       // three pointers: red, green and blue planes of bytes
    psPlanarQuad8,   // as psPlanar8 (no fourth plane is read)
    psTriple16,      // one pointer, three 16-bit values per entry
    psQuad16,        // one pointer, four 16-bit values per entry, the fourth skipped
    psPlanar16,      // three pointers: red, green and blue planes of 16-bit values
    psPlanarQuad16,  // as psPlanar16
};

// Values below 0 give 0, above 255 give 255.
inline uint8_t LimitToByte(int32_t value) {
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// a * b div c with a 32-bit product and truncating division. Callers pass
// operands whose quotient fits 16 bits and a c above 0 (a sample times the
// target maximum divided by the source maximum).
inline uint16_t ScaleWord(uint16_t a, uint16_t b, uint16_t c) {
    return static_cast<uint16_t>(static_cast<uint32_t>(a) * b / c);
}

// The bitmap pixel format implied by one side of a conversion: its samples
// per pixel, bits per sample and model (`target`: the target side, where a
// red-green-blue model given three or four samples gets the count of its
// model).
TPixelFormat PixelFormatOfSide(uint8_t samples, uint8_t bits, TColorModel model, bool target);

// Luminance weights (one to three: Kr, Kg, Kb) and chroma subsampling steps
// of a YCbCr or PhotoYCC source, as SetChromaParameters takes them.
struct TChromaParameters {
    std::vector<float> Weights;
    uint8_t HorizontalStep = 1;
    uint8_t VerticalStep = 1;
};

// A whole conversion as one value: the two sides, their flags, the file
// gamma and the chroma parameters. A reader builds it from the picture's
// header and hands it to the manager in one call (SetConversion); the value
// also tells the bitmap's pixel format before anything is allocated.
struct TConversion {
    TColorModel SourceModel = TColorModel::cmRGB;
    uint8_t SourceBits = 8;
    uint8_t SourceSamples = 3;
    TConversionFlags SourceFlags;
    TColorModel TargetModel = TColorModel::cmBGR;
    uint8_t TargetBits = 8;
    uint8_t TargetSamples = 3;
    TConversionFlags TargetFlags;
    // Read when TargetFlags holds cfGamma: the file's gamma, against the
    // screen's 2.2.
    float ImageGamma = 1.0f;
    std::optional<TChromaParameters> Chroma;
    // The bitmap's pixel format where it is not the one the target side
    // implies.
    std::optional<TPixelFormat> Format;

    TPixelFormat PixelFormat() const {
        return Format ? *Format : PixelFormatOfSide(TargetSamples, TargetBits, TargetModel, true);
    }
};

class TColorManager : public TObject {
public:
    TColorManager();
    ~TColorManager() override;
    TColorManager(const TColorManager&) = delete;
    TColorManager& operator=(const TColorManager&) = delete;
    std::string ClassName() const override { return "TColorManager"; }

    // The six side settings. Each setter checks its value; a value that
    // differs from the stored one is stored and makes the next ConvertLine
    // choose the row converter again.
    uint8_t SourceSampleBits() const { return sourceSampleBits_; }
    void SetSourceSampleBits(uint8_t bits);  // 1 to 16
    uint8_t TargetSampleBits() const { return targetSampleBits_; }
    void SetTargetSampleBits(uint8_t bits);  // 1 to 16
    uint8_t SourceSampleCount() const { return sourceSampleCount_; }
    void SetSourceSampleCount(uint8_t count);  // 1 to 4
    uint8_t TargetSampleCount() const { return targetSampleCount_; }
    void SetTargetSampleCount(uint8_t count);  // 1 to 4
    TColorModel SourceModel() const { return sourceModel_; }
    void SetSourceModel(TColorModel model);
    TColorModel TargetModel() const { return targetModel_; }
    void SetTargetModel(TColorModel model);

    // Takes a whole conversion: the six side settings (checked in the order
    // source bits, target bits, source samples, target samples, as their
    // setters check them), both flag sets, the gamma when cfGamma is asked
    // for, and the chroma parameters when given. Only a changed side makes
    // the converter be chosen again.
    void SetConversion(const TConversion& conversion);

    // Options of the two sides, written directly by readers. They act from
    // the next row on; cfAlpha is set or cleared by the converter selection
    // from the side's model.
    TConversionFlags SourceFlags;
    TConversionFlags TargetFlags;

    // Converts one row of `count` target pixels. `source` holds one pointer
    // when a pixel's samples lie together, or one pointer per sample plane in
    // the model's sample order (grey and index rows read the first pointer
    // only). Planes must cover every sample the converter reads: three, or
    // four for CMYK and for red-green-blue with alpha; a spare one is not
    // read. Bit 7 of `mask` stands for the first pixel of each group of
    // eight, bit 0 for the eighth; a pixel whose bit is clear is skipped: its
    // target place is kept and it consumes no source samples.
    // The target is a bitmap row of `count` pixels of the pixel format that
    // the target side implies (one sample for index and grey targets), and
    // nothing is written past it: a converter whose target pixels are wider
    // than that (16-bit samples, a colour target of fewer samples than its
    // model) converts only the pixels that fit. A depth that the chosen
    // converter does not handle leaves the row untouched.
    // Raises EColorConversionError when the sides have no converter or the
    // planes do not fit it.
    void ConvertLine(std::span<const void* const> source, void* target, uint32_t count, uint8_t mask);
    void ConvertLine(std::initializer_list<const void*> source, void* target, uint32_t count, uint8_t mask) {
        ConvertLine(std::span<const void* const>(source.begin(), source.size()), target, count, mask);
    }
    // The same into a row the caller holds, of target.size() bytes: the
    // converter writes at most that many (16-bit targets in full where the
    // row holds them).
    void ConvertLine(std::span<const void* const> source, std::span<uint8_t> target, uint32_t count, uint8_t mask);
    void ConvertLine(std::initializer_list<const void*> source, std::span<uint8_t> target, uint32_t count,
                     uint8_t mask) {
        ConvertLine(std::span<const void* const>(source.begin(), source.size()), target, count, mask);
    }

    // The bitmap pixel format that a side's samples imply: side 0 is the
    // source, any other value the target. A target of a red-green-blue model
    // given three or four samples gets the count of its model.
    TPixelFormat PixelFormatOf(uint8_t side) const;

    // Stores the two gammas (0 or below gives 1.0 and 2.2) and rebuilds the
    // gamma table. Gamma correction also needs cfGamma in TargetFlags.
    void AdjustGamma(float imageGamma, float screenGamma);

    // Luminance weights Kr, Kg, Kb (one to three of them, in that order) and
    // the chroma subsampling steps (1, 2 or 4; vertical not above horizontal).
    // The chroma tables follow the weights at the next converter selection.
    void SetChromaParameters(std::span<const float> weights, uint8_t horizontalStep, uint8_t verticalStep);
    void SetChromaParameters(std::initializer_list<float> weights, uint8_t horizontalStep, uint8_t verticalStep) {
        SetChromaParameters(std::span<const float>(weights.begin(), weights.size()), horizontalStep, verticalStep);
    }

    // A GDI palette from a file's colour table of `colorCount` raw entries
    // (at most 256 are made), gamma-corrected and byte-swapped by the flags,
    // with its entries moved to where the row converters put the indices.
    // `blueFirst` says that one-pointer entries are stored blue, green, red.
    // The caller owns the handle (a bitmap takes it over through SetPalette).
    HPALETTE BuildColorPalette(std::span<const void* const> data, TPaletteSource layout, uint32_t colorCount,
                               bool blueFirst) const;
    HPALETTE BuildColorPalette(std::initializer_list<const void*> data, TPaletteSource layout,
                               uint32_t colorCount, bool blueFirst) const {
        return BuildColorPalette(std::span<const void* const>(data.begin(), data.size()), layout, colorCount,
                                 blueFirst);
    }
    // A grey ramp of 2^(target bits x target samples, at most 8) entries;
    // reversed, index 0 is the brightest.
    HPALETTE BuildGrayPalette(bool minimumIsWhite) const;

    // Raises EColorConversionError with the message: every failure of the
    // colour manager goes through here.
    [[noreturn]] static void RaiseConversionError(const std::string& message);

    // State, readable for readers and tests.
    bool NeedsSetup() const { return needsSetup_; }
    float ImageGamma() const { return imageGamma_; }
    float ScreenGamma() const { return screenGamma_; }
    const std::array<uint8_t, 256>& GammaLut() const { return gammaLut_; }
    const std::array<float, 3>& LumaWeights() const { return lumaWeights_; }
    uint8_t ChromaStepH() const { return chromaStepH_; }
    uint8_t ChromaStepV() const { return chromaStepV_; }
    // Empty until a YCbCr or PhotoYCC source has been selected.
    std::span<const int32_t> CrRedTable() const { return crRedTable_; }
    std::span<const int32_t> CbBlueTable() const { return cbBlueTable_; }
    std::span<const int32_t> CrGreenTable() const { return crGreenTable_; }
    std::span<const int32_t> CbGreenTable() const { return cbGreenTable_; }

private:
    using TLineConverter = void (TColorManager::*)(std::span<const void* const> source, uint8_t* target,
                                                   uint32_t count, uint8_t mask);

    void SelectLineConverter();
    void BuildChromaTables();
    TLineConverter ChooseIndexLikeConverter() const;
    TLineConverter ChooseColorConverter();
    // The depth of the target's index fields: 2 and 3 bits are widened to
    // the 4 bits of their pixel format.
    uint8_t TargetIndexBits() const;
    // Bits that the chosen converter writes per target pixel, and bits of
    // one pixel of the bitmap row that the target side implies (0: none).
    int WrittenPixelBits() const;
    int TargetRowPixelBits() const;
    // Runs the chosen converter on the pixels that fit `rowBits` bits.
    void ConvertBounded(std::span<const void* const> source, uint8_t* target, uint64_t rowBits, uint32_t count,
                        uint8_t mask);

    // Row converters, bound to LineConverter by the selection.
    void LineRGBToBGR(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LineRGBToRGB(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LineBGRToBGR(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LineBGRToRGB(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LineGray(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LineIndexed(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LineIndexed16To16(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LineIndexed16ToN(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LineIndexedNTo16(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LineCMYKToBGR(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LineCMYKToRGB(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LineLabToBGR(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LineLabToRGB(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LineYCbCrToBGR(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LineYCbCrToRGB(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LinePhotoYCCToBGR(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);
    void LinePhotoYCCToRGB(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask);

    // Shared bodies of the two members of each colour group; `targetIsBGR`
    // picks the order in which blue, green and red are written.
    void ConvertRGBFamily(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask,
                          bool sourceIsBGR, bool targetIsBGR);
    void ConvertCMYK(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask,
                     bool targetIsBGR);
    void ConvertLab(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask,
                    bool targetIsBGR);
    void ConvertLuminanceChroma(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask,
                                bool targetIsBGR);

    bool needsSetup_ = true;
    uint8_t sourceSampleBits_ = 8;
    uint8_t targetSampleBits_ = 8;
    uint8_t sourceSampleCount_ = 3;
    uint8_t targetSampleCount_ = 3;
    float imageGamma_ = 1.0f;
    float screenGamma_ = 2.2f;
    std::array<uint8_t, 256> gammaLut_{};
    std::array<float, 3> lumaWeights_{0.299f, 0.587f, 0.114f};
    uint8_t chromaStepH_ = 1;
    uint8_t chromaStepV_ = 1;
    std::vector<int32_t> crRedTable_;
    std::vector<int32_t> cbBlueTable_;
    std::vector<int32_t> crGreenTable_;
    std::vector<int32_t> cbGreenTable_;
    // A, B, C, D of the chroma tables, kept for the 16-bit floating-point path.
    std::array<float, 4> chromaFactors_{};
    TColorModel sourceModel_ = TColorModel::cmRGB;
    TColorModel targetModel_ = TColorModel::cmBGR;
    TLineConverter lineConverter_ = nullptr;

    // Fixed by the selection from the two models, so that a reader that
    // rewrites the flag sets between pictures cannot change the strides.
    bool sourceHasAlpha_ = false;
    bool targetHasAlpha_ = false;
    // Planes that the chosen converter reads when handed more than one
    // pointer; fewer pointers than this (but more than one) is refused.
    uint8_t planesRead_ = 1;
    // WrittenPixelBits and TargetRowPixelBits of the chosen sides, fixed by
    // the selection so that a row pays one comparison for its bound.
    uint8_t writtenPixelBits_ = 0;
    uint8_t rowPixelBits_ = 0;
};
