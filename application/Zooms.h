#pragma once
// The zoom window: the main window's preview picture on the whole screen,
// fitted by the preview's rule; a right-click anywhere closes it.

#include <string>

#include "Forms.h"
#include "Menus.h"

class TOrImage;

class TViewForm : public TForm {
public:
    explicit TViewForm(TComponent* owner);
    std::string ClassName() const override { return "TViewForm"; }

    TScrollBox* ScrollBox1;
    TOrImage* Image1;
    TPopupMenu* PopupMenu1;

    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void FormActivate(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void PopupMenu1Popup(TObject* sender);

    // Sizes and places Image1 for its picture in the box as it is now.
    void AdjustImage();
};

extern TViewForm* ViewForm;

// The zoom's fit box, measured again at every show.
extern double ZoomMaxWidth;
extern double ZoomMaxHeight;
