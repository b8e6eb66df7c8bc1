// libFuzzer target of the Photo CD reader: the bytes are loaded and drawn as
// a Photo CD picture (always 768 x 512).

#include "FuzzPicture.h"
#include "GraphicFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPicture<TPCDGraphic>(data, size);
}
