#pragma once
// The SGI image reader: one to four channels of 8 or 16 bits, plain or
// run-length encoded, stored channel by channel with the bottom row first.

#include <cstdint>
#include <memory>
#include <vector>

#include "GraphicCompression.h"
#include "ReaderBase.h"

class TSGIGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TSGIGraphic)
public:
    TSGIGraphic();
    ~TSGIGraphic() override;

    // True when more than 512 bytes remain, the magic is 474, samples have 1
    // or 2 bytes and the dimension is 1 to 3.
    bool RecognizeStream(TStream& stream) const override;
    // Reads the 512-byte header; the picture index is not used.
    bool ReadHeader(TStream& stream, uint32_t pictureIndex) override;
    void LoadFromStream(TStream& stream) override;

    // Reads row `row` of each channel whose target is not null.
    void ReadChannelRows(uint8_t* channel0, uint8_t* channel1, uint8_t* channel2, uint8_t* channel3, uint32_t row,
                         uint32_t bytesPerSample);

private:
    void ReadRowTables();
    void SetUpConversion();
    void ReadRows();
    void ReadOneChannelRow(uint8_t* target, uint32_t channel, uint32_t row, uint32_t bytesPerSample);

    TCardinalArray rowOffsets_;
    TCardinalArray rowLengths_;
    std::unique_ptr<TSGIRLEDecoder> rowDecoder_;
    std::vector<uint8_t> packedRow_;
    uint32_t channelTotal_ = 0;  // channels the file stores, for the tables
};
