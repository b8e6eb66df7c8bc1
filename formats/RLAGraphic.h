#pragma once
// The Alias/Wavefront RLA reader: run-length encoded red, green, blue and
// matte records per row, after a 740-byte header and a table of row offsets.

#include "ReaderBase.h"

class TRLAGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TRLAGraphic)
public:
    // True when more than 740 bytes remain, the revision is $FFFE and the
    // channel text is "rgb" or "xyz" in any letter case.
    bool RecognizeStream(TStream& stream) const override;
    // Reads the header and leaves the stream after it; the picture index is
    // not used.
    bool ReadHeader(TStream& stream, uint32_t pictureIndex) override;

protected:
    const char* FormatName() const override;
    // A zero side loads an empty picture, without an error.
    bool ZeroSideLoadsEmpty() override { return true; }
    void HeaderRefused() override;
    const char* FirstStage() const override;
    TConversion Conversion() const override;
    // Reads the row table.
    std::unique_ptr<TLoadContext> BeginLoad(TStream& stream) override;
    void TransferRows(TStream& stream, TLoadContext* context) override;

private:
    struct TRowTable;
};
