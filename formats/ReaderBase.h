#pragma once
// The common base of the picture readers: the header facts of a picture, the
// reader base class, and the byte-level routines the readers share.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ColorManager.h"
#include "Graphics.h"
#include "SysUtils.h"

using TCardinalArray = std::vector<uint32_t>;
using TByteArray = std::vector<uint8_t>;
using TFloatArray = std::vector<float>;

enum TImageFlag : uint8_t {
    imTiled = 1,          // tile width and length both present and above 0
    imBigEndian = 2,      // multi-byte values stored most significant byte first
    imMinIsWhite = 4,     // the smallest sample value is white
    imReversedBits = 8,   // the bits of each byte are stored least significant first
    imGammaApplied = 16,  // a file gamma was handed to the colour manager
};
using TImageFlags = uint8_t;

enum TCompressionKind : uint8_t {
    ckUnknown,
    ckNone,
    ckRunLength,
    ckPackBits,
    ckLZW,
    ckFax3,
    ckModifiedHuffman,
    ckFax4,
    ckWordRunLength,
    ckDeflate,
    ckJPEG,
    ckOldJPEG,
    ckThunderScan,
    ckNeXT,
    ckIT8CTPad,
    ckIT8LW,
    ckIT8MP,
    ckIT8BL,
    ckPixarFilm,
    ckPixarLog,
    ckKodakDCS,
    ckJBIG,
    ckPhotoCDHuffman,
};

// Header facts of one picture; a field that a format does not use stays 0 or
// empty. Copying the record copies its arrays.
struct TImageProperties {
    uint32_t FormatVersion = 0;
    TImageFlags Flags = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    TColorModel ColorModel = TColorModel::cmNone;
    uint8_t BitsPerSample = 0;
    uint8_t SamplesPerPixel = 0;
    uint8_t PixelBits = 0;
    TCompressionKind CompressionScheme = ckUnknown;
    float Gamma = 0;
    float XResolution = 0;
    float YResolution = 0;
    bool IsInterlaced = false;
    bool AlphaPresent = false;
    uint32_t FirstIFDOffset = 0;
    uint32_t PlanarConfiguration = 0;
    uint32_t RowIndex = 0;
    uint32_t TileWidth = 0;
    uint32_t TileLength = 0;
    uint32_t RowBytes = 0;
    TCardinalArray RowsPerStrip;
    TByteArray YCbCrSubSampling;
    TByteArray JPEGTables;
    int32_t StripIndex = 0;
    int32_t StripTotal = 0;
    int32_t Predictor = 0;
    bool IsOverviewPack = false;
    uint8_t RotationCode = 0;
    uint16_t PictureCount = 0;
    bool RowsBottomUp = false;
    uint8_t ChannelTotal = 0;
    uint8_t FilterMethod = 0;
};

// What one load holds beyond the picture itself: decoders, buffers, tables
// read ahead of the rows. A reader derives its own; the base creates it with
// BeginLoad and destroys it when the load ends, on every path, so nothing of
// one load is left in the picture object for the next.
class TLoadContext {
public:
    virtual ~TLoadContext() = default;
};

// The reader's own context from the pointer the steps receive.
template <class Context>
Context& LoadContextAs(TLoadContext* context) {
    return static_cast<Context&>(*context);
}

