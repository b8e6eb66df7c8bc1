#include "Zooms.h"

#include "FitRule.h"
#include "FormBuilding.h"
#include "OrImage.h"
#include "Programme.h"
#include "Windows.h"

TViewForm* ViewForm = nullptr;
double ZoomMaxWidth = 0;
double ZoomMaxHeight = 0;

namespace {

// The task bar; it may not exist, and then hiding and showing it does nothing.
HWND TaskBar() { return FindWindowA("Shell_TrayWnd", nullptr); }

}  // namespace

TViewForm::TViewForm(TComponent* owner) : TForm(owner) {
    SetName("ViewForm");
    SetCaption(" Zooms");
    SetBorderStyle(bsNone);
    SetBorderIcons(0);
    SetWindowState(wsMaximized);
    SetPosition(poScreenCenter);
    SetColor(clBtnFace);
    // Created maximized: the window system's size for that is the screen's.
    if (Screen->Width() > 0) SetBounds(0, 0, Screen->Width(), Screen->Height());

    PopupMenu1 = MakeComponent<TPopupMenu>(this, "PopupMenu1");
    SetPopupMenu(PopupMenu1);
    ScrollBox1 = MakeComponent<TScrollBox>(this, "ScrollBox1");
    ScrollBox1->SetParent(this);
    ScrollBox1->SetAlign(alClient);
    ScrollBox1->SetBorderStyle(bsNone);
    ScrollBox1->HorzScrollBar().SetVisible(false);
    ScrollBox1->VertScrollBar().SetVisible(false);
    ScrollBox1->SetColor(clBtnFace);
    Image1 = MakeControl<TOrImage>(this, ScrollBox1, "Image1", 0, 0, 0, 0);

    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnShow = [this](TObject* sender) { FormShow(sender); };
    OnActivate = [this](TObject* sender) { FormActivate(sender); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
    PopupMenu1->OnPopup = [this](TObject* sender) { PopupMenu1Popup(sender); };
}

void TViewForm::FormCreate(TObject*) {
    ZoomMaxWidth = ScrollBox1->Width() - 10;
    ZoomMaxHeight = ScrollBox1->Height() - 10;
}

void TViewForm::FormShow(TObject*) {
    // The holder stores its own copy, so later previews do not reach the zoom.
    Image1->Picture().SetGraphic(PrincipalForm->Image1->Picture().Graphic());
    AdjustImage();
}

void TViewForm::AdjustImage() {
    ZoomMaxWidth = ScrollBox1->Width() - 10;
    ZoomMaxHeight = ScrollBox1->Height() - 10;
    TRect bounds = FitPictureBounds(Image1->Picture().Width(), Image1->Picture().Height(), ZoomMaxWidth,
                                    ZoomMaxHeight, ScrollBox1->Width(), ScrollBox1->Height());
    Image1->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
}

void TViewForm::FormActivate(TObject*) {
    // The window covers the screen even when hiding the task bar fails; the
    // failure still reaches the error box.
    auto coverScreen = [this] {
        SetBorderStyle(bsNone);
        SetFormStyle(fsStayOnTop);
        SetLeft(0);
        SetTop(0);
        SetHeight(Screen->Height());
        SetWidth(Screen->Width());
    };
    try {
        if (HWND taskBar = TaskBar()) ShowWindow(taskBar, SW_HIDE);
    } catch (...) {
        coverScreen();
        throw;
    }
    coverScreen();
}

void TViewForm::FormClose(TObject*, TCloseAction&) {
    if (HWND taskBar = TaskBar()) ShowWindow(taskBar, SW_RESTORE);
}

void TViewForm::PopupMenu1Popup(TObject*) { Close(); }
