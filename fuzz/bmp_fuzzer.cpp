// libFuzzer target of the platform bitmap: BMP files loaded and drawn.

#include "PlatformPicturePeeks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (BitmapTooLarge(data, size)) return 0;
    return FuzzPicture<TBitmap>(data, size);
}
