// The Photoshop reader.
//
// What it tolerates in files, and why:
// - A compression word other than 1 (run-length) is read as raw data: the
//   composite picture has no other scheme in files Photoshop writes.
// - The version is not looked at when loading: a large document (version 2)
//   is read with the layout of version 1.
// - Channels beyond those a pixel needs are skipped, never read: grey and
//   indexed pictures of three or more channels show channel 0, colour
//   pictures their first 3 or 4 channels. Grey and indexed pictures of
//   exactly two channels (grey with alpha) have no bitmap format and fail.
// - A multichannel picture of one or two channels shows channel 0 as grey.
// - A colour table longer than 768 bytes: its first 768 bytes are the
//   palette, the rest is skipped.
// - A run-length row that unpacks to fewer bytes than a row leaves the rest
//   of the row zero; one that unpacks to more is cut at the row's end. Each
//   row is decoded by its own stored count, so one bad row never shifts the
//   next.
// - Colour modes without a conversion (5, 6, 10 and up) give a blank bitmap
//   of the picture's size.
//
// What a file costs: the bytes it holds. The file must hold every row of the
// channels read before the bitmap is made. Channels lie one after the other,
// so they are read in file order: a grey or indexed picture's rows one after
// another, a colour picture's channels each through a window of its own that
// moves down its rows as they are converted, never the whole picture's data
// at once. A packed row is given room for what its bytes can unpack to (a
// packet of 2 bytes makes at most 128), and only that part of a row is
// converted, so a small file claiming rows of millions of pixels neither
// allocates nor converts them.

#include "PSDGraphic.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "FieldReader.h"
#include "GraphicCompression.h"
#include "GraphicStrings.h"

using namespace GraphicStrings;

GRAPHIC_CLASS_IMPLEMENTATION(TPSDGraphic, TFormatGraphic)

namespace {

constexpr int HeaderSize = 26;
// A PackBits packet of two bytes unpacks to at most 128.
constexpr uint64_t LargestUnpackRatio = 64;
// The part of one channel's rows held in memory at a time: large enough that
// the stream is repositioned seldom, small enough that the windows of four
// channels stay in the cache.
constexpr uint64_t WindowBytes = 256 * 1024;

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

// The 26-byte header's fields as stored.
struct THeaderFields {
    uint16_t Channels, Depth, Mode;
    uint32_t Height, Width;
};

THeaderFields ParseHeader(const uint8_t* header) {
    TFieldReader fields(header + 12, HeaderSize - 12, TByteOrder::BigEndian);
    THeaderFields h{};
    h.Channels = fields.U16();
    h.Height = fields.U32();
    h.Width = fields.U32();
    h.Depth = fields.U16();
    h.Mode = fields.U16();
    return h;
}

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

// Photoshop stores ink as 255 minus the amount, so that 0 is full ink.
void InvertInk(uint8_t* bytes, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(255 - bytes[i]);
}

// Where the rows of one picture lie: the header's 16-bit fields, of which
// Properties keeps the low bytes, and the size of a row.
struct TLayout {
    THeaderFields Header;
    bool RunLength;
    uint8_t Planes;          // leading channels read
    uint8_t BytesPerSample;  // 0 for 1-bit rows
    uint64_t RowBytes;       // of one channel
};

}  // namespace

// The rows of the channels read: where they lie in the file and, for a
// colour picture, the bytes read.
class TPSDGraphic::TChannelData {
public:
    // Reads the run-length row sizes and checks that the file holds the rows
    // of the channels read, so that the bitmap is made only for a file that
    // holds its rows.
    TChannelData(TStream& stream, const TLayout& layout) : stream_(stream), layout_(layout) {
        const uint32_t height = layout.Header.Height;
        uint64_t dataBytes = layout.RowBytes * layout.Planes * height;
        if (layout.RunLength) dataBytes = ReadPackedSizes();
        TStreamFieldReader(stream_).Require(dataBytes);
        if (!layout.RunLength) return;
        // Room for each row: what the largest of its packed channel rows can
        // unpack to, at most a row.
        reach_.resize(height);
        for (uint32_t y = 0; y < height; ++y) {
            uint16_t largest = 0;
            for (uint8_t c = 0; c < layout.Planes; ++c) largest = std::max(largest, PackedSize(c, y));
            reach_[y] = std::min(layout.RowBytes, LargestUnpackRatio * largest);
        }
    }

    // The bytes of row y that data reach: the whole row unless the packed
    // row is too small to fill it.
    uint64_t Reach(uint32_t y) const { return layout_.RunLength ? reach_[y] : layout_.RowBytes; }

