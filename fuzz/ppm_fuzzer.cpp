// libFuzzer target of the ppm reader.

#include "FuzzPicture.h"
#include "GraphicFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzPicture<TPPMGraphic>(data, size); }
