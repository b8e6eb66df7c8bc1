#pragma once
// The JPEG-in-TIFF decoder (TIFF compression 7): the picture's shared JPEG
// tables are read once, then each strip is a small JPEG image of its own,
// whose header is compared with the TIFF facts before its lines are decoded
// straight into the strip buffer: three bytes per pixel in the order blue,
// green, red for a colour picture, one for a grey one.
//
// Failures: wrong tables, a strip header that does not match the TIFF facts
// and a buffer that is not a whole number of lines raise EGraphicCompression;
// an error the library detects raises EInvalidGraphic "JPEG error #%d". A
// strip that ends early shows the warning "JPEG decompression error.
// Unexpected end of input." once per picture and decodes as if the image
// ended there, as far as its data can pay for. Moves neither pointer.

#include <cstdint>
#include <memory>

#include "GraphicCompression.h"
#include "ReaderBase.h"

class TTIFFJPEGDecoder : public TDecoder {
public:
    // Reads Width, Height, ColorModel, BitsPerSample, SamplesPerPixel,
    // PlanarConfiguration, RowIndex, RowBytes, YCbCrSubSampling and
    // JPEGTables of the reader's properties, which outlive the decoder.
    explicit TTIFFJPEGDecoder(const TImageProperties& properties);
    ~TTIFFJPEGDecoder() override;
    std::string ClassName() const override { return "TTIFFJPEGDecoder"; }

    void StartDecompression() override;
    void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) override;
    // Destroys the library's object; never raises.
    void FinishDecompression() override;
    void Compress(const void*, void*, uint32_t, uint32_t&) override {}
    // Lines of the last strip written to its buffer.
    uint64_t LinesDecoded() const { return linesDecoded_; }

    // The library's objects: the decompressor, its error manager and its
    // source manager.
    struct TLibrary;

private:

    void ReadTables();
    void CheckStripHeader(uint64_t expectedHeight) const;
    void DecodeLines(uint8_t* target, uint64_t lines, uint64_t lineBytes);

    // More than any real JPEG gives: its most compressed blocks take some
    // bits for 64 pixels.
    static constexpr uint64_t DataRatio = 1024;

    const TImageProperties& properties_;
    std::unique_ptr<TLibrary> library_;
    uint16_t horizontalSubsampling_ = 1;
    uint16_t verticalSubsampling_ = 1;
    uint64_t linesDecoded_ = 0;
};
