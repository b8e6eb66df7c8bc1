#pragma once
// Kodak Photo CD's Huffman-coded residuals, the data of the resolutions above
// the base: residuals are added to samples of luminance and chrominance
// planes that already hold the upsampled lower resolution.
//
// The data starts with one Huffman table (three for pictures wider than 1536
// pixels: luminance, then the two chroma planes), read byte by byte. Each
// table is one byte, the number of entries less 1, then four bytes per entry:
// the code's length less 1, the code (16 bits, most significant byte first,
// left-aligned) and the residual (a signed byte). Then come rows, each opened
// by a sync mark of 23 one bits and a zero, then 16 bits: two giving the plane
// (0 luminance, 2 and 3 the chroma planes), 13 the row number and one unused.
// A row number equal to the number of rows ends the data.
//
// Neither pointer of Decompress is moved.

#include "GraphicCompression.h"

class TPCDDecoder : public TDecoder {
public:
    // The stream is read from its current position, in 2048-byte sectors; it
    // is not owned.
    explicit TPCDDecoder(TStream& stream) : stream_(stream) {}
    std::string ClassName() const override { return "TPCDDecoder"; }

    // source is the address of three plane pointers (Y, C1, C2). Every plane
    // holds unpackedSize rows of packedSize samples: packedSize is the
    // picture's width, unpackedSize its number of rows. Chroma rows lie at
    // half the row number. dest is not used. A code longer than 16 bits ends
    // decoding silently; plane number 1 raises EAbort; rows numbered past the
    // last are skipped to the next sync mark, and no residual is applied past
    // the end of its plane. A stream that ends early raises EReadError.
    void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) override;
    void Compress(const void*, void*, uint32_t, uint32_t&) override {}

private:
    TStream& stream_;
};
