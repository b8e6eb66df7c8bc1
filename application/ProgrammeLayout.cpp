// The main window's stored settings and components.

#include "FormBuilding.h"
#include "GPanel.h"
#include "Hstcbo.h"
#include "ImgAspct.h"
#include "Programme.h"
#include "QuickMail.h"
#include "StoredPictures.h"
#include "TitleBar.h"
#include "TransBtn.h"
#include "XPMenu.h"

namespace {

// The bands' second colour: red 64, green 128, blue 128.
constexpr TColor BandColor = 0x808040;

// Place of the hidden controls: beyond the right edge of the client area.
constexpr int HiddenLeft = 864;

// Top, width and height are fixed here, so callers choose only the left edge. The four buttons
// step by 102, which leaves 2 pixels between neighbours 100 wide.
TTransparentButton* MakePictureButton(TForm* form, TWinControl* parent, const std::string& name, int left,
                                      const std::string& caption, const std::string& face,
                                      const std::string& hoverFace) {
    auto* button = MakeControl<TTransparentButton>(form, parent, name, left, 16, 100, 48);
    button->SetCaption(caption);
    LoadStoredPicture(button->Picture(), face);
    LoadStoredPicture(button->HoverPicture(), hoverFace);
    return button;
}

// At the left of -18 that both callers pass, the 810 pixels end at 792, exactly the right edge of
// the main window's bands.
TImage* MakeBandPicture(TForm* form, TWinControl* parent, const std::string& name, int left, int top) {
    auto* image = MakeControl<TImage>(form, parent, name, left, top, 810, 52);
    image->SetTransparent(true);
    LoadStoredPicture(image->Picture(), "Band.gif");
    return image;
}

}  // namespace

TPrincipalForm::TPrincipalForm(TComponent* owner) : TForm(owner) {
    SetName("PrincipalForm");
    SetCaption("Tavrelin Version 1.0");
    SetBorderStyle(bsDialog);
    SetBorderIcons(0);
    SetPosition(poScreenCenter);
    SetColor(clBtnFace);
    Font().SetName("MS Sans Serif");
    Font().SetHeight(-11);
    SetClientWidth(792);
    SetClientHeight(593);
    LoadStoredIcon(Icon(), ProgramIconName);

    CreateBands();
    CreateBrowsing();
    CreateAttachments();
    CreateHiddenControls();

    QuickMail1 = MakeComponent<TQuickMail>(this, "QuickMail1");
    QuickMail1->SetErrorMessage("Il n' a pas été possible d' envoyer ce mail");
    QuickMail1->SetShowDialog(false);
    Titlebar1 = MakeComponent<TTitlebar>(this, "Titlebar1");
    Titlebar1->SetVisible(false);
    XPMenu2 = MakeComponent<TXPMenu>(this, "XPMenu2");
    XPThemeAPI1 = MakeComponent<TXPThemeAPI>(this, "XPThemeAPI1");

    BindEvents();
}

// The two gradients mirror each other: the top band runs into BandColor and the bottom one starts
// from it. The bottom band's 517 + 76 equals the client height of 593, so changing that height
// means moving this panel too.
void TPrincipalForm::CreateBands() {
    GPanel1 = MakeControl<TGPanel>(this, this, "GPanel1", 0, 0, 792, 75);
    GPanel1->SetStartColor(clBtnFace);
    GPanel1->SetEndColor(BandColor);
    Image4 = MakeBandPicture(this, GPanel1, "Image4", -18, 30);
    Image2 = MakeControl<TImage>(this, GPanel1, "Image2", 167, 11, 458, 57);
    Image2->SetTransparent(true);
    LoadStoredPicture(Image2->Picture(), "TitleBanner.gif");
    Image5 = MakeControl<TImage>(this, GPanel1, "Image5", 736, 9, 48, 57);

    GPanel2 = MakeControl<TGPanel>(this, this, "GPanel2", 0, 517, 792, 76);
    GPanel2->SetStartColor(BandColor);
    GPanel2->SetEndColor(clBtnFace);
    Image3 = MakeBandPicture(this, GPanel2, "Image3", -18, -24);
    TransparentButton4 =
        MakePictureButton(this, GPanel2, "TransparentButton4", 192, "Envoyer", "ButtonFace.gif", "ButtonFaceHover.gif");
    TransparentButton3 =
        MakePictureButton(this, GPanel2, "TransparentButton3", 294, "Annuler", "ButtonFace.gif", "ButtonFaceHover.gif");
    TransparentButton2 = MakePictureButton(this, GPanel2, "TransparentButton2", 396, "A propos",
                                           "AboutButtonFace.bmp", "AboutButtonFaceHover.bmp");
    TransparentButton1 =
        MakePictureButton(this, GPanel2, "TransparentButton1", 498, "Quitter", "ButtonFace.gif", "ButtonFaceHover.gif");
}

