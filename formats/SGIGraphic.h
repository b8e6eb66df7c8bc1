#pragma once
// The SGI image reader: one to four channels of 8 or 16 bits, plain or
// run-length encoded, stored channel by channel with the bottom row first.

#include <cstdint>

#include "ReaderBase.h"

class TSGIGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TSGIGraphic)
public:
    TSGIGraphic();
    ~TSGIGraphic() override;

    // True when more than 512 bytes remain, the magic is 474, samples have 1
    // or 2 bytes and the dimension is 1 to 3.
    bool RecognizeStream(TStream& stream) const override;
    // Reads the 512-byte header; False when the magic is not SGI's. The
    // picture index is not used.
    bool ReadHeader(TStream& stream, uint32_t pictureIndex) override;

protected:
    const char* FormatName() const override;
    // A zero side loads an empty picture, without an error.
    bool ZeroSideLoadsEmpty() override { return true; }
    TConversion Conversion() const override;
    // The row tables and the run-length decoder of one load.
    std::unique_ptr<TLoadContext> BeginLoad(TStream& stream) override;
    void TransferRows(TStream& stream, TLoadContext* context) override;
    // Both stages end at 100 %, also when a load fails.
    uint8_t StageEndPercent() const override { return 100; }
};
