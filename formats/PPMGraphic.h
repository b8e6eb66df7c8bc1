#pragma once
// The portable bitmap, graymap and pixmap reader (P1 to P6).

#include <array>
#include <cstdint>

#include "ReaderBase.h"

class TPPMGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TPPMGraphic)
public:
    // True when more than 10 bytes remain and they begin with "P1" to "P6".
    bool RecognizeStream(TStream& stream) const override;
    // Reads the magic and the header numbers; the picture index is not used.
    // The kinds 0 and 7 to 9 read no numbers and leave both sides 0.
    bool ReadHeader(TStream& stream, uint32_t pictureIndex) override;

protected:
    const char* FormatName() const override;
    // A zero side loads an empty picture, without an error.
    bool ZeroSideLoadsEmpty() override { return true; }
    const char* FirstStage() const override;
    TConversion Conversion() const override;
    // Checks that the raster can be in the bytes left.
    std::unique_ptr<TLoadContext> BeginLoad(TStream& stream) override;
    HPALETTE BitmapPalette(TStream& stream, TLoadContext* context, const TConversion& conversion) override;
    void TransferRows(TStream& stream, TLoadContext* context) override;

private:
    static constexpr int32_t TextBufferSize = 4096;

    // The character reader over SourceStream: blocks of TextBufferSize bytes.
    uint8_t NextTextChar();
    uint8_t PeekTextChar() const;
    uint32_t NextNumber();
    void SkipComment();
    void ReadRawBytes(uint8_t* target, size_t count);

    uint8_t ReadKind();
    void ReadSizes();
    void CheckRasterFits();
    void ReadPlainBitmapRow(uint8_t* row);
    void ReadSampleRow(uint8_t* row, uint8_t* fileRow);
    uint8_t ScaleSample(uint32_t value) const;

    std::array<uint8_t, TextBufferSize> textBuffer_{};
    int32_t textIndex_ = TextBufferSize;
    int32_t textCount_ = 0;  // bytes the last block really delivered
    uint8_t kind_ = 0;       // the magic's digit
    uint32_t maxValue_ = 1;
};
