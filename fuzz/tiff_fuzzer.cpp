// libFuzzer target of the TIFF reader: the bytes are loaded and drawn as a
// TIFF picture. Message boxes (the JPEG warning) are answered at once.

#include "Dialogs.h"
#include "FuzzPicture.h"
#include "GraphicFormats.h"

namespace {
// The directory read by the reader's own code: pictures larger than the
// fuzzing bound are skipped before their bitmap is made.
bool TooLargeToFuzz(const uint8_t* data, size_t size) {
    TMemoryStream stream;
    if (size > 0) stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    TTIFFGraphic picture;
    try {
        return picture.ReadHeader(stream, 0) &&
               uint64_t(picture.Properties().Width) * picture.Properties().Height > LargestFuzzedPixels;
    } catch (const Exception&) {
        return false;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (SetPrompter([](const TPrompt&) { return mrOk; }), true);
    (void)quiet;
    if (TooLargeToFuzz(data, size)) return 0;
    return FuzzPicture<TTIFFGraphic>(data, size);
}
