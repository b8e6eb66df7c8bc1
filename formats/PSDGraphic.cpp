// The Photoshop reader.
//
// What it tolerates in files, and why:
// - A compression word other than 1 (run-length) is read as raw data: the
//   composite picture has no other scheme in files Photoshop writes.
// - Channels beyond those a pixel needs are skipped, never read: grey and
//   indexed pictures show channel 0 whatever else the file holds (grey with
//   alpha is common), colour pictures their first 3 or 4 channels.
// - A multichannel picture of one or two channels shows channel 0 as grey.
// - A colour table longer than 768 bytes: its first 768 bytes are the
//   palette, the rest is skipped.
// - A run-length row that unpacks to fewer bytes than a row leaves the rest
//   of the row zero; one that unpacks to more is cut at the row's end. Each
//   row is decoded by its own stored count, so one bad row never shifts the
//   next.
// - Colour modes without a conversion (5, 6, 10 and up) give a blank bitmap
//   of the picture's size.

#include "PSDGraphic.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "FieldReader.h"
#include "GraphicCompression.h"
#include "GraphicStrings.h"

using namespace GraphicStrings;

GRAPHIC_CLASS_IMPLEMENTATION(TPSDGraphic, TFormatGraphic)

namespace {

constexpr int HeaderSize = 26;

enum TColorMode : uint16_t {
    BitmapMode = 0,
    GrayscaleMode = 1,
    IndexedMode = 2,
    RGBMode = 3,
    CMYKMode = 4,
    MultichannelMode = 7,
    DuotoneMode = 8,
    LabMode = 9,
};

bool IsIndexLike(TColorModel model) { return model == TColorModel::cmGray || model == TColorModel::cmIndexed; }

// Leading channels that make up one pixel of the model; 0 when nothing is read.
uint8_t PlanesOf(TColorModel model) {
    switch (model) {
        case TColorModel::cmGray:
        case TColorModel::cmIndexed: return 1;
        case TColorModel::cmRGB:
        case TColorModel::cmCIELab: return 3;
        case TColorModel::cmRGBA:
        case TColorModel::cmCMYK: return 4;
        default: return 0;
    }
}

// Reports the end of the transfer on every path; never raises, so that it
// cannot hide the error that ended the load.
class TEndingReport {
public:
    explicit TEndingReport(std::function<void()> report) : report_(std::move(report)) {}
    ~TEndingReport() {
        try {
            report_();
        } catch (...) {
        }
    }

private:
    std::function<void()> report_;
};

}  // namespace

// The rows of the channels a pixel needs, read one row of one channel at a
// time: channels lie one after the other, so the channels of one picture row
// are far apart in the file.
class TPSDGraphic::TChannelRows {
public:
    TChannelRows(TStream& stream, bool runLength, uint16_t channelCount, uint8_t planes, uint32_t height,
                 uint64_t rowBytes)
        : stream_(stream), runLength_(runLength), rowBytes_(rowBytes), height_(height), nextRow_(planes) {
        if (runLength_) ReadPackedSizes(channelCount, planes);
        const int64_t start = stream_.Position();
        int64_t position = start;
        for (uint8_t c = 0; c < planes; ++c) {
            nextRow_[c] = position;
            position += runLength_ ? ChannelPackedBytes(c) : int64_t(rowBytes_ * height);
        }
        // The bitmap is made only for a file that holds the rows.
        TStreamFieldReader(stream_).Require(uint64_t(position - start));
    }

    uint64_t RowBytes() const { return rowBytes_; }

    // Row `row` of channel `channel` into `target`, which holds a row.
    void ReadRow(uint8_t channel, uint32_t row, uint8_t* target) {
        stream_.SetPosition(nextRow_[channel]);
        if (!runLength_) {
            stream_.ReadBuffer(target, int64_t(rowBytes_));
            nextRow_[channel] += int64_t(rowBytes_);
            return;
        }
        const uint16_t packed = packedSizes_[size_t(channel) * height_ + row];
        if (packed == 0) return;
        stream_.ReadBuffer(packedRow_.data(), packed);
        void* source = packedRow_.data();
        void* dest = target;
        decoder_.Decompress(source, dest, packed, int64_t(rowBytes_));
        nextRow_[channel] += packed;
    }

private:
    // The table holds one 16-bit size per row of every channel, channel by
    // channel; only the sizes of the channels read are kept.
    void ReadPackedSizes(uint16_t channelCount, uint8_t planes) {
        const uint64_t kept = uint64_t(planes) * height_;
        TStreamFieldReader(stream_).Require(kept * 2);
        std::vector<uint8_t> bytes(kept * 2);
        if (!bytes.empty()) stream_.ReadBuffer(bytes.data(), int64_t(bytes.size()));
        packedSizes_.resize(kept);
        uint16_t largest = 0;
        for (size_t i = 0; i < kept; ++i) {
            packedSizes_[i] = LoadU16BE(&bytes[2 * i]);
            largest = std::max(largest, packedSizes_[i]);
        }
        packedRow_.resize(largest);
        TStreamFieldReader(stream_).Skip(uint64_t(channelCount - planes) * height_ * 2);
    }

