#pragma once
// The Portable Network Graphics reader.

#include <cstdint>

#include "ReaderBase.h"

class TPNGGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TPNGGraphic)
public:
    // True when more than 8 bytes remain and the next 8 are the signature.
    bool RecognizeStream(TStream& stream) const override;
    // Reads IHDR and the first gAMA; the picture index is not used.
    bool ReadHeader(TStream& stream, uint32_t pictureIndex) override;

protected:
    const char* FormatName() const override;
    // Refuses a compression method other than deflate, and colour types and
    // bit depths outside the PNG standard's table.
    TConversion Conversion() const override;
    // The chunks before the image data: IHDR read again, PLTE, gAMA, bKGD
    // and tRNS; the load stops at the first IDAT.
    std::unique_ptr<TLoadContext> BeginLoad(TStream& stream) override;
    // PLTE's colours for palette pictures, a grey ramp for grey ones.
    HPALETTE BitmapPalette(TStream& stream, TLoadContext* context, const TConversion& conversion) override;
    // The background, the rows of the image data, then the chunks after it
    // up to IEND.
    void TransferRows(TStream& stream, TLoadContext* context) override;

private:
    struct TLoad;

    void TakePalette(TLoad& load);
    void TakeGamma(TLoad& load);

    // Image data: all IDAT chunks inflate as one stream into the rows.
    void DecodeImageRows(TLoad& load);
    void DecodePass(TLoad& load, int startRow, int startColumn, int rowStep, int columnStep, uint8_t mask,
                    bool reportRows);
    void FillBackground(TColor background);
    // The bitmap gets a mask of exactly the pixels that tRNS makes
    // transparent.
    void FinishTransparency(TLoad& load);
    TColor KeyColor(const TLoad& load);
};

// The Paeth predictor of the PNG standard: left, above or upper left,
// whichever is closest to left + above - upper left, ties in that order.
// Written without branches: on photographs the choice is unpredictable.
inline uint8_t PredictPaeth(uint8_t a, uint8_t b, uint8_t c) {
    int pa = b - c, pb = a - c, pc = a + b - 2 * c;
    pa = pa < 0 ? -pa : pa;
    pb = pb < 0 ? -pb : pb;
    pc = pc < 0 ? -pc : pc;
    uint8_t result = a;
    if (pb < pa) {
        pa = pb;
        result = b;
    }
    return pc < pa ? c : result;
}

// Reconstructs one filtered row in place from the row above; bpp is the
// distance of the left neighbour in bytes. Filter types above 4 are refused
// by the caller.
void UnfilterRow(uint8_t filterType, uint8_t* row, const uint8_t* above, size_t bpp, size_t length);
