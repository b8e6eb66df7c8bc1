#pragma once
// libtiff's decode of a TIFF file in memory: the reference of the TIFF
// reader's pixel comparisons.

#include <cstdint>
#include <string>
#include <vector>

#include "ReaderTestSupport.h"


using Bytes = std::vector<uint8_t>;
using reader_test::BitmapPixel;
using reader_test::Pixel;
using reader_test::ReadFileBytes;

struct LibtiffPicture {
    bool Ok = false;
    int Width = 0, Height = 0;
    std::vector<Pixel> Pixels;  // rows from the top
    const Pixel& At(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

// TIFFReadRGBAImageOriented: libtiff's own conversion of every colour model.
LibtiffPicture LibtiffRGBA(const Bytes& file);

// TIFFReadScanline: the decoded samples, 16-bit ones narrowed as the readers
// narrow them (v * 255 div 65535). Grey gives R = G = B; the sample after
// the colour samples, when there is one, is A. For grey, palette-free RGB
// and their alpha only.
LibtiffPicture LibtiffSamples(const Bytes& file);
