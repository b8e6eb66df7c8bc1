// libFuzzer target of the Dr. Halo CUT reader (from a stream, so with the
// grey ramp).

#include "FuzzPicture.h"
#include "GraphicFormats.h"

FUZZ_PICTURE_TARGET(TCUTGraphic)
