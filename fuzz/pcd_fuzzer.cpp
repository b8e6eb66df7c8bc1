// libFuzzer target of the Photo CD reader: the bytes are loaded and drawn as
// a Photo CD picture (always 768 x 512).

#include "FuzzPicture.h"
#include "GraphicFormats.h"

FUZZ_PICTURE_TARGET(TPCDGraphic)
