#pragma once
// The Paint Shop Pro reader: files of major version 3 and later. A file is a
// 36-byte header and a sequence of blocks; the picture's size and depth come
// from the first block, the palette from the colour palette block, and the
// pixels from the first raster layer of the layer start block, whose channels
// are decompressed (run-length or deflate) into one buffer each.

#include <cstdint>

#include "ReaderBase.h"
#include "ZeroedMemory.h"

class TPSPGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TPSPGraphic)
public:
    // True when more than 36 bytes remain, they begin with "Paint Shop Pro
    // Image File" in any letter case and the major version is at least 3.
    bool RecognizeStream(TStream& stream) const override;
    // Reads the file header and the picture attributes of the first block,
    // and leaves the stream at the end of that block. False for another
    // signature or a major version below 3. The picture index is not used.
    bool ReadHeader(TStream& stream, uint32_t pictureIndex) override;

protected:
    const char* FormatName() const override;
    // A zero side loads an empty picture, without an error; a depth the
    // reader has no rows for is still refused.
    bool ZeroSideLoadsEmpty() override;
    TConversion Conversion() const override;
    // The walk over the blocks, ahead of the bitmap: the palette and the
    // channels of the first raster layer, in a loading stage of their own.
    std::unique_ptr<TLoadContext> BeginLoad(TStream& stream) override;
    // A 24-bit layer of more than three channels makes the bitmap 32-bit.
    void SetUpBitmap(TStream& stream, TLoadContext* context, const TConversion& conversion) override;
    HPALETTE BitmapPalette(TStream& stream, TLoadContext* context, const TConversion& conversion) override;
    void TransferRows(TStream& stream, TLoadContext* context) override;

private:
    uint64_t RowStep() const;

    struct TBlockHeader {
        uint8_t Marker = 0;
        uint16_t Identifier = 0;
        uint32_t Length = 0;  // bytes after the header
        int64_t End = 0;      // stream position after the block
    };
    // The channels of one layer by channel type, each decompressed into a
    // buffer of whole rows as far as its data reach. For a colour picture
    // the composite channel (or the transparency mask) is the alpha.
    enum TChannelKind : uint8_t { CompositeChannel, RedChannel, GreenChannel, BlueChannel, ChannelKinds };
    struct TChannelBuffer {
        TZeroedBytes Bytes;  // room for what the packed data can make, at most the picture
        uint64_t Filled = 0;  // bytes from the start that data reach
    };
    class TLoad;

    bool NextBlock(TStream& stream, TBlockHeader& block) const;
    void ReadAttributes(TStream& stream);
    void WalkBlocks(TStream& stream, TLoad& load);
    void SearchLayers(TStream& stream, int64_t end, TLoad& load);
    bool ReadLayerInformation(TStream& stream, uint16_t& channelCount);
    void LoadChannel(TStream& stream, TLoad& load);
    void UnpackChannel(TStream& stream, uint32_t packedSize, TChannelBuffer& buffer);
};
