// The SGI reader.
//
// What it tolerates, and why:
// - More than four channels: the first four are shown, as other viewers do.
// - Rows that the file cuts short, or whose run-length table entries point
//   past its end: what is there is decoded and the rest of the row stays
//   black; every row starts from cleared buffers, so a short row never shows
//   the row before it.
// A header with samples of other than 1 or 2 bytes, a dimension other than
// 1 to 3, no channels, a colour map instead of an image (colour-map type 3),
// a zero side, or row tables larger than the file, is refused.

#include "SGIGraphic.h"

#include <algorithm>
#include <cstring>

#include "FieldReader.h"
#include "GraphicStrings.h"

using namespace GraphicStrings;

GRAPHIC_CLASS_IMPLEMENTATION(TSGIGraphic, TFormatGraphic)

namespace {

constexpr uint16_t Magic = 474;
constexpr int HeaderSize = 512;
constexpr uint32_t ColorMapOnly = 3;

struct Header {
    uint16_t magic = 0;
    uint8_t storage = 0, bytesPerSample = 0;
    uint16_t dimension = 0, width = 0, height = 0, channels = 0;
    uint32_t colorMap = 0;
};

Header ParseSGIHeader(const uint8_t* bytes) {
    TFieldReader in(bytes, HeaderSize, TByteOrder::BigEndian);
    Header h;
    h.magic = in.U16();
    h.storage = in.U8();
    h.bytesPerSample = in.U8();
    h.dimension = in.U16();
    h.width = in.U16();
    h.height = in.U16();
    h.channels = in.U16();
    in.Seek(104);  // past the sample range and the picture's name
    h.colorMap = in.U32();
    return h;
}

[[noreturn]] void RaiseInvalidSGI() { RaiseGraphicErrorFmt(InvalidImage, {FormatSGI}); }

}  // namespace

TSGIGraphic::TSGIGraphic() = default;
TSGIGraphic::~TSGIGraphic() = default;

bool TSGIGraphic::RecognizeStream(TStream& stream) const {
    uint8_t bytes[HeaderSize];
    if (!PeekHeader(stream, bytes, HeaderSize)) return false;
    const Header h = ParseSGIHeader(bytes);
    return h.magic == Magic && (h.bytesPerSample == 1 || h.bytesPerSample == 2) && h.dimension >= 1 &&
           h.dimension <= 3;
}

bool TSGIGraphic::ReadHeader(TStream& stream, uint32_t pictureIndex) {
    TFormatGraphic::ReadHeader(stream, pictureIndex);
    uint8_t bytes[HeaderSize];
    stream.ReadBuffer(bytes, HeaderSize);
    const Header h = ParseSGIHeader(bytes);
    if (h.magic != Magic) return false;
    if ((h.bytesPerSample != 1 && h.bytesPerSample != 2) || h.dimension < 1 || h.dimension > 3 ||
        h.colorMap == ColorMapOnly)
        RaiseInvalidSGI();
    // A one-dimensional picture is a single row, a two-dimensional one a
    // single channel, whatever the later fields hold.
    channelTotal_ = h.dimension == 3 ? h.channels : 1;
    if (channelTotal_ == 0) RaiseInvalidSGI();
    TImageProperties& p = properties_;
    p.Flags = imBigEndian;
    p.BitsPerSample = uint8_t(8 * h.bytesPerSample);
    p.Width = h.width;
    p.Height = h.dimension == 1 ? 1 : h.height;
    p.SamplesPerPixel = uint8_t(std::min<uint32_t>(channelTotal_, 4));
    p.ColorModel = p.SamplesPerPixel == 4 ? TColorModel::cmRGBA
                   : p.SamplesPerPixel == 3 ? TColorModel::cmRGB : TColorModel::cmIndexed;
    p.PixelBits = uint8_t(p.BitsPerSample * p.SamplesPerPixel);
    p.CompressionScheme = h.storage == 1 ? ckRunLength : ckNone;
    CheckImageSize(p.Width, p.Height, p.SamplesPerPixel >= 3 ? 8u * p.SamplesPerPixel : 8u, FormatSGI);
    return true;
}

// The two tables of a run-length file: every row's offset, then its length
// in bytes, channel by channel. They must lie inside the file.
void TSGIGraphic::ReadRowTables() {
    TStream& stream = *sourceStream_;
    const uint64_t entries = uint64_t(properties_.Height) * channelTotal_;
    if (entries * 8 > uint64_t(stream.Size() - stream.Position())) RaiseInvalidSGI();
    std::vector<uint8_t> bytes(size_t(entries * 8));
    stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    TFieldReader in(bytes.data(), bytes.size(), TByteOrder::BigEndian);
    rowOffsets_.resize(size_t(entries));
    rowLengths_.resize(size_t(entries));
    for (uint32_t& offset : rowOffsets_) offset = in.U32();
    for (uint32_t& length : rowLengths_) length = in.U32();
}

