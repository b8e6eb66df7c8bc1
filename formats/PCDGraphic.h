#pragma once
// The Kodak Photo CD reader: the base resolution (768 x 512) of an image
// pack, its chroma upsampled, converted from PhotoYCC and turned by the
// pack's rotation code.

#include <cstdint>
#include <vector>

#include "ReaderBase.h"

class TPCDGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TPCDGraphic)
public:
    // True when more than 6144 bytes remain and they begin with an overview
    // pack's mark or hold an image pack's at 2048.
    bool RecognizeStream(TStream& stream) const override;
    // Reads the 6144 header bytes and fills the properties of resolution
    // `resolution` (0 for 192 x 128 to 5; larger values count as 5, and an
    // overview pack has only 0). False when the stream is not a Photo CD
    // pack. The stream is left after the header.
    bool ReadHeader(TStream& stream, uint32_t resolution) override;

protected:
    // A load reads the base resolution; a stream that is not an image pack,
    // an overview pack included, leaves the picture empty.
    const char* FormatName() const override;
    uint32_t PictureToLoad() const override;
    void HeaderRefused() override;
    TConversion Conversion() const override;
    // Reads the planes ("Loading data...") and upsamples the chroma
    // ("Upsampling...").
    std::unique_ptr<TLoadContext> BeginLoad(TStream& stream) override;
    void SetUpBitmap(TStream& stream, TLoadContext* context, const TConversion& conversion) override;
    void TransferRows(TStream& stream, TLoadContext* context) override;

private:
    struct TPlanes;
    void ReadBasePlanes(TStream& stream, TPlanes& planes);
    void UpsampleChroma(TPlanes& planes);
};
