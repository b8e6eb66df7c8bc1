// The Photo CD reader.
//
// What it tolerates in files, and why:
// - Only the base resolution is read, whatever else the pack holds: its
//   samples are stored plainly, while the larger resolutions need the
//   residual decoder and the lower ones are too small for a preview.
// - Bits 2 to 7 of the rotation byte are ignored; its two low bits are the
//   rotation code.
// A stream that is not an image pack, an overview pack included, leaves the
// picture empty without a message; one shorter than the header or the base
// picture fails with the stream read error.
//
// Luminance is shown as stored: a neutral pixel of luma Y is the grey Y, as
// ImageMagick shows Photo CD pictures (it also writes grey g as the luma it
// shows as g). Kodak's expansion of luma by 1.3584 would make every such
// picture a third brighter, with its highlights clipped.

#include "PCDGraphic.h"

#include <algorithm>
#include <cstring>

#include "FieldReader.h"
#include "GraphicStrings.h"

using namespace GraphicStrings;

GRAPHIC_CLASS_IMPLEMENTATION(TPCDGraphic, TFormatGraphic)

namespace {

constexpr int64_t SectorSize = 2048;
constexpr int HeaderSize = 3 * SectorSize;
constexpr int ImagePackMark = 2048;    // "PCD"
constexpr int RotationByte = 0xE02;    // bits 0-1
constexpr int PictureCountField = 10;  // 16 bits, most significant byte first
constexpr int64_t BaseSector = 96;
constexpr int BaseWidth = 768, BaseHeight = 512;
constexpr int MaximumResolution = 5;

// Rotation codes: a quarter turn one way or the other.
constexpr uint8_t TurnedLeft = 1, TurnedRight = 3;

bool IsOverviewMark(const uint8_t* bytes) { return std::memcmp(bytes, "PCD_OPA", 7) == 0; }
bool IsImagePackMark(const uint8_t* bytes) { return std::memcmp(bytes + ImagePackMark, "PCD", 3) == 0; }

}  // namespace

bool TPCDGraphic::RecognizeStream(TStream& stream) const {
    std::vector<uint8_t> bytes(HeaderSize);
    return PeekHeader(stream, bytes.data(), HeaderSize) &&
           (IsOverviewMark(bytes.data()) || IsImagePackMark(bytes.data()));
}

bool TPCDGraphic::ReadHeader(TStream& stream, uint32_t resolution) {
    TFormatGraphic::ReadHeader(stream, resolution);
    uint8_t header[HeaderSize];
    stream.ReadBuffer(header, HeaderSize);
    TImageProperties& p = properties_;
    p.IsOverviewPack = IsOverviewMark(header);
    if (!p.IsOverviewPack && !IsImagePackMark(header)) return false;

    p.RotationCode = header[RotationByte] & 3;
    resolution = p.IsOverviewPack ? 0 : std::min<uint32_t>(resolution, MaximumResolution);
    p.Width = 192u << resolution;
    p.Height = 128u << resolution;
    if (p.RotationCode == TurnedLeft || p.RotationCode == TurnedRight) std::swap(p.Width, p.Height);
    p.ColorModel = TColorModel::cmPhotoYCC;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 3;
    p.PixelBits = 24;
    p.CompressionScheme = resolution > 2 ? ckPhotoCDHuffman : ckNone;
    p.PictureCount = LoadU16BE(header + PictureCountField);
    return true;
}

const char* TPCDGraphic::FormatName() const { return FormatPCD; }

// The base resolution.
uint32_t TPCDGraphic::PictureToLoad() const { return 2; }

// Not a Photo CD pack: the picture stays empty, without a message.
void TPCDGraphic::HeaderRefused() {}

TConversion TPCDGraphic::Conversion() const {
    TConversion c;
    c.SourceModel = TColorModel::cmPhotoYCC;
    c.Chroma = TChromaParameters{{0.2125f, 0.7154f, 0.0721f}, 2, 2};
    return c;
}

// The three planes of the base picture, each of the full size, so that the
// chroma is upsampled in place.
struct TPCDGraphic::TPlanes : TLoadContext {
    static constexpr size_t PlaneSize = size_t(BaseWidth) * BaseHeight;
    std::vector<uint8_t> Samples = std::vector<uint8_t>(3 * PlaneSize);
    uint8_t* Luma() { return Samples.data(); }
    uint8_t* Chroma1() { return Samples.data() + PlaneSize; }
    uint8_t* Chroma2() { return Samples.data() + 2 * PlaneSize; }
};

