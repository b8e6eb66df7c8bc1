// libFuzzer target of the Targa reader.

#include "FuzzPicture.h"
#include "GraphicFormats.h"

FUZZ_PICTURE_TARGET(TTargaGraphic)
