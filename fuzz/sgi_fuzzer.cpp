// libFuzzer target of the SGI reader; rows cut short load black, so the
// size is peeked at first.

#include "FieldReader.h"
#include "FuzzPicture.h"
#include "GraphicFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 10 && uint64_t(LoadU16BE(data + 6)) * LoadU16BE(data + 8) > LargestFuzzedPixels) return 0;
    return FuzzPicture<TSGIGraphic>(data, size);
}
