// libFuzzer target of the platform JPEG picture: files decoded by libjpeg
// and drawn.

#include "Jpeg.h"
#include "PlatformPicturePeeks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (JpegTooLarge(data, size)) return 0;
    return FuzzPicture<TJPEGImage>(data, size);
}
