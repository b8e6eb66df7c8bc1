#pragma once
// The about box: bands, the product logo, an animated picture and two links
// to the maker; a right-click anywhere closes it.

#include <string>

#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"

class TGPanel;
class TAsUrlLabel;
class TTitlebar;

class TProposForm : public TForm {
public:
    explicit TProposForm(TComponent* owner);
    std::string ClassName() const override { return "TProposForm"; }

    TGPanel* GPanel1;
    TImage* Image4;
    TImage* Image1;
    TImage* Image2;
    TGPanel* GPanel2;
    TImage* Image3;
    TLabel* Label1;
    TAsUrlLabel* AsUrlLabel2;
    TLabel* Label4;
    TAsUrlLabel* AsUrlLabel3;
    TPopupMenu* PopupMenu1;
    TTitlebar* Titlebar1;

    void PopupMenu1Popup(TObject* sender);

private:
    void CreateBands();
    void CreateLinks();
};

extern TProposForm* ProposForm;

// The maker's addresses behind the two links.
inline constexpr const char* MakerEmail = "tavrelin@example.org";
inline constexpr const char* MakerWebSite = "www.example.org/tavrelin";