    // Row y of the channel being read, in file order, into target, which
    // holds Reach(y) bytes; only the bytes the row's data make are written.
    void NextRow(uint8_t channel, uint32_t y, uint8_t* target) {
        if (!layout_.RunLength) {
            stream_.ReadBuffer(target, int64_t(layout_.RowBytes));
            return;
        }
        // One packed row is at most 64 KiB: it passes through one buffer,
        // read where the stream's own buffer has it.
        const uint16_t size = PackedSize(channel, y);
        stream_.ReadBuffer(packedRow_.data(), size);
        void* source = packedRow_.data();
        void* dest = target;
        decoder_.Decompress(source, dest, size, int64_t(reach_[y]));
    }

    // Makes ready to read the channels a pixel needs, row by row of each, from
    // where the stream stands: the start of channel 0's rows. Each channel is
    // read through a window of its own that moves down its rows in file
    // order, so a picture costs a few windows' memory, not a copy of its data,
    // and the rows being converted stay in the cache.
    void BeginPlanes() {
        const uint32_t height = layout_.Header.Height;
        uint64_t start = uint64_t(stream_.Position());
        uint64_t largest = layout_.RowBytes;
        if (layout_.RunLength) {
            largest = 0;
            for (uint64_t reach : reach_) largest = std::max(largest, reach);
        }
        for (uint8_t c = 0; c < layout_.Planes; ++c) {
            TPlaneWindow& plane = planes_[c];
            plane.Start = start;
            plane.Bytes = layout_.RowBytes * height;
            if (layout_.RunLength) {
                plane.Bytes = 0;
                for (uint32_t y = 0; y < height; ++y) plane.Bytes += PackedSize(c, y);
            }
            start += plane.Bytes;
            const uint64_t widest = layout_.RunLength ? packedRow_.size() : layout_.RowBytes;
            // Every byte of a window is read before it is used: no need to clear it.
            plane.WindowSize = std::min(plane.Bytes, std::max<uint64_t>(WindowBytes, widest));
            plane.Window = std::make_unique_for_overwrite<uint8_t[]>(plane.WindowSize);
            if (layout_.RunLength) rows_[c].resize(largest);
        }
    }

    // Row y of channel `channel`, Reach(y) bytes, taken in file order (rows
    // y = 0, 1, ... of each channel); a packed row is zero past what its
    // data make. The row may be changed in place.
    uint8_t* ColorRow(uint8_t channel, uint32_t y) {
        TPlaneWindow& plane = planes_[channel];
        if (!layout_.RunLength) return Take(plane, layout_.RowBytes);
        const uint16_t size = PackedSize(channel, y);
        void* source = Take(plane, size);
        uint8_t* row = rows_[channel].data();
        std::memset(row, 0, reach_[y]);
        void* dest = row;
        decoder_.Decompress(source, dest, size, int64_t(reach_[y]));
        return row;
    }

private:
    // The table holds one 16-bit size per row of every channel, channel by
    // channel; only the sizes of the channels read are kept. Answers the
    // bytes the packed rows of those channels take.
    uint64_t ReadPackedSizes() {
        const uint32_t height = layout_.Header.Height;
        const uint64_t kept = uint64_t(layout_.Planes) * height;
        TStreamFieldReader reader(stream_);
        reader.Require(kept * 2);
        std::vector<uint8_t> bytes(kept * 2);
        if (!bytes.empty()) stream_.ReadBuffer(bytes.data(), int64_t(bytes.size()));
        packedSizes_.resize(kept);
        uint64_t packedTotal = 0;
        uint16_t largest = 0;
        for (size_t i = 0; i < kept; ++i) {
            packedSizes_[i] = LoadU16BE(&bytes[2 * i]);
            packedTotal += packedSizes_[i];
            largest = std::max(largest, packedSizes_[i]);
        }
        packedRow_.resize(largest);
        reader.Skip(uint64_t(layout_.Header.Channels - layout_.Planes) * height * 2);
        return packedTotal;
    }

    uint16_t PackedSize(uint8_t channel, uint32_t y) const {
        return packedSizes_[size_t(channel) * layout_.Header.Height + y];
    }

    // One channel's rows in the file and the part of them held in memory.
    struct TPlaneWindow {
        uint64_t Start = 0;  // stream position of the channel's first row
        uint64_t Bytes = 0;  // of all its rows
        uint64_t Next = 0;   // offset of the next row in them
        uint64_t WindowAt = 0;
        uint64_t WindowLength = 0;
        uint64_t WindowSize = 0;
        std::unique_ptr<uint8_t[]> Window;
    };

    // The next `count` bytes of the channel's rows; the window is refilled
    // from the stream, at the row, when the row is not wholly in it.
    uint8_t* Take(TPlaneWindow& plane, uint64_t count) {
        const uint64_t at = plane.Next;
        plane.Next += count;
        if (at < plane.WindowAt || at + count > plane.WindowAt + plane.WindowLength) {
            plane.WindowAt = at;
            plane.WindowLength = std::min(plane.WindowSize, plane.Bytes - at);
            stream_.SetPosition(int64_t(plane.Start + at));
            stream_.ReadBuffer(plane.Window.get(), int64_t(plane.WindowLength));
        }
        return plane.Window.get() + (at - plane.WindowAt);
    }

