// libFuzzer target of the platform icon: ICO files loaded and drawn.

#include "Icon.h"
#include "PlatformPicturePeeks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (IconTooLarge(data, size)) return 0;
    return FuzzPicture<TIcon>(data, size);
}
