// libFuzzer target of the Dr. Halo CUT reader (from a stream, so with the
// grey ramp); the size is peeked at first, as rows load wider than their data.

#include "FieldReader.h"
#include "FuzzPicture.h"
#include "GraphicFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 4 && uint64_t(LoadU16LE(data)) * LoadU16LE(data + 2) > LargestFuzzedPixels) return 0;
    return FuzzPicture<TCUTGraphic>(data, size);
}
