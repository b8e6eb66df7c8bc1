// libFuzzer target of the SGI reader.

#include "FuzzPicture.h"
#include "GraphicFormats.h"

FUZZ_PICTURE_TARGET(TSGIGraphic)