// Panel4 must exist before ScrollBox1, and ScrollBox1 before Image1, because each is passed as the
// parent of the next.
void TPrincipalForm::CreateBrowsing() {
    DriveComboBox1 = MakeControl<TDriveComboBox>(this, this, "DriveComboBox1", 8, 80, 172, 19);
    DriveComboBox1->SetColor(clWhite);
    DirectoryListBox1 = MakeControl<TDirectoryListBox>(this, this, "DirectoryListBox1", 8, 102, 172, 116);
    DirectoryListBox1->SetColor(clWhite);
    FileListBox1 = MakeControl<TFileListBox>(this, this, "FileListBox1", 8, 221, 172, 148);
    FileListBox1->SetColor(clWhite);
    // The mask decides what is listed, not what can be read: a listed file without a reader simply
    // previews as nothing in FileListBox1Click.
    FileListBox1->SetMask("*.BMP;*.EMF;*.GIF;*.JPG;*.PCD;*.PCX;*.PNG;*.PSD;*.PSP;*.TGA;*.TIF;*.WMF");
    FileListBox1->SetShowGlyphs(true);
    // These two links chain the lists: a new drive changes the folder list, and a new folder
    // refills the file list. The folder list's OnChange then selects the first file.
    DriveComboBox1->SetDirList(DirectoryListBox1);
    DirectoryListBox1->SetFileList(FileListBox1);

    Panel4 = MakeControl<TPanel>(this, this, "Panel4", 8, 372, 172, 140);
    Panel4->SetBevelOuter(bvNone);
    Panel4->SetBorderStyle(bsSingle);
    ScrollBox1 = MakeControl<TScrollBox>(this, Panel4, "ScrollBox1", 4, 4, 161, 129);
    ScrollBox1->SetBorderStyle(bsNone);
    // Without scroll bars, a picture that still exceeds the box is clipped evenly on both sides. A
    // 150 x 140 picture is scaled by 151 / 150 to 151 x 141 and so sits at a top of -6 in the 129
    // high box.
    ScrollBox1->HorzScrollBar().SetVisible(false);
    ScrollBox1->VertScrollBar().SetVisible(false);
    // These bounds equal the centred fit box, 161 - 10 by 129 - 10, and hold only until
    // AdjustImage runs for the first time.
    Image1 = MakeControl<TImage>(this, ScrollBox1, "Image1", 5, 5, 151, 119);
}

