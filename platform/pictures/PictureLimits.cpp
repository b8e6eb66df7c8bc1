/*
 * Tests the signs first, so the ceiling check sees only positive sides; its failure reports the
 * size instead of the caller's message.
 */
#include "PictureLimits.h"

#include "Classes.h"
#include "Graphics.h"
#include "PictureMessages.h"

void RequireBitmapFits(int64_t width, int64_t height, int bits, const char* message) {
    if (width <= 0 || height <= 0) throw EInvalidGraphic(message);
    if (!FitsBitmapCeiling(width, height, bits)) throw EInvalidGraphic(Format(picture_messages::PictureTooLarge, {width, height}));
}
