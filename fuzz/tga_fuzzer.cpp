// libFuzzer target of the Targa reader: the bytes are loaded and drawn as a
// Targa picture.

#include "FieldReader.h"
#include "FuzzPicture.h"
#include "GraphicFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 18 && uint64_t(LoadU16LE(data + 12)) * LoadU16LE(data + 14) > LargestFuzzedPixels) return 0;
    return FuzzPicture<TTargaGraphic>(data, size);
}