std::unique_ptr<TLoadContext> TPCDGraphic::BeginLoad(TStream& stream) {
    // An overview pack holds thumbnails of another layout, not a base
    // picture: it stays empty.
    if (properties_.IsOverviewPack) return nullptr;
    auto planes = std::make_unique<TPlanes>();
    stream.SetPosition(startPosition_ + BaseSector * SectorSize);
    ReadBasePlanes(stream, *planes);
    UpsampleChroma(*planes);
    return planes;
}

void TPCDGraphic::SetUpBitmap(TStream& stream, TLoadContext* context, const TConversion& conversion) {
    if (context != nullptr) TFormatGraphic::SetUpBitmap(stream, context, conversion);
}

// Groups of two luma rows and one row of each chroma plane at half width;
// the chroma rows go to the top left quarter of their full-size planes.
void TPCDGraphic::ReadBasePlanes(TStream& stream, TPlanes& planes) {
    BeginStage(LoadingData);
    uint8_t* luma = planes.Luma();
    uint8_t* chroma1 = planes.Chroma1();
    uint8_t* chroma2 = planes.Chroma2();
    uint8_t group[3 * BaseWidth];
    for (int row = 0; row < BaseHeight; row += 2) {
        Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(row * 100 / BaseHeight), false, progressBand_,
                 "");
        stream.ReadBuffer(group, sizeof group);
        std::memcpy(luma + size_t(row) * BaseWidth, group, 2 * BaseWidth);
        const size_t chromaRow = size_t(row / 2) * BaseWidth;
        std::memcpy(chroma1 + chromaRow, group + 2 * BaseWidth, BaseWidth / 2);
        std::memcpy(chroma2 + chromaRow, group + 2 * BaseWidth + BaseWidth / 2, BaseWidth / 2);
    }
}

void TPCDGraphic::UpsampleChroma(TPlanes& planes) {
    BeginStage(Upsampling);
    Progress(this, TProgressStage::psRunning, 80, false, progressBand_, "");
    ExpandPlane2x(BaseWidth / 2, BaseHeight / 2, BaseWidth, planes.Chroma1());
    Progress(this, TProgressStage::psRunning, 100, false, progressBand_, "");
    ExpandPlane2x(BaseWidth / 2, BaseHeight / 2, BaseWidth, planes.Chroma2());
}

void TPCDGraphic::TransferRows(TStream&, TLoadContext* context) {
    if (context == nullptr) return;
    TPlanes& planes = LoadContextAs<TPlanes>(context);
    const uint8_t* luma = planes.Luma();
    const uint8_t* chroma1 = planes.Chroma1();
    const uint8_t* chroma2 = planes.Chroma2();
    const uint8_t rotation = properties_.RotationCode;
    const bool turned = rotation == TurnedLeft || rotation == TurnedRight;

    std::vector<uint8_t*> bitmapRows(static_cast<size_t>(Height()));
    for (int y = 0; y < Height(); ++y) bitmapRows[static_cast<size_t>(y)] = static_cast<uint8_t*>(ScanLine(y));
    std::vector<uint8_t> converted(turned ? 3 * BaseWidth : 0);
    for (int y = 0; y < BaseHeight; ++y) {
        const size_t offset = size_t(y) * BaseWidth;
        const void* planes[] = {luma + offset, chroma1 + offset, chroma2 + offset};
        if (!turned) {
            ColorConverter().ConvertLine(planes, bitmapRows[static_cast<size_t>(y)], BaseWidth, 0xFF);
        } else {
            ColorConverter().ConvertLine(planes, converted.data(), BaseWidth, 0xFF);
            // A left turn takes the top row to the left column, first pixel
            // at the bottom; a right turn to the right column, first at the top.
            for (int x = 0; x < BaseWidth; ++x) {
                const int targetRow = rotation == TurnedLeft ? BaseWidth - 1 - x : x;
                const int targetColumn = rotation == TurnedLeft ? y : BaseHeight - 1 - y;
                std::memcpy(bitmapRows[static_cast<size_t>(targetRow)] + 3 * targetColumn, &converted[3 * size_t(x)], 3);
            }
        }
        ReportRow(y, BaseHeight);
    }
}
