#pragma once
// The Truevision Targa reader and writer: colour-mapped, true-colour and grey
// pictures, plain or run-length encoded. The bitmap takes the file's own
// pixel layout, so rows go into it as they stand.

#include <cstdint>

#include "ReaderBase.h"

class TTargaGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TTargaGraphic)
public:
    TTargaGraphic();
    ~TTargaGraphic() override;

    // True when more than 18 bytes remain and they hold a header of a known
    // image type, colour-map type, map entry size (also without a map) and
    // pixel depth.
    bool RecognizeStream(TStream& stream) const override;
    // Validates nothing and answers True; the picture index is not used.
    bool ReadHeader(TStream& stream, uint32_t pictureIndex) override;

    // Writes run-length encoded, as SaveWithCompression(stream, true).
    void SaveToStream(TStream& stream) override;
    // Writes the bitmap at the stream's position: 1 byte per pixel with a
    // 256-entry colour map (1- and 4-bit bitmaps are made 8-bit first), or
    // 5-5-5 words, or blue-green-red(-alpha) bytes; top row first.
    void SaveWithCompression(TStream& stream, bool compressed);

    // The 18-byte file header, little-endian.
    struct THeader {
        uint8_t IDLength = 0;
        uint8_t ColorMapType = 0;
        uint8_t ImageType = 0;
        uint16_t FirstEntryIndex = 0;
        uint16_t ColorMapLength = 0;
        uint8_t ColorMapEntrySize = 0;
        uint16_t XOrigin = 0;
        uint16_t YOrigin = 0;
        uint16_t Width = 0;
        uint16_t Height = 0;
        uint8_t PixelDepth = 0;
        uint8_t Descriptor = 0;
    };
    static constexpr int HeaderSize = 18;

protected:
    const char* FormatName() const override;
    // A zero side loads an empty picture, without an error.
    bool ZeroSideLoadsEmpty() override { return true; }
    TConversion Conversion() const override;
    // Reads the colour map past the image ID; a file too short for its
    // plain rows raises the stream's read error here, before the bitmap.
    std::unique_ptr<TLoadContext> BeginLoad(TStream& stream) override;
    HPALETTE BitmapPalette(TStream& stream, TLoadContext* context, const TConversion& conversion) override;
    void TransferRows(TStream& stream, TLoadContext* context) override;

private:
    // Pixel rows of the file: where each goes and how it is made a bitmap row.
    struct TRowLayout;
    struct TLoad;

    // Bytes of one colour-map entry: 3 and 4 for 24 and 32 bits, 2 for any
    // other size.
    int MapEntryBytes() const;
    void ReadPlainRows(TStream& stream, const TRowLayout& layout);
    void ReadRunLengthRows(TStream& stream, const TRowLayout& layout);
    void FinishRow(const TRowLayout& layout, const uint8_t* fileRow, uint8_t* bitmapRow) const;

    void WriteHeader(TStream& stream, int pixelBytes, bool compressed);
    void WriteColorMap(TStream& stream);
    void WriteRows(TStream& stream, int pixelBytes, bool compressed, bool wordsAre565);

    THeader header_;
};