    int64_t ChannelPackedBytes(uint8_t channel) const {
        int64_t total = 0;
        for (uint32_t y = 0; y < height_; ++y) total += packedSizes_[size_t(channel) * height_ + y];
        return total;
    }

    TStream& stream_;
    bool runLength_;
    uint64_t rowBytes_;
    uint32_t height_;
    std::vector<int64_t> nextRow_;
    std::vector<uint16_t> packedSizes_;
    std::vector<uint8_t> packedRow_;
    TPackbitsRLEDecoder decoder_;
};

bool TPSDGraphic::RecognizeStream(TStream& stream) const {
    uint8_t bytes[HeaderSize];
    bool result = PeekHeader(stream, bytes, HeaderSize);
    for (int i = 0; i < 4; ++i) result = result && std::toupper(bytes[i]) == "8BPS"[i];
    return result && LoadU16BE(bytes + 4) == 1;
}

bool TPSDGraphic::ReadHeader(TStream& stream, uint32_t pictureIndex) {
    TFormatGraphic::ReadHeader(stream, pictureIndex);
    uint8_t header[HeaderSize];
    stream.ReadBuffer(header, HeaderSize);
    if (std::memcmp(header, "8BPS", 4) != 0) return false;
    TFieldReader fields(header + 4, HeaderSize - 4, TByteOrder::BigEndian);
    // Version 2 is the large document format, whose lengths and row sizes
    // are twice as wide: read as version 1 it would show garbage.
    if (fields.U16() != 1) return false;
    fields.Skip(6);
    channelCount_ = fields.U16();
    TImageProperties& p = properties_;
    p.Height = fields.U32();
    p.Width = fields.U32();
    depth_ = fields.U16();
    const uint16_t mode = fields.U16();

    p.ChannelTotal = static_cast<uint8_t>(channelCount_);
    p.BitsPerSample = static_cast<uint8_t>(depth_);
    p.Flags = imBigEndian;
    switch (mode) {
        case BitmapMode: p.ColorModel = TColorModel::cmGray; p.Flags |= imMinIsWhite; break;
        case GrayscaleMode:
        case DuotoneMode: p.ColorModel = TColorModel::cmGray; break;
        case IndexedMode: p.ColorModel = TColorModel::cmIndexed; break;
        case MultichannelMode:
            if (channelCount_ < 3) {
                p.ColorModel = TColorModel::cmGray;
                break;
            }
            [[fallthrough]];
        case RGBMode: p.ColorModel = channelCount_ == 3 ? TColorModel::cmRGB : TColorModel::cmRGBA; break;
        case CMYKMode: p.ColorModel = TColorModel::cmCMYK; break;
        case LabMode: p.ColorModel = TColorModel::cmCIELab; break;
        default: p.ColorModel = TColorModel::cmNone; break;
    }
    const uint8_t planes = PlanesOf(p.ColorModel);
    // No channels stays 0, for the colour manager to refuse.
    p.SamplesPerPixel = static_cast<uint8_t>(std::min<unsigned>(channelCount_, planes ? planes : 4));
    p.PixelBits = static_cast<uint8_t>(p.SamplesPerPixel * p.BitsPerSample);

    TStreamFieldReader reader(stream, TByteOrder::BigEndian);
    for (int section = 0; section < 3; ++section) reader.Skip(reader.U32());
    p.CompressionScheme = reader.U16() == 1 ? ckPackBits : ckNone;
    return true;
}

void TPSDGraphic::LoadFromStream(TStream& stream) {
    SetHandle(nullptr);
    startPosition_ = stream.Position();
    if (!ReadHeader(stream, 0)) RaiseGraphicErrorFmt(InvalidImage, {FormatPSDOrPDD});
    const TImageProperties& p = properties_;

    stream.SetPosition(startPosition_ + HeaderSize);
    progressBand_ = Rect(0, 0, static_cast<int>(std::min<uint32_t>(p.Width, INT_MAX)), 1);
    ReportStage(TProgressStage::psStarting, Preparing);
    SetUpConversion();
    CheckLayout();
    const TPixelFormat format = ColorConverter().PixelFormatOf(1);
    CheckImageSize(p.Width, p.Height, unsigned(BitsPerPixelOf(format)), FormatPSDOrPDD);
    SetPixelFormat(format);
    TakeColorModeData(stream);
    // The ceiling check has bounded width and height, so the row sizes are small.
    const uint64_t rowBytes =
        p.BitsPerSample == 1 ? (uint64_t(p.Width) + 7) / 8 : uint64_t(p.Width) * (p.BitsPerSample / 8);
    // The rows are found, and the file checked to hold them, before the
    // bitmap is made; a mode without a conversion reads none.
    const uint8_t planes = PlanesOf(p.ColorModel);
    std::optional<TChannelRows> rows;
    if (planes > 0) rows.emplace(stream, p.CompressionScheme == ckPackBits, channelCount_, planes, p.Height, rowBytes);
    SetWidth(static_cast<int>(p.Width));
    SetHeight(static_cast<int>(p.Height));
    ReportStage(TProgressStage::psEnding, "");
    if (!rows) return;

    TEndingReport ending([this] { ReportStage(TProgressStage::psEnding, ""); });
    ReportStage(TProgressStage::psStarting, Transfering);
    TransferRows(*rows);
}

