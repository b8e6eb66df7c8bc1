// libFuzzer target of the Photoshop reader: the bytes are loaded and drawn as
// a Photoshop picture.

#include "FieldReader.h"
#include "FuzzPicture.h"
#include "GraphicFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Height at 14, width at 18, most significant byte first.
    if (size >= 22 && uint64_t(LoadU32BE(data + 14)) * LoadU32BE(data + 18) > LargestFuzzedPixels) return 0;
    return FuzzPicture<TPSDGraphic>(data, size);
}
