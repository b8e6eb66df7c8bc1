// The main window's browsing, preview and quit handlers.

#include "Programme.h"

#include "Dialogs.h"
#include "FitRule.h"
#include "Hstcbo.h"
#include "Propos.h"
#include "SysUtils.h"
#include "Zooms.h"

TPrincipalForm* PrincipalForm = nullptr;
std::string CurrentFile;
double PreviewMaxWidth = 0;
double PreviewMaxHeight = 0;

// The fit box is measured before the first preview because AdjustImage reads it: a 161 x 129
// ScrollBox1 gives 151 x 119. With limits of 0 the factor would fall back to 1 and large pictures
// would show unscaled.
void TPrincipalForm::FormCreate(TObject*) {
    ComboBox1->LoadHistory();
    ComboBox2->LoadHistory();
    SetDoubleBuffered(true);
    PreviewMaxWidth = ScrollBox1->Width() - 10;
    PreviewMaxHeight = ScrollBox1->Height() - 10;
    FileListBox1->SetItemIndex(0);
    FileListBox1Click(this);
    PremierClick(this);
}

void TPrincipalForm::DirectoryListBox1Change(TObject*) { PremierClick(this); }

void TPrincipalForm::PremierClick(TObject*) {
    FileListBox1->SetItemIndex(0);
    FileEdit->SetText("");
    FileListBox1Click(this);
}

void TPrincipalForm::FileListBox1Click(TObject*) {
    try {
        // Stored before the load, so CurrentFile names the requested file even when reading it
        // fails; FileEdit is filled only after a successful load.
        CurrentFile = FileListBox1->FileName();
        Image1->Picture().SetGraphic(nullptr);
        Image1->Picture().LoadFromFile(CurrentFile);
        FileEdit->SetText(FileListBox1->FileName());
    } catch (const EInvalidGraphic&) {
        // A picture that cannot be read (or has no reader) previews as
        // nothing, without a message; every other failure reaches the
        // error box and leaves the emptied preview at its last place.
        Image1->Picture().SetGraphic(nullptr);
    }
    AdjustImage();
}

// AutoSize goes off first so that the control keeps the computed size, and stretching makes the
// picture fill it. An 800 x 600 picture gets factor 151 / 800, hence 151 x 113 at (5, 8); an empty
// one gets a 0 x 0 control.
void TPrincipalForm::AdjustImage() {
    Image1->SetAutoSize(false);
    TRect bounds = FitPictureBounds(Image1->Picture().Width(), Image1->Picture().Height(), PreviewMaxWidth,
                                    PreviewMaxHeight, ScrollBox1->Width(), ScrollBox1->Height());
    Image1->SetStretch(true);
    Image1->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
}

void TPrincipalForm::Image1Click(TObject*) { ViewForm->ShowModal(); }

void TPrincipalForm::TransparentButton2Click(TObject*) { ProposForm->ShowModal(); }

void TPrincipalForm::Quitter2Click(TObject*) {
    if (MessageDlg("Voulez-vous vraiment quitter le programme ?          ", mtConfirmation, {mbYes, mbNo}, 0) ==
        mrYes)
        Close();
}

// Marking the wheel as handled keeps the form's default wheel processing from running.
void TPrincipalForm::FormMouseWheel(TObject*, TShiftState, int, const TPoint&, bool& handled) { handled = true; }
