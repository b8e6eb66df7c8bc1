// The Alias/Wavefront RLA reader.
//
// What it tolerates, and why:
// - A colour channel count of 0 is taken as 3: early writers left it unset.
// - Matte counts above 1 give one alpha sample, from the first matte record;
//   auxiliary records are never read (each row starts at its own offset).
// - The gamma text is read with a '.' whatever the user's locale; 2.2, the
//   gamma such files are stored for, shows the samples as they stand, and
//   1.0, zero, negative or unreadable texts mean no gamma.
// - A window whose bottom lies above its top loads as tall as the distance
//   between them, its rows stored from the top.
// A channel text other than "rgb" (say "xyz") leaves the picture empty
// without a message. Other depths or channel counts, a window whose right
// lies left of its left, or a row table larger than the file, are refused
// with EInvalidGraphic.

#include "RLAGraphic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "FieldReader.h"
#include "GraphicCompression.h"
#include "GraphicStrings.h"

using namespace GraphicStrings;

GRAPHIC_CLASS_IMPLEMENTATION(TRLAGraphic, TFormatGraphic)

namespace {

constexpr int HeaderSize = 740;
constexpr uint16_t Revision = 0xFFFE;
constexpr float StoredGamma = 2.2f;

struct Header {
    int16_t left = 0, right = 0, bottom = 0, top = 0;
    uint16_t colorChannels = 0, matteChannels = 0, revision = 0, bitsPerChannel = 0;
    std::string gamma, channels;
};

std::string TextField(const uint8_t* bytes, size_t size) {
    const auto* end = static_cast<const uint8_t*>(std::memchr(bytes, 0, size));
    return std::string(reinterpret_cast<const char*>(bytes), end ? size_t(end - bytes) : size);
}

Header ParseRLAHeader(const uint8_t* bytes) {
    TFieldReader in(bytes, HeaderSize, TByteOrder::BigEndian);
    Header h;
    in.Seek(8);  // the full window is not used
    h.left = in.S16();
    h.right = in.S16();
    h.bottom = in.S16();
    h.top = in.S16();
    in.Skip(4);  // frame number, storage type
    h.colorChannels = in.U16();
    h.matteChannels = in.U16();
    in.Skip(2);  // auxiliary channels
    h.revision = in.U16();
    h.gamma = TextField(in.Span(16), 16);
    in.Seek(580);
    h.channels = LowerCase(TextField(in.Span(32), 32));
    in.Seek(658);
    h.bitsPerChannel = in.U16();
    return h;
}

// The gamma of the text, or 1 for none.
float GammaOf(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first != last && std::isspace(static_cast<unsigned char>(*first))) ++first;
    float value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end == first || !(value > 0) || !std::isfinite(value)) return 1.0f;
    return value;
}

[[noreturn]] void RaiseInvalidRLA() { RaiseGraphicErrorFmt(InvalidImage, {FormatRLA}); }

// 1.0 is no gamma, and 2.2 the display gamma the samples are stored for.
bool HasOwnGamma(float gamma) { return gamma != 1.0f && std::fabs(gamma - StoredGamma) > 1e-4f; }

}  // namespace

bool TRLAGraphic::RecognizeStream(TStream& stream) const {
    uint8_t bytes[HeaderSize];
    if (!PeekHeader(stream, bytes, HeaderSize)) return false;
    const Header h = ParseRLAHeader(bytes);
    return h.revision == Revision && (h.channels == "rgb" || h.channels == "xyz");
}