void TPSDGraphic::SetUpConversion() {
    const TImageProperties& p = properties_;
    TColorManager& manager = ColorConverter();
    manager.SourceFlags = {TConversionFlag::cfSwapBytes};
    manager.TargetFlags = {};
    manager.SetSourceSampleBits(p.BitsPerSample);
    manager.SetTargetSampleBits(p.BitsPerSample == 16 ? 8 : p.BitsPerSample);
    manager.SetSourceSampleCount(p.SamplesPerPixel);
    manager.SetTargetSampleCount(p.SamplesPerPixel);
    manager.SetSourceModel(p.ColorModel);
    switch (p.ColorModel) {
        case TColorModel::cmIndexed:
        case TColorModel::cmGray: manager.SetTargetModel(p.ColorModel); break;
        case TColorModel::cmRGB: manager.SetTargetModel(TColorModel::cmBGR); break;
        case TColorModel::cmRGBA: manager.SetTargetModel(TColorModel::cmBGRA); break;
        case TColorModel::cmCMYK:
            manager.SetTargetModel(TColorModel::cmBGR);
            manager.SetTargetSampleCount(3);
            break;
        case TColorModel::cmCIELab:
            manager.SourceFlags.Include(TConversionFlag::cfLabByteLightness);
            manager.SourceFlags.Include(TConversionFlag::cfLabChromaBias);
            manager.SetTargetModel(TColorModel::cmBGR);
            break;
        default: break;
    }
}

// Depths and channel counts that the picture's mode cannot be shown with.
void TPSDGraphic::CheckLayout() const {
    const TImageProperties& p = properties_;
    const bool bitmapMode = (p.Flags & imMinIsWhite) != 0;
    const uint16_t depth = depth_;
    bool valid = bitmapMode ? depth == 1 : (depth == 8 || depth == 16);
    if (p.ColorModel == TColorModel::cmIndexed) valid = valid && depth == 8;
    valid = valid && channelCount_ >= PlanesOf(p.ColorModel);
    if (!valid) RaiseGraphicErrorFmt(InvalidColorFormat, {FormatPSDOrPDD});
}

// The colour mode data (the palette of an indexed picture), then the image
// resources, the layers and the compression word, up to the row byte counts.
void TPSDGraphic::TakeColorModeData(TStream& stream) {
    TStreamFieldReader reader(stream, TByteOrder::BigEndian);
    const uint32_t length = reader.U32();
    if (properties_.ColorModel == TColorModel::cmIndexed) {
        uint8_t table[768] = {};
        const uint32_t kept = std::min<uint32_t>(length, sizeof table);
        reader.Bytes(table, kept);
        reader.Skip(length - kept);
        const uint32_t count = kept / 3;
        SetPalette(ColorConverter().BuildColorPalette({table, table + count, table + 2 * count},
                                                      TPaletteSource::psPlanar8, count, false));
    } else {
        if (properties_.ColorModel == TColorModel::cmGray)
            SetPalette(ColorConverter().BuildGrayPalette((properties_.Flags & imMinIsWhite) != 0));
        reader.Skip(length);
    }
    reader.Skip(reader.U32());
    reader.Skip(uint64_t(reader.U32()) + 2);
}

void TPSDGraphic::TransferRows(TChannelRows& rows) {
    const TImageProperties& p = properties_;
    const uint8_t planes = PlanesOf(p.ColorModel);
    const uint64_t rowBytes = rows.RowBytes();
    const int height = static_cast<int>(p.Height);

    // One-channel rows of 1 or 8 bits are the bitmap's rows as they stand.
    if (IsIndexLike(p.ColorModel) && p.BitsPerSample != 16) {
        for (int y = 0; y < height; ++y) {
            rows.ReadRow(0, uint32_t(y), static_cast<uint8_t*>(ScanLine(y)));
            ReportRow(y, height);
        }
        return;
    }

    std::vector<uint8_t> buffer(planes * rowBytes);
    std::vector<const void*> pointers;
    for (uint8_t c = 0; c < planes; ++c) pointers.push_back(buffer.data() + c * rowBytes);
    const bool inverted = p.ColorModel == TColorModel::cmCMYK;
    for (int y = 0; y < height; ++y) {
        // A short run-length row must not show the row before it.
        if (p.CompressionScheme == ckPackBits) std::fill(buffer.begin(), buffer.end(), 0);
        for (uint8_t c = 0; c < planes; ++c) rows.ReadRow(c, uint32_t(y), buffer.data() + c * rowBytes);
        // Photoshop stores ink as 255 minus the amount, so that 0 is full ink.
        if (inverted)
            for (uint8_t& b : buffer) b = static_cast<uint8_t>(255 - b);
        ColorConverter().ConvertLine(pointers, ScanLine(y), p.Width, 0xFF);
        ReportRow(y, height);
    }
}
