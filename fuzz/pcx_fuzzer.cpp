// libFuzzer target of the PCX reader.

#include "FuzzPicture.h"
#include "GraphicFormats.h"

FUZZ_PICTURE_TARGET(TPCXGraphic)
