#pragma once
// The ZSoft Paintbrush (PCX) reader, also for the screen captures of the
// same layout whose maker byte is 205.

#include <cstdint>
#include <vector>

#include "GraphicCompression.h"
#include "ReaderBase.h"

class TPCXGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TPCXGraphic)
public:
    TPCXGraphic();
    ~TPCXGraphic() override;

    // True when more than 128 bytes remain and they hold a header of maker
    // 10 or 12, version 0, 2, 3 or 5 and encoding 0 or 1.
    bool RecognizeStream(TStream& stream) const override;
    // False for another maker, an inverted window or rows too short for the
    // width; the picture index is not used.
    bool ReadHeader(TStream& stream, uint32_t pictureIndex) override;

    // The 128-byte file header, little-endian.
    struct THeader {
        uint8_t Maker = 0;
        uint8_t Version = 0;
        uint8_t Encoding = 0;
        uint8_t BitsPerPixel = 0;  // of one plane
        uint16_t XMinimum = 0, YMinimum = 0, XMaximum = 0, YMaximum = 0;
        uint16_t HorizontalResolution = 0, VerticalResolution = 0;
        uint8_t ColorMap[48] = {};  // 16 entries of red, green, blue
        uint8_t Planes = 0;
        uint16_t BytesPerLine = 0;  // of one plane, padding included
        uint16_t PaletteInfo = 0;   // 2: grey picture
    };
    static constexpr int HeaderSize = 128;
    // The 256-colour table at the end of the file: the marker 12, then 256
    // entries of red, green, blue.
    static constexpr int TrailerSize = 769;

    // How the planes of a row make a bitmap row.
    enum class TRowKind : uint8_t {
        None,         // no conversion: the picture is refused
        Indexed,      // one plane of 1, 2, 4 or 8-bit indices
        BitPlanes,    // 3 or 4 planes of 1 bit, the bits of a 4-bit index
        ColorPlanes,  // red, green and blue planes of 8 bits (a fourth, alpha, is not used)
        // Layouts no peer reads that the colour manager still gives a pixel
        // format (3 or 9 to 16 bits in one plane, 2 to 7 or 9 to 16 bits in
        // three, 9 to 16 in four): each row goes through it as stored.
        AsStored,
    };
    static TRowKind RowKindOf(uint8_t bitsPerPixel, uint8_t planes);

protected:
    const char* FormatName() const override;
    // A zero side loads an empty picture, without an error.
    bool ZeroSideLoadsEmpty() override { return true; }
    TConversion Conversion() const override;
    // Refuses a layout without a conversion; finds the 256-colour table and
    // where the data end.
    std::unique_ptr<TLoadContext> BeginLoad(TStream& stream) override;
    HPALETTE BitmapPalette(TStream& stream, TLoadContext* context, const TConversion& conversion) override;
    void TransferRows(TStream& stream, TLoadContext* context) override;

private:
    // The picture data line by line (all planes of a row): plain lines read
    // as they stand, run-length ones decoded from chunks of the stream.
    class TLineSource : public TLoadContext {
    public:
        TLineSource(TStream& stream, int64_t dataSize, bool runLength, bool hasTrailer);
        bool HasTrailer() const { return hasTrailer_; }
        // The next line; what the data do not reach is 0. False when no
        // data reached the line at all.
        bool Next(uint8_t* line, size_t lineSize);

    private:
        static constexpr int64_t ChunkSize = 128 * 1024;
        bool Refill();

        TStream& stream_;
        int64_t left_;  // data bytes not yet read from the stream
        bool runLength_;
        bool hasTrailer_;  // the file ends in the 256-colour table
        TPCXRLEDecoder decoder_;
        std::vector<uint8_t> chunk_;
        size_t begin_ = 0, end_ = 0;  // the bytes of chunk_ not yet decoded
    };

    bool HasPaletteTrailer(TStream& stream) const;
    HPALETTE PCXPalette(TStream& stream, TPixelFormat format, bool hasTrailer);
    void CombineBitPlanes(const uint8_t* line, uint8_t* row) const;

    THeader header_;
};
