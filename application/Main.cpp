// The program: the units' start-up, the three windows, the message loop,
// then the units' shutdown in reverse order.

#include "Forms.h"
#include "Jpeg.h"
#include "Programme.h"
#include "Propos.h"
#include "Zooms.h"

#ifdef TAVRELIN_WITH_FORMATS
#include "GraphicFormats.h"
#endif
#ifdef TAVRELIN_WITH_GIF
#include "GIFPicture.h"
#endif

namespace {

void InitializeUnits() {
    InitializeJpegUnit();
#ifdef TAVRELIN_WITH_FORMATS
    InitializeGraphicFormatsUnit();
#endif
#ifdef TAVRELIN_WITH_GIF
    InitializeGIFPictureUnit();
#endif
}

void FinalizeUnits() {
    // The windows go before the picture classes that their pictures belong to.
    FinalizeFormsUnit();
#ifdef TAVRELIN_WITH_GIF
    FinalizeGIFPictureUnit();
#endif
#ifdef TAVRELIN_WITH_FORMATS
    FinalizeGraphicFormatsUnit();
#endif
    FinalizeJpegUnit();
}

}  // namespace

int main() {
    InitializeUnits();
    Application->Initialize();
    Application->SetTitle(" TAVRELIN ( Version 1.0 )");
    Application->CreateForm(PrincipalForm);
    Application->CreateForm(ProposForm);
    Application->CreateForm(ViewForm);
    Application->Run();
    FinalizeUnits();
    return 0;
}
