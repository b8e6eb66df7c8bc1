// libFuzzer target of the platform metafile on Windows metafiles: loaded and
// played into a bitmap.

#include "FuzzPicture.h"
#include "Metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzPicture<TMetafile>(data, size); }
