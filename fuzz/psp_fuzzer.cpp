// libFuzzer target of the Paint Shop Pro reader.

#include "FuzzPicture.h"
#include "GraphicFormats.h"

FUZZ_PICTURE_TARGET(TPSPGraphic)
