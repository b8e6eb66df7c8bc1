// libFuzzer target of the Alias/Wavefront RLA reader.

#include "FuzzPicture.h"
#include "GraphicFormats.h"

FUZZ_PICTURE_TARGET(TRLAGraphic)
