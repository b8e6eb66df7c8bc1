#pragma once
// The Autodesk Animator cel and picture reader: 256 colours, one byte per
// pixel, uncompressed.

#include "ReaderBase.h"

class TAutodeskGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TAutodeskGraphic)
public:
    // True when more than 32 bytes remain, the signature is 0x9119, the depth
    // 8 bits and the compression 0.
    bool RecognizeStream(TStream& stream) const override;
    // Reads the 32-byte header; the picture index is not used.
    bool ReadHeader(TStream& stream, uint32_t pictureIndex) override;

protected:
    const char* FormatName() const override;
    // A zero side loads an empty picture, without an error.
    bool ZeroSideLoadsEmpty() override { return true; }
    const char* FirstStage() const override;
    HPALETTE BitmapPalette(TStream& stream, TLoadContext* context, const TConversion& conversion) override;
    // The base's conversion of 8-bit indices serves: rows are copied as they
    // stand into the 8-bit bitmap.
    void TransferRows(TStream& stream, TLoadContext* context) override;
};
