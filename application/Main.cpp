// The program: the units' start-up, the three windows, the message loop,
// then the units' shutdown in reverse order.

#include "Forms.h"
#include "Jpeg.h"
#include "Programme.h"
#include "Propos.h"
#include "StoredPictures.h"
#include "Zooms.h"

#include "GraphicFormats.h"
#include "GIFUnit.h"

namespace {

void InitializeUnits() {
    InitializeJpegUnit();
    InitializeGraphicFormatsUnit();
    InitializeGIFPictureUnit();
}

void FinalizeUnits() {
    // The windows go before the picture classes that their pictures belong to.
    FinalizeFormsUnit();
    FinalizeGIFPictureUnit();
    FinalizeGraphicFormatsUnit();
    FinalizeJpegUnit();
}

}  // namespace

int main() {
    InitializeUnits();
    Application->Initialize();
    Application->SetTitle(" TAVRELIN ( Version 1.0 )");
    LoadStoredIcon(Application->Icon(), ProgramIconName);
    Application->CreateForm(PrincipalForm);
    Application->CreateForm(ProposForm);
    Application->CreateForm(ViewForm);
    Application->Run();
    FinalizeUnits();
    return 0;
}
