#pragma once
// The ThunderScan decoder of the TIFF reader (compression 32809): 4-bit grey
// pixels, two per byte with the first in the high half, coded one byte at a
// time as a run of the previous pixel, two or three small differences from
// it, or a raw value.
//
// A decoder row is one picture row of rowWidth pixels, (rowWidth + 1) div 2
// bytes, and the prediction starts again from 0 at every row, as the
// scheme's writers code it. Runs and differences are clipped at the row's
// end, and nothing is written past the output buffer. A strip that ends
// early leaves the rest of the buffer as it was. Moves neither pointer.

#include <cstdint>

#include "GraphicCompression.h"

class TThunderDecoder : public TDecoder {
public:
    explicit TThunderDecoder(uint32_t rowWidth) : rowWidth_(rowWidth) {}
    std::string ClassName() const override { return "TThunderDecoder"; }
    void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) override;
    void Compress(const void*, void*, uint32_t, uint32_t&) override {}
    uint32_t RowWidth() const { return rowWidth_; }

private:
    uint32_t rowWidth_;
};
