// The Paint Shop Pro reader's layers: the search for the first raster layer
// in the layer start block, its channels decompressed into buffers of whole
// rows, and the rows' conversion into the bitmap.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "FieldReader.h"
#include "GraphicCompression.h"
#include "GraphicStrings.h"
#include "PSPLoad.h"

using namespace GraphicStrings;

namespace {

constexpr uint16_t LayerBlock = 4;
constexpr int LayerNameSizeVersion3 = 256;
constexpr int LayerInformationSize = 115;  // the layer type first
// Raster layers: from version 4 types 0 and 1, in version 3 type 0 only.
constexpr uint8_t UndefinedLayer = 0, RasterLayer = 1;
constexpr uint16_t ImageBitmap = 0, TransparencyMaskBitmap = 1;
constexpr uint16_t LastColorChannel = 3;  // 0 composite, 1 red, 2 green, 3 blue
constexpr uint16_t ColorChannelCount = 3;
// The most bytes one packed byte can make: a run-length packet of 2 bytes
// makes 127, and deflate at best 1032.
constexpr uint64_t LargestRunLengthRatio = 64, LargestDeflateRatio = 1032;

}  // namespace

void TPSPGraphic::SearchLayers(TStream& stream, int64_t end, TLoad& load) {
    TBlockHeader layer;
    while (stream.Position() < end && NextBlock(stream, layer)) {
        // Anything but a layer ends the search.
        if (layer.Identifier != LayerBlock) return;
        uint16_t channelCount = 0;
        if (!ReadLayerInformation(stream, channelCount)) {
            stream.SetPosition(layer.End);
            continue;
        }
        BeginStage(LoadingData);
        load.WithAlpha = properties_.ColorModel == TColorModel::cmRGB && channelCount > ColorChannelCount;
        for (uint16_t i = 0; i < channelCount && stream.Position() < layer.End; ++i) LoadChannel(stream, load);
        load.LayerLoaded = true;
        return;
    }
}

// The layer's information and bitmap information; true for a raster layer,
// whose channel count is then given and whose first channel is next.
bool TPSPGraphic::ReadLayerInformation(TStream& stream, uint16_t& channelCount) {
    TStreamFieldReader reader(stream);
    uint8_t information[LayerInformationSize];
    if (properties_.FormatVersion == 3) {
        reader.Skip(LayerNameSizeVersion3);
        reader.Bytes(information, LayerInformationSize);
        reader.U16();  // the bitmap count
        channelCount = reader.U16();
        return information[0] == UndefinedLayer;
    }
    // Each chunk counts its own bytes, its length field included.
    const int64_t informationChunk = stream.Position();
    const uint32_t informationLength = reader.U32();
    reader.Skip(reader.U16());  // the name
    reader.Bytes(information, LayerInformationSize);
    if (information[0] != UndefinedLayer && information[0] != RasterLayer) return false;
    stream.SetPosition(informationChunk + informationLength);
    const int64_t bitmapChunk = stream.Position();
    const uint32_t bitmapLength = reader.U32();
    reader.U16();  // the bitmap count
    channelCount = reader.U16();
    stream.SetPosition(bitmapChunk + bitmapLength);
    return true;
}

// One channel sub-block; the stream is left at its end, so that a channel
// skipped or read short never shifts the next.
void TPSPGraphic::LoadChannel(TStream& stream, TLoad& load) {
    TBlockHeader channel;
    if (!NextBlock(stream, channel)) return;
    TStreamFieldReader reader(stream);
    const int64_t chunk = stream.Position();
    const uint32_t chunkLength = properties_.FormatVersion >= 4 ? reader.U32() : 0;
    const uint32_t packedSize = reader.U32();
    reader.U32();  // the unpacked size: the buffers hold the picture's rows
    const uint16_t bitmapType = reader.U16();
    const uint16_t channelType = reader.U16();
    if (properties_.FormatVersion >= 4) stream.SetPosition(chunk + chunkLength);

    // Only the channels the picture's rows are made of are unpacked: the
    // colour channels and the alpha of a colour picture, the composite
    // image of any other.
    const bool colour = properties_.ColorModel == TColorModel::cmRGB;
    int kind = ChannelKinds;
    if (bitmapType == ImageBitmap && channelType <= LastColorChannel) kind = channelType;
    if (bitmapType == TransparencyMaskBitmap && channelType == CompositeChannel && colour) kind = CompositeChannel;
    const bool wanted = kind != ChannelKinds && (colour || kind == CompositeChannel);
    if (wanted && load.Channels[size_t(kind)].Bytes.empty()) {
        TChannelBuffer& buffer = load.Channels[size_t(kind)];
        const TCompressionKind scheme = properties_.CompressionScheme;
        const uint64_t ratio = scheme == ckNone        ? 1
                               : scheme == ckRunLength ? LargestRunLengthRatio
                                                       : LargestDeflateRatio;
        const uint64_t room = std::min(load.RowStep * properties_.Height, ratio * (uint64_t(packedSize) + 1));
        if (scheme == ckNone) {
            buffer.Filled = std::min<uint64_t>(packedSize, room);
            reader.Require(buffer.Filled);
            buffer.Bytes = TZeroedBytes(buffer.Filled);
            reader.Bytes(buffer.Bytes.data(), buffer.Filled);
        } else {
            TStreamFieldReader(stream).Require(packedSize);
            buffer.Bytes = TZeroedBytes(room);
            UnpackChannel(stream, packedSize, buffer);
        }
    }
    stream.SetPosition(channel.End);
}

