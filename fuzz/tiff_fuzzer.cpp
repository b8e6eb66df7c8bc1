// libFuzzer target of the TIFF reader. Message boxes (the JPEG warning) are
// answered at once.

#include "Dialogs.h"
#include "FuzzPicture.h"
#include "GraphicFormats.h"

namespace {
const bool Quiet = (SetPrompter([](const TPrompt&) { return mrOk; }), true);
}  // namespace

FUZZ_PICTURE_TARGET(TTIFFGraphic)
