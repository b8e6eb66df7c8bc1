// The program's start-up: the units, the application object, the windows.

#include "ProgramStartUp.h"

#include "Forms.h"
#include "GIFUnit.h"
#include "GraphicFormats.h"
#include "Jpeg.h"
#include "Programme.h"
#include "Propos.h"
#include "StoredPictures.h"
#include "Zooms.h"

void InitializeUnits() {
    InitializeJpegUnit();
    InitializeGraphicFormatsUnit();
    InitializeGIFPictureUnit();
}

void CreateProgramWindows() {
    Application->Initialize();
    Application->SetTitle(" TAVRELIN ( Version 1.0 )");
    LoadStoredIcon(Application->Icon(), ProgramIconName);
    Application->CreateForm(PrincipalForm);
    Application->CreateForm(ProposForm);
    Application->CreateForm(ViewForm);
}

void FinalizeUnits() {
    // The windows go before the picture classes that their pictures belong to.
    FinalizeFormsUnit();
    FinalizeGIFPictureUnit();
    FinalizeGraphicFormatsUnit();
    FinalizeJpegUnit();
}
