#include "PictureLimits.h"

#include "Classes.h"
#include "Graphics.h"
#include "PictureMessages.h"

void RequireBitmapFits(int64_t width, int64_t height, int bits, const char* message) {
    if (width <= 0 || height <= 0) throw EInvalidGraphic(message);
    // Rows of a 32-bit picture this wide would already pass the ceiling.
    bool tooLarge = width > MaxBitmapBytes / 4 || height > MaxBitmapBytes;
    if (!tooLarge) tooLarge = AlignedRowSize(width, bits) > MaxBitmapBytes / height;
    if (tooLarge) throw EInvalidGraphic(Format(picture_messages::PictureTooLarge, {width, height}));
}