    TStream& stream_;
    const TLayout layout_;
    std::vector<uint16_t> packedSizes_;
    std::vector<uint8_t> packedRow_;
    std::vector<uint64_t> reach_;  // run-length: room of each row
    std::array<TPlaneWindow, 4> planes_;
    std::array<std::vector<uint8_t>, 4> rows_;  // run-length: one unpacked row of each channel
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
    const THeaderFields h = ParseHeader(header);
    TImageProperties& p = properties_;
    p.Height = h.Height;
    p.Width = h.Width;
    p.ChannelTotal = static_cast<uint8_t>(h.Channels);
    p.BitsPerSample = static_cast<uint8_t>(h.Depth);
    p.Flags = imBigEndian;
    // No channels stays 0, for the colour manager to refuse.
    p.SamplesPerPixel = static_cast<uint8_t>(std::min<unsigned>(h.Channels, 4));
    switch (h.Mode) {
        case BitmapMode: p.ColorModel = TColorModel::cmGray; p.Flags |= imMinIsWhite; break;
        case GrayscaleMode:
        case DuotoneMode: p.ColorModel = TColorModel::cmGray; break;
        case IndexedMode: p.ColorModel = TColorModel::cmIndexed; break;
        case MultichannelMode:
            if (h.Channels < 3) {
                p.ColorModel = TColorModel::cmGray;
                break;
            }
            [[fallthrough]];
        case RGBMode: p.ColorModel = h.Channels == 3 ? TColorModel::cmRGB : TColorModel::cmRGBA; break;
        case CMYKMode: p.ColorModel = TColorModel::cmCMYK; break;
        case LabMode: p.ColorModel = TColorModel::cmCIELab; break;
        default: p.ColorModel = TColorModel::cmNone; break;
    }
    // Grey or indices of two samples stay two, which no bitmap format holds;
    // of three or more, and multichannel pictures shown as grey, show channel 0.
    const bool channelZeroShown = p.SamplesPerPixel > 2 || h.Mode == MultichannelMode;
    if (IsIndexLike(p.ColorModel) && channelZeroShown && p.SamplesPerPixel > 0) p.SamplesPerPixel = 1;
    p.PixelBits = static_cast<uint8_t>(p.SamplesPerPixel * p.BitsPerSample);

    TStreamFieldReader reader(stream, TByteOrder::BigEndian);
    for (int section = 0; section < 3; ++section) reader.Skip(reader.U32());
    p.CompressionScheme = reader.U16() == 1 ? ckPackBits : ckNone;
    return true;
}

const char* TPSDGraphic::FormatName() const { return FormatPSDOrPDD; }

TConversion TPSDGraphic::Conversion() const {
    const TImageProperties& p = properties_;
    TConversion c;
    c.SourceFlags = {TConversionFlag::cfSwapBytes};
    c.SourceBits = p.BitsPerSample;
    c.TargetBits = p.BitsPerSample == 16 ? 8 : p.BitsPerSample;
    c.SourceSamples = c.TargetSamples = p.SamplesPerPixel;
    c.SourceModel = p.ColorModel;
    switch (p.ColorModel) {
        case TColorModel::cmIndexed:
        case TColorModel::cmGray: c.TargetModel = p.ColorModel; break;
        case TColorModel::cmRGBA: c.TargetModel = TColorModel::cmBGRA; break;
        case TColorModel::cmCMYK: c.TargetSamples = 3; break;
        case TColorModel::cmCIELab:
            c.SourceFlags.Include(TConversionFlag::cfLabByteLightness);
            c.SourceFlags.Include(TConversionFlag::cfLabChromaBias);
            break;
        default: break;  // RGB, and the modes without a conversion: blue, green, red
    }
    return c;
}

// One load: the header read again for its 16-bit fields, the indexed
// picture's colour table and where the channels' rows lie.
class TPSDGraphic::TLoad : public TLoadContext {
public:
    TLoad(TStream& stream, const TImageProperties& p, int64_t start) {
        stream.SetPosition(start);
        uint8_t header[HeaderSize];
        stream.ReadBuffer(header, HeaderSize);
        TLayout layout{ParseHeader(header), p.CompressionScheme == ckPackBits, PlanesOf(p.ColorModel), 0, 0};
        // Depths and channel counts that the picture's mode cannot be shown with.
        const uint8_t depth = p.BitsPerSample;
        bool valid = depth == 8 || depth == 16 || (depth == 1 && layout.Planes <= 1);
        if (p.ColorModel == TColorModel::cmIndexed) valid = valid && depth != 16;
        if (!valid || p.SamplesPerPixel < layout.Planes) RaiseGraphicErrorFmt(InvalidColorFormat, {FormatPSDOrPDD});
        TakeColorModeData(stream, p.ColorModel == TColorModel::cmIndexed);
        // The size judgement has bounded width and height, so the row sizes are small.
        layout.BytesPerSample = static_cast<uint8_t>(depth / 8);
        layout.RowBytes = depth == 1 ? (uint64_t(p.Width) + 7) / 8 : uint64_t(p.Width) * layout.BytesPerSample;
        // A mode without a conversion reads no rows.
        if (layout.Planes > 0) Data.emplace(stream, layout);
    }

