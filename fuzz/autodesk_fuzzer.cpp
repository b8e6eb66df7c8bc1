// libFuzzer target of the Autodesk reader.

#include "FuzzPicture.h"
#include "GraphicFormats.h"

FUZZ_PICTURE_TARGET(TAutodeskGraphic)