bool TRLAGraphic::ReadHeader(TStream& stream, uint32_t pictureIndex) {
    TFormatGraphic::ReadHeader(stream, pictureIndex);
    uint8_t bytes[HeaderSize];
    stream.ReadBuffer(bytes, HeaderSize);
    const Header h = ParseRLAHeader(bytes);
    // Only red, green and blue have a colour model here; a picture of any
    // other channels is not one this reader loads.
    if (h.channels != "rgb") return false;
    const uint16_t colors = h.colorChannels == 0 ? 3 : h.colorChannels;
    // A window of no columns (right just left of left) is an empty picture; one
    // turned further over has no width at all.
    if (colors != 3 || h.bitsPerChannel != 8 || int32_t(h.right) < int32_t(h.left) - 1) RaiseInvalidRLA();
    TImageProperties& p = properties_;
    p.Flags = imBigEndian;
    p.SamplesPerPixel = uint8_t(colors + (h.matteChannels >= 1 ? 1 : 0));
    p.BitsPerSample = 8;
    p.PixelBits = uint8_t(8 * p.SamplesPerPixel);
    p.ColorModel = h.matteChannels > 0 ? TColorModel::cmRGBA : TColorModel::cmRGB;
    p.Gamma = GammaOf(h.gamma);
    p.CompressionScheme = ckRunLength;
    p.Width = uint32_t(int32_t(h.right) - h.left + 1);
    p.Height = uint32_t(std::abs(int32_t(h.top) - h.bottom) + 1);
    // The window's bottom below its top: the first row stored is the bottom
    // one; a window turned over stores its rows from the top.
    p.RowsBottomUp = h.bottom < h.top;
    return true;
}

const char* TRLAGraphic::FormatName() const { return FormatRLA; }

// Channels other than red, green and blue: the picture stays empty, without
// a message.
void TRLAGraphic::HeaderRefused() {}

const char* TRLAGraphic::FirstStage() const { return Transfering; }

TConversion TRLAGraphic::Conversion() const {
    const TImageProperties& p = properties_;
    TConversion c;
    c.SourceModel = p.ColorModel;
    c.SourceSamples = c.TargetSamples = p.SamplesPerPixel;
    c.TargetModel = p.ColorModel == TColorModel::cmRGBA ? TColorModel::cmBGRA : TColorModel::cmBGR;
    if (HasOwnGamma(p.Gamma)) {
        // Samples stored for a display of gamma g show on one of 2.2 with
        // the exponent g / 2.2.
        c.TargetFlags.Include(TConversionFlag::cfGamma);
        c.ImageGamma = 1.0f / p.Gamma;
    }
    return c;
}

// What one load reads ahead of the rows: the offset of every row.
struct TRLAGraphic::TRowTable : TLoadContext {
    std::vector<uint32_t> Offsets;
};

std::unique_ptr<TLoadContext> TRLAGraphic::BeginLoad(TStream& stream) {
    if (HasOwnGamma(properties_.Gamma)) properties_.Flags |= imGammaApplied;
    const uint32_t height = properties_.Height;
    stream.SetPosition(startPosition_ + HeaderSize);
    if (uint64_t(height) * 4 > uint64_t(stream.Size() - stream.Position())) RaiseInvalidRLA();
    std::vector<uint8_t> bytes(size_t(height) * 4);
    stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    auto table = std::make_unique<TRowTable>();
    table->Offsets.resize(height);
    for (uint32_t i = 0; i < height; ++i) table->Offsets[i] = LoadU32BE(&bytes[4 * size_t(i)]);
    return table;
}

void TRLAGraphic::TransferRows(TStream& stream, TLoadContext* context) {
    const std::vector<uint32_t>& offsets = LoadContextAs<TRowTable>(context).Offsets;
    const uint32_t width = properties_.Width;
    const int height = int(properties_.Height);
    const int channels = properties_.SamplesPerPixel;
    std::vector<uint8_t> planes(size_t(width) * channels), packed;
    const void* plane[4] = {};
    for (int c = 0; c < channels; ++c) plane[c] = planes.data() + size_t(c) * width;
    TRLADecoder decoder;
    TStreamFieldReader in(stream, TByteOrder::BigEndian);
    for (int i = 0; i < height; ++i) {
        stream.SetPosition(startPosition_ + int64_t(offsets[size_t(i)]));
        std::fill(planes.begin(), planes.end(), 0);
        for (int c = 0; c < channels; ++c) {
            packed.resize(in.U16());
            in.Bytes(packed.data(), packed.size());
            void* source = packed.data();
            void* dest = const_cast<void*>(plane[c]);
            decoder.Decompress(source, dest, int64_t(packed.size()), width);
        }
        void* target = ScanLine(properties_.RowsBottomUp ? height - 1 - i : i);
        ColorConverter().ConvertLine(std::span<const void* const>(plane, size_t(channels)), target, width, 0xFF);
        ReportRow(i, height);
    }
}