// The reader base: a platform bitmap that a format class fills once, when it
// is loaded; from then on it draws, copies and reports its size as a bitmap.
//
// How a reader plugs in. LoadFromStream runs the reader pattern, the same
// for every reader; a reader supplies only its own steps:
//
//   1. The current image is dropped and StartPosition noted (every file
//      offset counts from it).
//   2. ReadHeader(stream, PictureToLoad()) fills Properties. On False,
//      HeaderRefused() raises "Cannot load image. Invalid or unexpected %s
//      image format." with FormatName(); a reader whose format leaves an
//      empty picture instead overrides it to return, and the load ends.
//   3. ProgressBand becomes the first row and the first stage starts
//      (FirstStage(): "Preparing..." unless the reader says otherwise).
//   4. Conversion() describes the colour conversion as one TConversion from
//      Properties: both sides, flags, gamma, chroma, and so the bitmap's
//      pixel format. It reads and allocates nothing.
//   5. The one size judgement: Properties' width and height at the depth of
//      that pixel format (CheckImageSize). A picture past the bitmap ceiling
//      is "The %s image is too large.", for every reader alike.
//   6. The colour manager takes the conversion (TColorManager::SetConversion).
//      A picture with a zero side ends here: "Invalid or unexpected", unless
//      ZeroSideLoadsEmpty() says the format shows it as an empty picture;
//      then the pixel format is set, the stages of step 9 start and end, and
//      no row is read.
//   7. BeginLoad(stream) reads what the rows need ahead (row tables, colour
//      maps, a decoder) into the reader's own TLoadContext; the default has
//      none. Later steps get it as a pointer (LoadContextAs<T>).
//   8. SetUpBitmap: the pixel format, the palette (BitmapPalette(): by
//      default the grey ramp for a grey target, none otherwise), the width,
//      then the height.
//   9. When the first stage was not "Transfering...", it ends and
//      "Transfering..." starts; then TransferRows(stream, context) reads the
//      rows into ScanLine(y), through ColorConverter().ConvertLine, calling
//      ReportRow once per row. A reader with more phases calls BeginStage
//      itself.
//  10. The open stage ends (psEnding, 0 % or StageEndPercent()) on every
//      path: after the rows, and when any step raises.
//  Any step may raise; a std::bad_alloc becomes EOutOfMemory and any other
//  standard-library error the "Invalid or unexpected" refusal, so that only
//  the platform's and the family's exceptions leave a load.
//
// A minimal reader overrides RecognizeStream, ReadHeader, FormatName,
// Conversion and TransferRows (the Autodesk reader is the smallest example;
// it also brings its own palette through BitmapPalette). A reader whose
// format departs from the pattern overrides the one step that differs. State
// that lives for one load (decoders, buffers, tables) goes in the reader's
// TLoadContext, not in fields of the picture. A reader that overrides
// LoadFromStream itself still works, but repeats what the base does.
class TFormatGraphic : public TBitmap {
    DECLARE_GRAPHIC_CLASS(TFormatGraphic)
public:
    TFormatGraphic();
    ~TFormatGraphic() override;

    // Takes the image of any bitmap; from a reader of the family also its
    // header facts.
    void Assign(const TPersistent* source) override;

    // Runs the reader pattern above.
    void LoadFromStream(TStream& stream) override;

    // Format tests. They need no loaded picture: call them on any object of
    // the class. RecognizeStream leaves the stream where it found it.
    bool RecognizeFile(const std::string& fileName) const;
    virtual bool RecognizeStream(TStream& stream) const;
    // Empties Properties and sets Gamma to 1; an override fills Properties
    // from the header of picture `pictureIndex` and answers True when it can
    // load the picture.
    virtual bool ReadHeader(TStream& stream, uint32_t pictureIndex);

