// libFuzzer target of the PCX reader: the bytes are loaded and drawn as a
// PCX picture.

#include "FieldReader.h"
#include "FuzzPicture.h"
#include "GraphicFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The window's sides, and the planes as the reader holds them whole; an
    // inverted window is refused by the reader itself.
    if (size >= 128) {
        const auto side = [&](size_t minimum, size_t maximum) {
            const int64_t extent = int64_t(LoadU16LE(data + maximum)) - LoadU16LE(data + minimum) + 1;
            return uint64_t(extent > 0 ? extent : 0);
        };
        const uint64_t width = side(4, 8), height = side(6, 10);
        const uint64_t planeBytes = uint64_t(data[65]) * LoadU16LE(data + 66);
        if (width * height > LargestFuzzedPixels || planeBytes * height > 4 * LargestFuzzedPixels) return 0;
    }
    return FuzzPicture<TPCXGraphic>(data, size);
}
