#pragma once
// The Photoshop reader: the composite (flattened) picture of a .psd or .pdd
// file; layers, masks and image resources are skipped.

#include <cstdint>

#include "ReaderBase.h"

class TPSDGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TPSDGraphic)
public:
    // True when more than 26 bytes remain, the signature reads "8BPS" in
    // either case and the version is 1.
    bool RecognizeStream(TStream& stream) const override;
    // Reads the 26-byte header and skips the colour mode data, the image
    // resources and the layers up to the compression word; the stream is
    // left at the row byte counts or the picture data. False for another
    // signature. Neither the version nor the picture index is used.
    bool ReadHeader(TStream& stream, uint32_t pictureIndex) override;

protected:
    const char* FormatName() const override;
    // A zero side loads an empty picture, without an error.
    bool ZeroSideLoadsEmpty() override { return true; }
    TConversion Conversion() const override;
    // The row byte counts and the palette table; a colour picture's channels
    // are made ready to read in a loading stage of their own.
    std::unique_ptr<TLoadContext> BeginLoad(TStream& stream) override;
    HPALETTE BitmapPalette(TStream& stream, TLoadContext* context, const TConversion& conversion) override;
    void TransferRows(TStream& stream, TLoadContext* context) override;

private:
    class TChannelData;
    class TLoad;

    void TransferIndexRows(TChannelData& data);
    void TransferColorRows(TChannelData& data);
};
