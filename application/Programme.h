#pragma once
// The main window: drive, folder and file lists, the preview with its fit
// rule, the attachment list with its thumbnails, the address boxes, the
// message text and the four picture buttons.

#include <string>

#include "Controls.h"
#include "ExtCtrls.h"
#include "FileCtrl.h"
#include "Forms.h"
#include "StdCtrls.h"

class TGPanel;
class TTransparentButton;
class TImageAspect;
class THistoryComboBox;
class TTitlebar;
class TXPMenu;
class TXPThemeAPI;
class TQuickMail;

class TPrincipalForm : public TForm {
public:
    explicit TPrincipalForm(TComponent* owner);
    std::string ClassName() const override { return "TPrincipalForm"; }

    // Components, in stored order.
    TGPanel* GPanel1;
    TImage* Image4;
    TImage* Image2;
    TImage* Image5;
    TGPanel* GPanel2;
    TImage* Image3;
    TTransparentButton* TransparentButton4;
    TTransparentButton* TransparentButton3;
    TTransparentButton* TransparentButton2;
    TTransparentButton* TransparentButton1;
    TDriveComboBox* DriveComboBox1;
    TDirectoryListBox* DirectoryListBox1;
    TFileListBox* FileListBox1;
    TPanel* Panel4;
    TScrollBox* ScrollBox1;
    TImage* Image1;
    TScrollBox* ScrollBox2;
    TImageAspect *ImageAspect1, *ImageAspect2, *ImageAspect3, *ImageAspect4, *ImageAspect5, *ImageAspect6,
        *ImageAspect7, *ImageAspect8, *ImageAspect9, *ImageAspect10, *ImageAspect11, *ImageAspect12,
        *ImageAspect13, *ImageAspect14, *ImageAspect15, *ImageAspect16, *ImageAspect17;
    THistoryComboBox* ComboBox1;
    TListBox* ListBox1;
    THistoryComboBox* ComboBox2;
    TMemo* Memo1;
    TLabel* LabelDirectory;
    TEdit* FileEdit;
    TButton* Premier;
    TQuickMail* QuickMail1;
    TTitlebar* Titlebar1;
    TXPMenu* XPMenu2;
    TXPThemeAPI* XPThemeAPI1;

    // Event handlers.
    void FormCreate(TObject* sender);
    void DirectoryListBox1Change(TObject* sender);
    void PremierClick(TObject* sender);
    void FileListBox1Click(TObject* sender);
    void Image1Click(TObject* sender);
    void TransparentButton2Click(TObject* sender);
    void Quitter2Click(TObject* sender);
    void FormMouseWheel(TObject* sender, TShiftState shift, int wheelDelta, const TPoint& mousePos, bool& handled);
    void FileListBox1DblClick(TObject* sender);
    void TransparentButton3Click(TObject* sender);
    void TransparentButton4Click(TObject* sender);

    // Sizes and places Image1 for its current picture.
    void AdjustImage();

    // Thumbnail slot 1 to 16.
    TImageAspect* Thumbnail(int slot) const;

private:
    void CreateBands();
    void CreateBrowsing();
    void CreateAttachments();
    void CreateHiddenControls();
    void BindEvents();
};

extern TPrincipalForm* PrincipalForm;

// The unit's state: the file whose preview was last requested (empty without
// a selection) and the preview's fit box, measured once by FormCreate.
extern std::string CurrentFile;
extern double PreviewMaxWidth;
extern double PreviewMaxHeight;
