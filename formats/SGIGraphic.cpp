// The SGI reader.
//
// What it does beyond the plain header fields, and why:
// - Two channels are grey with alpha: the grey channel shows.
// - Rows that the file cuts short, or whose run-length table entries point
//   past its end, are decoded as far as the data go and the rest stays
//   black; row tables that the file cuts short read as zeros (rows of no
//   data). A row that no data reach is not converted at all: the bitmap's
//   fresh rows are black already.
// Sample sizes other than 1 and 2 bytes, no channels and more than four are
// refused by the colour manager with its own messages.

#include "SGIGraphic.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "FieldReader.h"
#include "GraphicCompression.h"
#include "GraphicStrings.h"

using namespace GraphicStrings;

GRAPHIC_CLASS_IMPLEMENTATION(TSGIGraphic, TFormatGraphic)

namespace {

constexpr uint16_t Magic = 474;
constexpr int HeaderSize = 512;

struct Header {
    uint16_t magic = 0;
    uint8_t storage = 0, bytesPerSample = 0;
    uint16_t dimension = 0, width = 0, height = 0, channels = 0;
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
    return h;
}

// The rows of each channel, read from the stream of one load: straight
// from the file, or through the row tables and the run-length decoder.
// Each channel reads the file through a window of its own, since a
// channel's rows mostly follow each other in the file while the channels
// lie apart: rows taken channel by channel then cost one read per window.
class TSGIRowReader : public TLoadContext {
public:
    TSGIRowReader(TStream& stream, int64_t start, const TImageProperties& p)
        : stream_(stream), start_(start), size_(stream.Size()), width_(p.Width), height_(p.Height),
          sampleBytes_(p.BitsPerSample / 8u) {
        if (p.CompressionScheme != ckRunLength) return;
        ReadRowTables(p.SamplesPerPixel);
        decoder_ = std::make_unique<TSGIRLEDecoder>(p.BitsPerSample);
    }

    // Reads row `row` of channel `channel` into target (width samples);
    // false, and target untouched, when no data of the row are in the file.
    bool ReadChannelRow(uint8_t* target, uint32_t channel, uint32_t row) {
        const uint64_t rowBytes = uint64_t(width_) * sampleBytes_;
        if (!decoder_) {
            const int64_t offset =
                start_ + HeaderSize + int64_t((uint64_t(row) + uint64_t(channel) * height_) * rowBytes);
            const auto [bytes, count] = FileBytes(channel, offset, int64_t(rowBytes));
            if (count == 0) return false;
            std::memcpy(target, bytes, size_t(count));
            std::memset(target + count, 0, size_t(rowBytes - uint64_t(count)));
            return true;
        }
        const size_t entry = size_t(channel) * height_ + row;
        // No row needs more than a count and a sample for each of its
        // samples, and its closing count: a longer length is cut to that.
        const int64_t wanted = std::min<int64_t>(lengths_[entry], int64_t((2 * width_ + 1) * sampleBytes_));
        const auto [bytes, count] = FileBytes(channel, start_ + int64_t(offsets_[entry]), wanted);
        if (count == 0) return false;
        std::memset(target, 0, size_t(rowBytes));
        void* source = const_cast<uint8_t*>(bytes);
        void* dest = target;
        decoder_->Decompress(source, dest, count, int64_t(width_));
        return true;
    }

private:
    static constexpr int64_t WindowSize = 256 * 1024;

    // Bytes of the file held for one channel, from `start` on.
    struct TWindow {
        int64_t start = 0, length = 0, capacity = 0;
        std::unique_ptr<uint8_t[]> bytes;
    };

    // The file's bytes from offset on, at most count of them and as far as
    // the file holds them, through the channel's window. A read that goes on
    // from the window's bytes reads ahead; one elsewhere (the first, or a
    // table pointing about) reads only what it asks for.
    std::pair<const uint8_t*, int64_t> FileBytes(uint32_t channel, int64_t offset, int64_t count) {
        count = std::min(count, size_ - offset);
        if (count <= 0 || offset < 0) return {nullptr, 0};
        TWindow& window = windows_[channel];
        const int64_t windowEnd = window.start + window.length;
        if (offset < window.start || offset + count > windowEnd) {
            const bool goesOn = window.length > 0 && offset >= window.start && offset <= windowEnd;
            const int64_t wanted = std::min(goesOn ? std::max(count, WindowSize) : count, size_ - offset);
            if (wanted > window.capacity) {
                window.bytes = std::make_unique_for_overwrite<uint8_t[]>(size_t(wanted));
                window.capacity = wanted;
            }
            stream_.SetPosition(offset);
            window.start = offset;
            window.length = stream_.Read(window.bytes.get(), wanted);
        }
        const int64_t held = std::clamp<int64_t>(window.start + window.length - offset, 0, count);
        return {window.bytes.get() + (offset - window.start), held};
    }