    const TImageProperties& Properties() const { return properties_; }
    TColorManager& ColorConverter() { return *colorConverter_; }
    int64_t StartPosition() const { return startPosition_; }
    const TRect& ProgressBand() const { return progressBand_; }

protected:
    // ---------------------------------------------------------------- the reader's steps
    // The format's name in the family's messages.
    virtual const char* FormatName() const;
    // The picture LoadFromStream asks ReadHeader for.
    virtual uint32_t PictureToLoad() const { return 0; }
    // ReadHeader answered False: raises the "Invalid or unexpected" refusal.
    // Returning leaves the picture empty and ends the load.
    virtual void HeaderRefused();
    // The text of the stage that starts before the conversion.
    virtual const char* FirstStage() const;
    // The conversion from the header just read.
    virtual TConversion Conversion() const;
    // Work ahead of the bitmap, and the load's own state; nullptr for none.
    virtual std::unique_ptr<TLoadContext> BeginLoad(TStream& stream);
    // Pixel format, palette, width, height.
    virtual void SetUpBitmap(TStream& stream, TLoadContext* context, const TConversion& conversion);
    // The bitmap's palette, or nullptr for none (the bitmap then keeps the
    // default of its pixel format).
    virtual HPALETTE BitmapPalette(TStream& stream, TLoadContext* context, const TConversion& conversion);
    // The rows into the bitmap.
    virtual void TransferRows(TStream& stream, TLoadContext* context);
    // The percentage every ending stage reports: 0, or 100 for a reader
    // whose format says so.
    virtual uint8_t StageEndPercent() const { return 0; }
    // Asked, once the colour manager has taken the conversion, of a picture
    // with a zero side: True when the format shows it as an empty picture
    // without an error, False (the default) when it is refused as "Invalid
    // or unexpected". An override may raise the format's own refusal of
    // what it cannot read, as the load would have raised it.
    virtual bool ZeroSideLoadsEmpty() { return false; }

    // ---------------------------------------------------------------- progress
    // Progress reports of the reader pattern, with this picture as sender
    // and the current progress band.
    void ReportStage(TProgressStage stage, const std::string& message);
    // Ends the stage that is open, if any, and starts the stage `text`.
    void BeginStage(const std::string& text);
    // Ends the stage that is open, if any.
    void EndStage();
    // One transferred row: reports rowCount of `total` done and moves the
    // band down one row.
    void ReportRow(int rowCount, int total);

    TImageProperties properties_;
    int64_t startPosition_ = 0;
    TStream* sourceStream_ = nullptr;  // not owned; kept by readers that load on their own
    TRect progressBand_;

private:
    class TStageGuard;
    void RunReaderPattern(TStream& stream);
    void EndWithoutPixels(const TConversion& conversion, const std::string& firstStage);

    std::unique_ptr<TColorManager> colorConverter_;
    bool stageOpen_ = false;
};

// ---------------------------------------------------------------- family routines

[[noreturn]] void RaiseGraphicError(const std::string& message);
[[noreturn]] void RaiseGraphicErrorFmt(std::string_view pattern, std::initializer_list<FormatArg> args);

// The one size check of the readers, made once the whole header is judged and
// before anything is allocated: a zero side raises "Cannot load image.
// Invalid or unexpected %s image format.", a bitmap of this size and depth
// beyond the bitmap ceiling "Cannot load image. The %s image is too large.",
// both EInvalidGraphic with the format's name.
void CheckImageSize(uint64_t width, uint64_t height, unsigned bitsPerPixel, const char* formatName);
// The ceiling alone: "The %s image is too large." for a side past 32 bits or
// a bitmap past the ceiling; a zero side passes.
void CheckImageCeiling(uint64_t width, uint64_t height, unsigned bitsPerPixel, const char* formatName);
// The content tests' first step: true when more than `count` bytes remain
// from the stream's position and they were read into `header`; the position
// is put back either way.
bool PeekHeader(TStream& stream, void* header, int64_t count);

void FlipWords(void* data, size_t count);
void FlipLongs(void* data, size_t count);
uint32_t FlipLong(uint32_t value);

// Horizontal differencing undone in place; count is the number of pixels
// after the first.
void UndoDifferencing1(uint8_t* row, size_t count);
void UndoDifferencing3(uint8_t* row, size_t count);
void UndoDifferencing4(uint8_t* row, size_t count);

// Doubles an 8-bit plane of height rows of width samples in both directions,
// in place: the stride holds 2 * width samples and the buffer 2 * height rows.
void ExpandPlane2x(int width, int height, int stride, uint8_t* plane);
