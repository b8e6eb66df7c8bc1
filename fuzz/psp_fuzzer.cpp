// libFuzzer target of the Paint Shop Pro reader: the bytes are loaded and
// drawn as a Paint Shop Pro picture.

#include "FieldReader.h"
#include "FuzzPicture.h"
#include "GraphicFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Width and height open the attributes at 50 in every version: version 3
    // block headers are 4 bytes longer, later ones start the chunk with its length.
    if (size >= 58 && uint64_t(LoadU32LE(data + 50)) * LoadU32LE(data + 54) > LargestFuzzedPixels) return 0;
    return FuzzPicture<TPSPGraphic>(data, size);
}
