#include "PictureLimits.h"

#include "Classes.h"
#include "Graphics.h"
#include "PictureMessages.h"

void RequireBitmapFits(int64_t width, int64_t height, int bits, const char* message) {
    if (width <= 0 || height <= 0) throw EInvalidGraphic(message);
    if (!FitsBitmapCeiling(width, height, bits)) throw EInvalidGraphic(Format(picture_messages::PictureTooLarge, {width, height}));
}

std::vector<uint8_t> ReadRestOfStream(TStream& stream) {
    int64_t position = stream.Position();
    int64_t size = stream.Size();
    std::vector<uint8_t> bytes(static_cast<size_t>(size > position ? size - position : 0));
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}
