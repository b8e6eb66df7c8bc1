// libFuzzer target of the Photoshop reader.

#include "FuzzPicture.h"
#include "GraphicFormats.h"

FUZZ_PICTURE_TARGET(TPSDGraphic)