    // Every row's offset, then its length in bytes, channel by channel;
    // entries the file does not hold stay 0.
    void ReadRowTables(uint32_t channels) {
        const size_t entries = size_t(height_) * channels;
        std::vector<uint8_t> bytes(entries * 8, 0);
        const int64_t stored = std::clamp<int64_t>(size_ - stream_.Position(), 0, int64_t(bytes.size()));
        if (stored > 0) stream_.Read(bytes.data(), stored);
        offsets_.resize(entries);
        lengths_.resize(entries);
        for (size_t i = 0; i < entries; ++i) {
            offsets_[i] = LoadU32BE(&bytes[4 * i]);
            lengths_[i] = LoadU32BE(&bytes[4 * (entries + i)]);
        }
    }

    TStream& stream_;
    int64_t start_, size_;
    uint32_t width_, height_, sampleBytes_;
    TCardinalArray offsets_, lengths_;
    std::unique_ptr<TSGIRLEDecoder> decoder_;
    TWindow windows_[4];
};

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
    TImageProperties& p = properties_;
    p.Flags = imBigEndian;
    p.BitsPerSample = uint8_t(8 * h.bytesPerSample);
    p.Width = h.width;
    // The dimension is for the content test only: the sides and the channel
    // count are taken as stored, as ImageMagick takes them.
    p.Height = h.height;
    p.SamplesPerPixel = uint8_t(h.channels);
    p.ColorModel = p.SamplesPerPixel == 4 ? TColorModel::cmRGBA
                   : p.SamplesPerPixel == 3 ? TColorModel::cmRGB : TColorModel::cmIndexed;
    p.PixelBits = uint8_t(p.BitsPerSample * p.SamplesPerPixel);
    p.CompressionScheme = h.storage == 1 ? ckRunLength : ckNone;
    return true;
}

const char* TSGIGraphic::FormatName() const { return FormatSGI; }

// Colour pictures go through the colour manager to 24 or 32 bits; every
// other one shows its first channel through a grey palette, 16-bit samples
// narrowed by the grey converter. A count of no channels or of more than
// four is handed on as it stands, for the colour manager to refuse.
TConversion TSGIGraphic::Conversion() const {
    const TImageProperties& p = properties_;
    TConversion c = TFormatGraphic::Conversion();
    const bool color = p.SamplesPerPixel == 3 || p.SamplesPerPixel == 4;
    const bool grey = p.SamplesPerPixel == 1 || p.SamplesPerPixel == 2;
    c.SourceSamples = c.TargetSamples = grey ? 1 : p.SamplesPerPixel;
    c.TargetBits = 8;
    if (!color) c.SourceModel = c.TargetModel = TColorModel::cmGray;
    return c;
}

std::unique_ptr<TLoadContext> TSGIGraphic::BeginLoad(TStream& stream) {
    stream.SetPosition(startPosition_ + HeaderSize);
    return std::make_unique<TSGIRowReader>(stream, startPosition_, properties_);
}

void TSGIGraphic::TransferRows(TStream&, TLoadContext* context) {
    TSGIRowReader& reader = LoadContextAs<TSGIRowReader>(context);
    const TImageProperties& p = properties_;
    const size_t channelBytes = size_t(p.Width) * (p.BitsPerSample / 8u);
    const uint32_t planes = p.SamplesPerPixel == 3 || p.SamplesPerPixel == 4 ? p.SamplesPerPixel : 1;
    std::vector<uint8_t> buffers(channelBytes * planes);
    const void* plane[4] = {};
    for (uint32_t c = 0; c < planes; ++c) plane[c] = buffers.data() + c * channelBytes;
    const int height = int(p.Height);
    for (int r = 0; r < height; ++r) {
        bool reached = false;
        bool filled[4] = {};
        for (uint32_t c = 0; c < planes; ++c) {
            filled[c] = reader.ReadChannelRow(buffers.data() + c * channelBytes, c, uint32_t(r));
            reached = reached || filled[c];
        }
        if (reached) {
            for (uint32_t c = 0; c < planes; ++c)
                if (!filled[c]) std::memset(buffers.data() + c * channelBytes, 0, channelBytes);
            ColorConverter().ConvertLine(std::span<const void* const>(plane, planes), ScanLine(height - 1 - r),
                                         p.Width, 0xFF);
        }
        ReportRow(r, height);
    }
}
