// libFuzzer target of the Autodesk reader. A picture cut short loads whole,
// the missing rows black, so the size is peeked at first.

#include "FieldReader.h"
#include "FuzzPicture.h"
#include "GraphicFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 6 && uint64_t(LoadU16LE(data + 2)) * LoadU16LE(data + 4) > LargestFuzzedPixels) return 0;
    return FuzzPicture<TAutodeskGraphic>(data, size);
}
