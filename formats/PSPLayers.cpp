// The Paint Shop Pro reader's layers: the search for the first raster layer
// in the layer start block, its channels decompressed into buffers of whole
// rows, and the rows' conversion into the bitmap.

#include <zlib.h>

#include <algorithm>

#include "FieldReader.h"
#include "GraphicCompression.h"
#include "GraphicStrings.h"
#include "PSPGraphic.h"

using namespace GraphicStrings;

namespace {

constexpr uint16_t LayerBlock = 4;
constexpr int LayerNameSizeVersion3 = 256;
constexpr int LayerInformationSize = 115;  // the layer type first
// Raster layers: from version 4 types 0 and 1, in version 3 type 0 only.
constexpr uint8_t UndefinedLayer = 0, RasterLayer = 1;
constexpr uint16_t ImageBitmap = 0, TransparencyMaskBitmap = 1;
constexpr uint16_t LastColorChannel = 3;  // 0 composite, 1 red, 2 green, 3 blue

}  // namespace

void TPSPGraphic::SearchLayers(TStream& stream, int64_t end) {
    TBlockHeader layer;
    while (stream.Position() < end && NextBlock(stream, layer)) {
        // Anything but a layer ends the search.
        if (layer.Identifier != LayerBlock) return;
        uint16_t channelCount = 0;
        if (!ReadLayerInformation(stream, channelCount)) {
            stream.SetPosition(layer.End);
            continue;
        }
        ReportStage(TProgressStage::psStarting, LoadingData);
        TChannelBuffers buffers;
        for (uint16_t i = 0; i < channelCount && stream.Position() < layer.End; ++i) LoadChannel(stream, buffers);
        ReportStage(TProgressStage::psEnding, "");
        TransferRows(buffers);
        layerLoaded_ = true;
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
void TPSPGraphic::LoadChannel(TStream& stream, TChannelBuffers& buffers) {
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

    const bool colour = properties_.ColorModel == TColorModel::cmRGB;
    int kind = ChannelKinds;
    if (bitmapType == ImageBitmap && channelType <= LastColorChannel) kind = channelType;
    if (bitmapType == TransparencyMaskBitmap) kind = MaskChannel;
    // Only the channels the picture's rows are made of are unpacked.
    const bool wanted = colour ? kind != CompositeChannel && kind != ChannelKinds : kind == CompositeChannel;
    if (wanted && buffers[size_t(kind)].empty()) {
        std::vector<uint8_t>& buffer = buffers[size_t(kind)];
        buffer.assign(rowStep_ * properties_.Height, 0);
        if (compression_ == 0)
            reader.Bytes(buffer.data(), std::min<uint64_t>(packedSize, buffer.size()));
        else
            UnpackChannel(stream, packedSize, buffer);
    }
    stream.SetPosition(channel.End);
}

void TPSPGraphic::UnpackChannel(TStream& stream, uint32_t packedSize, std::vector<uint8_t>& buffer) {
    TStreamFieldReader(stream).Require(packedSize);
    std::vector<uint8_t> packed(packedSize);
    if (packedSize > 0) stream.ReadBuffer(packed.data(), packedSize);
    void* source = packed.data();
    void* dest = buffer.data();
    const auto unpackedSize = static_cast<int64_t>(buffer.size());
    if (compression_ == 1) {
        TPSPRLEDecoder decoder;
        decoder.Decompress(source, dest, packedSize, unpackedSize);
        return;
    }
    TLZ77Decoder decoder(Z_FINISH, false);
    decoder.StartDecompression();
    decoder.Decompress(source, dest, packedSize, unpackedSize);
    // Data that end early or go on past the rows leave zlib short of input or
    // of room: what fits is kept. Anything else is a damaged stream.
    const int32_t status = decoder.InflateStatus();
    decoder.FinishDecompression();
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) RaiseCompressionError(LZ77Error);
}

void TPSPGraphic::TransferRows(const TChannelBuffers& buffers) {
    ReportStage(TProgressStage::psStarting, Transfering);
    const TImageProperties& p = properties_;
    TColorManager& manager = ColorConverter();
    const bool colour = p.ColorModel == TColorModel::cmRGB;
    const bool masked = colour && !buffers[MaskChannel].empty();
    if (masked) {
        manager.SetSourceModel(TColorModel::cmRGBA);
        manager.SetSourceSampleCount(4);
        manager.SetTargetModel(TColorModel::cmBGRA);
        manager.SetTargetSampleCount(4);
        SetPixelFormat(TPixelFormat::pf32bit);
    }
    // Stands in for each channel the layer does not have.
    const std::vector<uint8_t> blank(rowStep_);
    const auto rowOf = [&](int kind, uint64_t y) {
        const std::vector<uint8_t>& buffer = buffers[size_t(kind)];
        return buffer.empty() ? blank.data() : buffer.data() + y * rowStep_;
    };
    const int height = static_cast<int>(p.Height);
    for (int y = 0; y < height; ++y) {
        void* target = ScanLine(y);
        if (!colour)
            manager.ConvertLine({rowOf(CompositeChannel, y)}, target, p.Width, 0xFF);
        else if (masked)
            manager.ConvertLine({rowOf(RedChannel, y), rowOf(GreenChannel, y), rowOf(BlueChannel, y),
                                 rowOf(MaskChannel, y)},
                                target, p.Width, 0xFF);
        else
            manager.ConvertLine({rowOf(RedChannel, y), rowOf(GreenChannel, y), rowOf(BlueChannel, y)}, target,
                                p.Width, 0xFF);
        ReportRow(y, height);
    }
    ReportStage(TProgressStage::psEnding, "");
}
