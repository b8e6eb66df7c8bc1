// libFuzzer target of the portable map reader.

#include "FuzzPicture.h"
#include "GraphicFormats.h"

FUZZ_PICTURE_TARGET(TPPMGraphic)