void TPrincipalForm::CreateAttachments() {
    ScrollBox2 = MakeControl<TScrollBox>(this, this, "ScrollBox2", 189, 80, 313, 432);
    ScrollBox2->HorzScrollBar().SetVisible(false);
    // The table holds the addresses of the members, so the loop can assign each one. Its order
    // must match the one in Thumbnail, which maps attachment n to slot n.
    TImageAspect** slots[] = {&ImageAspect1,  &ImageAspect2,  &ImageAspect3,  &ImageAspect4,  &ImageAspect5,
                              &ImageAspect6,  &ImageAspect7,  &ImageAspect8,  &ImageAspect9,  &ImageAspect10,
                              &ImageAspect11, &ImageAspect12, &ImageAspect13, &ImageAspect14, &ImageAspect15,
                              &ImageAspect16};
    // Slots fill two columns row by row. For n = 4 the column is 3 % 2 = 1 and the row 3 / 2 = 1,
    // giving left 150 and top 113. Slot 16 lies in row 7, at top 743, and ends at 843.
    for (int n = 1; n <= 16; ++n)
        *slots[n - 1] = MakeControl<TImageAspect>(this, ScrollBox2, "ImageAspect" + std::to_string(n),
                                                  8 + 142 * ((n - 1) % 2), 8 + 105 * ((n - 1) / 2), 135, 100);
    // Never shows a picture: it extends the scrollable height below the last row.
    ImageAspect17 = MakeControl<TImageAspect>(this, ScrollBox2, "ImageAspect17", 77, 815, 135, 36);

    ComboBox1 = MakeControl<THistoryComboBox>(this, this, "ComboBox1", 509, 80, 275, 21);
    ComboBox1->SetColor(clWhite);
    // The key has to be in place before FormCreate calls LoadHistory. Sender and recipient boxes
    // use different keys, which keeps their histories apart.
    ComboBox1->SetKey("Tavrelin\\MailFrom");
    ListBox1 = MakeControl<TListBox>(this, this, "ListBox1", 509, 104, 275, 241);
    ListBox1->SetColor(clWhite);
    ComboBox2 = MakeControl<THistoryComboBox>(this, this, "ComboBox2", 509, 348, 275, 21);
    ComboBox2->SetColor(clWhite);
    ComboBox2->SetKey("Tavrelin\\Mailto");
    Memo1 = MakeControl<TMemo>(this, this, "Memo1", 509, 372, 275, 140);
    Memo1->SetScrollBars(ssVertical);
}

// These controls lie past the 792 pixel client width but still take part in the work: the label is
// attached to the folder list, and FileEdit receives the path of the previewed file.
void TPrincipalForm::CreateHiddenControls() {
    LabelDirectory = MakeControl<TLabel>(this, this, "LabelDirectory", HiddenLeft, 80, 120, 13);
    DirectoryListBox1->SetDirLabel(LabelDirectory);
    FileEdit = MakeControl<TEdit>(this, this, "FileEdit", HiddenLeft, 104, 121, 21);
    FileEdit->SetReadOnly(true);
    Premier = MakeControl<TButton>(this, this, "Premier", HiddenLeft, 136, 75, 25);
    Premier->SetCaption("Premier");
}

// The lambdas capture this form, which also owns the components that hold them. Several events
// share one handler, so a change to PremierClick affects the hidden button, each folder change and
// each showing of the window.
void TPrincipalForm::BindEvents() {
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnShow = [this](TObject* sender) { DirectoryListBox1Change(sender); };
    OnMouseWheel = [this](TObject* sender, TShiftState shift, int delta, const TPoint& at, bool& handled) {
        FormMouseWheel(sender, shift, delta, at, handled);
    };
    DirectoryListBox1->OnChange = [this](TObject* sender) { DirectoryListBox1Change(sender); };
    FileListBox1->OnClick = [this](TObject* sender) { FileListBox1Click(sender); };
    // The picture may cover only part of the box, so the bare area around it opens the zoom window
    // as well.
    ScrollBox1->OnClick = [this](TObject* sender) { Image1Click(sender); };
    Image1->OnClick = [this](TObject* sender) { Image1Click(sender); };
    TransparentButton2->OnClick = [this](TObject* sender) { TransparentButton2Click(sender); };
    TransparentButton1->OnClick = [this](TObject* sender) { Quitter2Click(sender); };
    Premier->OnClick = [this](TObject* sender) { PremierClick(sender); };
    FileListBox1->OnDblClick = [this](TObject* sender) { FileListBox1DblClick(sender); };
    TransparentButton4->OnClick = [this](TObject* sender) { TransparentButton4Click(sender); };
    TransparentButton3->OnClick = [this](TObject* sender) { TransparentButton3Click(sender); };
}
