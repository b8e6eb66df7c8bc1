/*
 * Builds the about window entirely in its constructor: two gradient bands, a logo, a central
 * picture and a row each for mail and web links. The popup menu is created first because the logo
 * shares it with the form, and the bands come before the links because the lower band is their
 * parent. The menu gets no items here; its opening event serves as the right-click signal that
 * closes the window.
 */
#include "Propos.h"

#include "AsUrlLabel.h"
#include "FormBuilding.h"
#include "GPanel.h"
#include "StoredPictures.h"
#include "TitleBar.h"

TProposForm* ProposForm = nullptr;

namespace {

constexpr TColor BandColor = 0x808040;
// Red 0, green 64, blue 128.
constexpr TColor DarkBlue = 0x804000;

// Resets the style to plain, so callers must add bold or underline after this call, not before it.
void SetLinkFont(TFont& font) {
    font.SetName("Arial");
    font.SetHeight(-16);
    font.SetColor(clBlack);
    font.SetStyle(0);
}

// The bounds are given again once AutoSize is off, because automatic sizing may already have
// replaced the size passed to MakeControl. The caption follows, so its length no longer affects
// the width and centring works within the full given area.
TLabel* MakeCaptionLabel(TForm* form, TWinControl* parent, const std::string& name, const std::string& caption,
                         int left, int top, int width, int height) {
    auto* label = MakeControl<TLabel>(form, parent, name, left, top, width, height);
    label->SetAutoSize(false);
    label->SetBounds(left, top, width, height);
    label->SetCaption(caption);
    SetLinkFont(label->Font());
    label->Font().SetStyle(fsBold);
    label->SetAlignment(taCenter);
    label->SetTransparent(true);
    return label;
}

// The normal and hover states share caption, typeface and vertical layout, so pointing at the link
// changes only underline and colours without making the text jump. As in MakeCaptionLabel, the
// bounds are repeated after AutoSize is turned off.
TAsUrlLabel* MakeLink(TForm* form, TWinControl* parent, const std::string& name, const std::string& caption,
                      const std::string& url, TColor hoverColor, int left, int top, int width, int height) {
    auto* link = MakeControl<TAsUrlLabel>(form, parent, name, left, top, width, height);
    link->SetAutoSize(false);
    link->SetBounds(left, top, width, height);
    link->SetCaption(caption);
    link->SetHoverCaption(caption);
    link->SetUrl(url);
    SetLinkFont(link->Font());
    SetLinkFont(link->HoverFont());
    link->HoverFont().SetStyle(fsUnderline);
    link->HoverFont().SetColor(hoverColor);
    link->SetCursor(crHandPoint);
    link->SetTransparent(true);
    link->SetLayout(tlCenter);
    link->SetHoverLayout(tlCenter);
    link->SetHoverAlignment(taLeftJustify);
    link->SetHoverColor(clBtnFace);
    return link;
}

}  // namespace

TProposForm::TProposForm(TComponent* owner) : TForm(owner) {
    SetName("ProposForm");
    SetCaption("A propos de Tavrelin");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetColor(clWhite);
    SetClientWidth(382);
    SetClientHeight(226);
    PopupMenu1 = MakeComponent<TPopupMenu>(this, "PopupMenu1");
    SetPopupMenu(PopupMenu1);

    CreateBands();
    Image2 = MakeControl<TImage>(this, this, "Image2", 109, 59, 145, 109);
    LoadStoredPicture(Image2->Picture(), "AboutAnimation.gif");
    CreateLinks();

    Titlebar1 = MakeComponent<TTitlebar>(this, "Titlebar1");
    Titlebar1->SetVisible(false);
    PopupMenu1->OnPopup = [this](TObject* sender) { PopupMenu1Popup(sender); };
}

void TProposForm::CreateBands() {
    GPanel1 = MakeControl<TGPanel>(this, this, "GPanel1", 0, 0, 382, 55);
    GPanel1->SetStartColor(clBtnFace);
    GPanel1->SetEndColor(BandColor);
    Image4 = MakeControl<TImage>(this, GPanel1, "Image4", -18, 16, 810, 52);
    Image4->SetTransparent(true);
    LoadStoredPicture(Image4->Picture(), "Band.gif");
    Image1 = MakeControl<TImage>(this, GPanel1, "Image1", 57, 4, 269, 55);
    Image1->SetTransparent(true);
    Image1->SetCenter(true);
    Image1->SetPopupMenu(PopupMenu1);
    LoadStoredPicture(Image1->Picture(), "AboutLogo.gif");

    GPanel2 = MakeControl<TGPanel>(this, this, "GPanel2", 0, 171, 382, 55);
    GPanel2->SetStartColor(BandColor);
    GPanel2->SetEndColor(clBtnFace);
    // From a top of -47 only the last 5 of the picture's 52 rows reach into the panel; the panel
    // clips the rest, as it does the width beyond 382.
    Image3 = MakeControl<TImage>(this, GPanel2, "Image3", -18, -47, 810, 52);
    Image3->SetTransparent(true);
    LoadStoredPicture(Image3->Picture(), "Band.gif");
}

void TProposForm::CreateLinks() {
    Label1 = MakeCaptionLabel(this, GPanel2, "Label1", "E mail :", 67, 8, 56, 19);
    // The caption shows the bare address, while the target carries the mailto: prefix that marks
    // it as a mail link.
    AsUrlLabel2 = MakeLink(this, GPanel2, "AsUrlLabel2", MakerEmail, std::string("mailto:") + MakerEmail, DarkBlue,
                           127, 8, 192, 18);
    Label4 = MakeCaptionLabel(this, GPanel2, "Label4", "Site Web :", 52, 27, 77, 19);
    AsUrlLabel3 = MakeLink(this, GPanel2, "AsUrlLabel3", MakerWebSite, MakerWebSite, clMaroon, 134, 27, 206, 19);
}

void TProposForm::PopupMenu1Popup(TObject*) { Close(); }
