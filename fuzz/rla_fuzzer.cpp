// libFuzzer target of the Alias/Wavefront RLA reader; rows may share their
// records, so the size is peeked at first.

#include <cstdlib>

#include "FieldReader.h"
#include "FuzzPicture.h"
#include "GraphicFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 16) {
        const int64_t width = int64_t(int16_t(LoadU16BE(data + 10))) - int16_t(LoadU16BE(data + 8)) + 1;
        const int64_t height = std::llabs(int64_t(int16_t(LoadU16BE(data + 12))) - int16_t(LoadU16BE(data + 14))) + 1;
        if (width * height > int64_t(LargestFuzzedPixels)) return 0;
    }
    return FuzzPicture<TRLAGraphic>(data, size);
}
