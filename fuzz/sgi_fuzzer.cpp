// libFuzzer target of the SGI reader.

#include "FuzzPicture.h"
#include "GraphicFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzPicture<TSGIGraphic>(data, size); }
