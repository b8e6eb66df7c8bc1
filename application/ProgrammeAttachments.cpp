// The main window's attachment list with its sixteen thumbnails, and the two
// buttons that send the pictures or drop them.

#include "Hstcbo.h"
#include "ImgAspct.h"
#include "Programme.h"
#include "QuickMail.h"

namespace {

constexpr int MaxAttachments = 16;
const char* const MailSubject = "Envoi de fichiers images ";

}  // namespace

TImageAspect* TPrincipalForm::Thumbnail(int slot) const {
    TImageAspect* const slots[MaxAttachments] = {
        ImageAspect1,  ImageAspect2,  ImageAspect3,  ImageAspect4,  ImageAspect5,  ImageAspect6,
        ImageAspect7,  ImageAspect8,  ImageAspect9,  ImageAspect10, ImageAspect11, ImageAspect12,
        ImageAspect13, ImageAspect14, ImageAspect15, ImageAspect16};
    return slots[slot - 1];
}

void TPrincipalForm::FileListBox1DblClick(TObject*) {
    TStrings& attachments = ListBox1->Items();
    if (attachments.Count() < MaxAttachments) attachments.Add(FileListBox1->FileName());
    // Only the last entry's slot is loaded; a full list reloads slot 16.
    int last = attachments.Count();
    Thumbnail(last)->Picture().LoadFromFile(attachments.Strings(last - 1));
}

void TPrincipalForm::TransparentButton3Click(TObject*) {
    ListBox1->Items().Clear();
    for (int slot = 1; slot <= MaxAttachments; ++slot) Thumbnail(slot)->Picture().SetGraphic(nullptr);
}

void TPrincipalForm::TransparentButton4Click(TObject*) {
    if (ListBox1->Items().Count() > 0 && !ComboBox2->Text().empty()) {
        QuickMail1->SetFromEmail(ComboBox1->Text());
        QuickMail1->ToEmail().SetText(ComboBox2->Text());
        QuickMail1->SetSubject(MailSubject);
        QuickMail1->SetTextToSend(Memo1->Lines());
        QuickMail1->SetFileNames(ListBox1->Items());
        // A failure has shown its own message already.
        QuickMail1->Send();
    }
    ComboBox1->SaveHistory();
    ComboBox2->SaveHistory();
}