    uint8_t ColorTable[768] = {};
    uint32_t ColorCount = 0;
    std::optional<TChannelData> Data;

private:
    // The colour mode data (the palette of an indexed picture), then the
    // image resources, the layers and the compression word, up to the row
    // byte counts.
    void TakeColorModeData(TStream& stream, bool indexed) {
        TStreamFieldReader reader(stream, TByteOrder::BigEndian);
        const uint32_t length = reader.U32();
        const uint32_t kept = indexed ? std::min<uint32_t>(length, sizeof ColorTable) : 0;
        reader.Bytes(ColorTable, kept);
        reader.Skip(length - kept);
        ColorCount = kept / 3;
        reader.Skip(reader.U32());
        reader.Skip(uint64_t(reader.U32()) + 2);
    }
};

std::unique_ptr<TLoadContext> TPSDGraphic::BeginLoad(TStream& stream) {
    auto load = std::make_unique<TLoad>(stream, properties_, startPosition_);
    if (load->Data && !IsIndexLike(properties_.ColorModel)) {
        BeginStage(LoadingData);
        load->Data->BeginPlanes();
    }
    return load;
}

HPALETTE TPSDGraphic::BitmapPalette(TStream& stream, TLoadContext* context, const TConversion& conversion) {
    if (properties_.ColorModel != TColorModel::cmIndexed)
        return TFormatGraphic::BitmapPalette(stream, context, conversion);
    const TLoad& load = LoadContextAs<TLoad>(context);
    const uint8_t* table = load.ColorTable;
    const uint32_t count = load.ColorCount;
    return ColorConverter().BuildColorPalette({table, table + count, table + 2 * count}, TPaletteSource::psPlanar8,
                                              count, false);
}

void TPSDGraphic::TransferRows(TStream&, TLoadContext* context) {
    TLoad& load = LoadContextAs<TLoad>(context);
    if (!load.Data) return;
    if (IsIndexLike(properties_.ColorModel))
        TransferIndexRows(*load.Data);
    else
        TransferColorRows(*load.Data);
}

// Channel 0, row after row: 1- and 8-bit rows are the bitmap's rows as they
// stand, 16-bit ones go through the colour manager.
void TPSDGraphic::TransferIndexRows(TChannelData& data) {
    const TImageProperties& p = properties_;
    const int height = static_cast<int>(p.Height);
    if (p.BitsPerSample != 16) {
        for (int y = 0; y < height; ++y) {
            data.NextRow(0, uint32_t(y), static_cast<uint8_t*>(ScanLine(y)));
            ReportRow(y, height);
        }
        return;
    }
    std::vector<uint8_t> row;
    for (int y = 0; y < height; ++y) {
        const uint64_t reach = data.Reach(uint32_t(y));
        row.assign(reach, 0);
        data.NextRow(0, uint32_t(y), row.data());
        if (reach >= 2) ColorConverter().ConvertLine({row.data()}, ScanLine(y), uint32_t(reach / 2), 0xFF);
        ReportRow(y, height);
    }
}

// Each row of the planes, as far as data reach it; the rest of the bitmap
// stays as made, black.
void TPSDGraphic::TransferColorRows(TChannelData& data) {
    const TImageProperties& p = properties_;
    const uint8_t planes = PlanesOf(p.ColorModel);
    const uint8_t bytesPerSample = static_cast<uint8_t>(p.BitsPerSample / 8);
    const int height = static_cast<int>(p.Height);
    const bool inverted = p.ColorModel == TColorModel::cmCMYK;
    std::vector<const void*> pointers(planes);
    for (int y = 0; y < height; ++y) {
        const uint64_t reach = data.Reach(uint32_t(y));
        const auto pixels = static_cast<uint32_t>(std::min<uint64_t>(p.Width, reach / bytesPerSample));
        if (pixels > 0) {
            for (uint8_t c = 0; c < planes; ++c) {
                uint8_t* row = data.ColorRow(c, uint32_t(y));
                if (inverted) InvertInk(row, reach);
                pointers[c] = row;
            }
            ColorConverter().ConvertLine(pointers, ScanLine(y), pixels, 0xFF);
        }
        ReportRow(y, height);
    }
}