void TSGIGraphic::ReadOneChannelRow(uint8_t* target, uint32_t channel, uint32_t row, uint32_t bytesPerSample) {
    TStream& stream = *sourceStream_;
    const uint64_t width = properties_.Width, rowBytes = width * bytesPerSample;
    std::memset(target, 0, size_t(rowBytes));
    const size_t entry = size_t(channel) * properties_.Height + row;
    if (!rowDecoder_) {
        const uint64_t offset = HeaderSize + (uint64_t(row) + uint64_t(channel) * properties_.Height) * rowBytes;
        stream.SetPosition(startPosition_ + int64_t(offset));
        stream.Read(target, int64_t(rowBytes));
        return;
    }
    const int64_t offset = startPosition_ + int64_t(rowOffsets_[entry]);
    const int64_t available = std::max<int64_t>(stream.Size() - offset, 0);
    // No row needs more than a count and a sample for each of its samples,
    // and its closing count: a longer length is cut to that.
    const int64_t wanted = std::min<int64_t>({int64_t(rowLengths_[entry]), available, int64_t((2 * width + 1) * bytesPerSample)});
    stream.SetPosition(offset);
    const int64_t read = wanted > 0 ? stream.Read(packedRow_.data(), wanted) : 0;
    void* source = packedRow_.data();
    void* dest = target;
    rowDecoder_->Decompress(source, dest, read, int64_t(width));
}

void TSGIGraphic::ReadChannelRows(uint8_t* channel0, uint8_t* channel1, uint8_t* channel2, uint8_t* channel3,
                                  uint32_t row, uint32_t bytesPerSample) {
    uint8_t* targets[4] = {channel0, channel1, channel2, channel3};
    for (uint32_t c = 0; c < 4; ++c)
        if (targets[c] != nullptr) ReadOneChannelRow(targets[c], c, row, bytesPerSample);
}

void TSGIGraphic::SetUpConversion() {
    const TImageProperties& p = properties_;
    TColorManager& colors = ColorConverter();
    const bool color = p.SamplesPerPixel >= 3;
    colors.SourceFlags = p.BitsPerSample == 16 ? TConversionFlags{TConversionFlag::cfSwapBytes} : TConversionFlags{};
    colors.SetSourceSampleBits(p.BitsPerSample);
    colors.SetTargetSampleBits(8);
    colors.SetSourceSampleCount(color ? p.SamplesPerPixel : 1);
    colors.SetTargetSampleCount(color ? p.SamplesPerPixel : 1);
    // Grey rows of 16 bits are narrowed by the grey converter.
    colors.SetSourceModel(color ? p.ColorModel : TColorModel::cmGray);
    colors.SetTargetModel(p.ColorModel == TColorModel::cmRGBA ? TColorModel::cmBGRA
                          : color ? TColorModel::cmBGR : TColorModel::cmGray);
    SetPixelFormat(colors.PixelFormatOf(1));
    SetSize(int(p.Width), int(p.Height));
    if (!color) SetPalette(colors.BuildGrayPalette(false));
}

void TSGIGraphic::ReadRows() {
    const TImageProperties& p = properties_;
    const uint32_t bytesPerSample = p.BitsPerSample / 8;
    const size_t channelBytes = size_t(p.Width) * bytesPerSample;
    const uint32_t planes = p.SamplesPerPixel >= 3 ? p.SamplesPerPixel : 1;
    std::vector<uint8_t> buffers(channelBytes * planes);
    uint8_t* plane[4] = {};
    for (uint32_t c = 0; c < planes; ++c) plane[c] = buffers.data() + c * channelBytes;
    const int height = int(p.Height);
    for (int r = 0; r < height; ++r) {
        ReadChannelRows(plane[0], plane[1], plane[2], plane[3], uint32_t(r), bytesPerSample);
        void* target = ScanLine(height - 1 - r);
        if (planes == 1)
            ColorConverter().ConvertLine({plane[0]}, target, p.Width, 0xFF);
        else
            ColorConverter().ConvertLine(std::span<const void* const>(reinterpret_cast<const void* const*>(plane), planes),
                                         target, p.Width, 0xFF);
        ReportRow(r, height);
    }
}

namespace {
// The decoder and its buffer live only while one load runs, on every path.
struct LoadCleanup {
    std::unique_ptr<TSGIRLEDecoder>& decoder;
    std::vector<uint8_t>& packedRow;
    ~LoadCleanup() {
        decoder.reset();
        packedRow = {};
    }
};
}  // namespace

void TSGIGraphic::LoadFromStream(TStream& stream) {
    SetHandle(nullptr);
    sourceStream_ = &stream;
    startPosition_ = stream.Position();
    if (!ReadHeader(stream, 0)) RaiseInvalidSGI();
    progressBand_ = Rect(0, 0, int(properties_.Width), 1);
    ReportStage(TProgressStage::psStarting, Preparing);
    stream.SetPosition(startPosition_ + HeaderSize);
    LoadCleanup cleanup{rowDecoder_, packedRow_};
    rowOffsets_.clear();
    rowLengths_.clear();
    if (properties_.CompressionScheme == ckRunLength) {
        ReadRowTables();
        rowDecoder_ = std::make_unique<TSGIRLEDecoder>(properties_.BitsPerSample);
        packedRow_.resize(size_t(2 * properties_.Width + 1) * (properties_.BitsPerSample / 8));
    }
    SetUpConversion();
    ReportStage(TProgressStage::psEnding, Preparing);
    ReportStage(TProgressStage::psStarting, Transfering);
    ReadRows();
    ReportStage(TProgressStage::psEnding, "");
}