void TPSPGraphic::UnpackChannel(TStream& stream, uint32_t packedSize, TChannelBuffer& buffer) {
    std::vector<uint8_t> packed(packedSize);
    if (packedSize > 0) stream.ReadBuffer(packed.data(), packedSize);
    void* source = packed.data();
    void* dest = buffer.Bytes.data();
    const auto room = static_cast<int64_t>(buffer.Bytes.size());
    if (properties_.CompressionScheme == ckRunLength) {
        TPSPRLEDecoder decoder;
        decoder.Decompress(source, dest, packedSize, room);
        buffer.Filled = uint64_t(room);  // at most what the packets can make
        return;
    }
    TLZ77Decoder decoder(Z_FINISH, false);
    decoder.StartDecompression();
    decoder.Decompress(source, dest, packedSize, room);
    buffer.Filled = uint64_t(static_cast<uint8_t*>(dest) - buffer.Bytes.data());
    // Data that end early or go on past the rows leave zlib short of input or
    // of room: what fits is kept. Anything else is a damaged stream.
    const int32_t status = decoder.InflateStatus();
    decoder.FinishDecompression();
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) RaiseCompressionError(LZ77Error);
}

// The rows that data reach, each as far as they reach it; the channels a
// row needs that the layer lacks read as zero, a missing alpha as opaque.
void TPSPGraphic::TransferRows(TStream&, TLoadContext* context) {
    TLoad& load = LoadContextAs<TLoad>(context);
    std::array<TChannelBuffer, ChannelKinds>& buffers = load.Channels;
    const bool withAlpha = load.WithAlpha;
    const uint64_t rowStep = load.RowStep;
    const TImageProperties& p = properties_;
    TColorManager& manager = ColorConverter();
    const bool colour = p.ColorModel == TColorModel::cmRGB;
    const std::array<TChannelKind, 4> order = {RedChannel, GreenChannel, BlueChannel, CompositeChannel};
    const std::span<const TChannelKind> kinds = colour ? std::span(order.data(), withAlpha ? 4 : 3)
                                                       : std::span(order.data() + 3, 1);
    uint64_t reached = 0;
    for (TChannelKind kind : kinds) reached = std::max(reached, buffers[kind].Filled);
    // Every channel of the row as long as the longest, so that one pointer
    // serves each channel of a row.
    for (TChannelKind kind : kinds) {
        TChannelBuffer& buffer = buffers[kind];
        if (buffer.Bytes.empty() || buffer.Bytes.size() >= reached) continue;
        TZeroedBytes longer(reached);
        std::memcpy(longer.data(), buffer.Bytes.data(), buffer.Bytes.size());
        buffer.Bytes = std::move(longer);
    }
    const uint64_t rowBytes = std::min(rowStep, reached);
    const std::vector<uint8_t> blank(rowBytes), opaque(rowBytes, 0xFF);
    const unsigned pixelsPerByte = 8 / p.BitsPerSample;
    const int height = static_cast<int>(std::min<uint64_t>(p.Height, (reached + rowStep - 1) / rowStep));
    std::array<const void*, 4> pointers{};
    for (int y = 0; y < height; ++y) {
        const uint64_t start = uint64_t(y) * rowStep;
        const uint64_t bytes = std::min(rowStep, reached - start);
        for (size_t i = 0; i < kinds.size(); ++i) {
            const TChannelBuffer& buffer = buffers[kinds[i]];
            pointers[i] = !buffer.Bytes.empty() ? buffer.Bytes.data() + start
                          : kinds[i] == CompositeChannel && colour ? opaque.data()
                                                                 : blank.data();
        }
        const auto pixels = static_cast<uint32_t>(std::min<uint64_t>(p.Width, bytes * pixelsPerByte));
        manager.ConvertLine(std::span<const void* const>(pointers.data(), kinds.size()), ScanLine(y), pixels, 0xFF);
        ReportRow(y, static_cast<int>(p.Height));
    }
}
