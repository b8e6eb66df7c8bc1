// The main window's attachment list, thumbnails, address histories and the
// "Envoyer" and "Annuler" buttons, sending through the real mail client to a
// real SMTP server on loopback.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QListWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "Hstcbo.h"
#include "ImgAspct.h"
#include "Programme.h"
#include "TransBtn.h"
#include "QuickMail.h"
#include "Registry.h"
#include "SmtpServer.h"
#include "TestSupport.h"

namespace {

const std::string AccountManager = "\\Software\\Microsoft\\Internet Account Manager";

// The window is not made in SetUp, because tests first put their pictures and registry values in
// place and then call CreateWindow. Pictures go into folder_, apart from the process's own folder.
class MailWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartPlatformOnce();
        ASSERT_EQ(chdir(MakeTemporaryFolder().c_str()), 0);
        folder_ = MakeTemporaryFolder();
    }
    void TearDown() override {
        form_.reset();
        PrincipalForm = nullptr;
    }

    void CreateWindow() {
        form_ = std::make_unique<TPrincipalForm>(nullptr);
        PrincipalForm = form_.get();
        form_->DoCreate();
        // Opened after the start-up, so the file list reads whatever the test has written to the
        // folder by now.
        form_->DirectoryListBox1->SetDirectory(folder_);
    }
    std::string InFolder(const std::string& name) const { return folder_ + "/" + name; }
    void DoubleClick(int row) {
        form_->FileListBox1->SetItemIndex(row);
        // The handler is called directly, so an exception it raises reaches the test instead of
        // the error box.
        form_->FileListBox1DblClick(form_->FileListBox1);
    }
    std::vector<std::string> Attachments() const {
        std::vector<std::string> entries;
        for (int i = 0; i < form_->ListBox1->Items().Count(); ++i) entries.push_back(form_->ListBox1->Items().Strings(i));
        return entries;
    }
    // Slots count from 1 while list rows count from 0. Tests give their pictures different widths,
    // so the width tells which file a slot holds.
    int SlotWidth(int slot) const { return form_->Thumbnail(slot)->Picture().Width(); }

    // The default mail account sends through `server`.
    static void UseServer(const SmtpServer& server) {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(AccountManager, true));
        // This value names the account by its key: the same "00000001" ends the path opened next.
        registry.WriteString("Default Mail Account", "00000001");
        ASSERT_TRUE(registry.OpenKey(AccountManager + "\\Accounts\\00000001", true));
        registry.WriteString("SMTP Email Address", "me@example.org");
        registry.WriteString("SMTP Server", "127.0.0.1");
        registry.WriteInteger("SMTP Port", server.Port());
    }
    static std::vector<std::string> History(const std::string& key) {
        TRegistry registry;
        std::vector<std::string> values;
        if (!registry.OpenKeyReadOnly("\\Tavrelin\\" + key)) return values;
        // Entries are H0, H1 and so on; reading stops at the first gap, and a missing key gives an
        // empty list.
        for (int i = 0; registry.ValueExists("H" + std::to_string(i)); ++i)
            values.push_back(registry.ReadString("H" + std::to_string(i)));
        return values;
    }

    std::string folder_;
    std::unique_ptr<TPrincipalForm> form_;
};

}  // namespace

TEST_F(MailWindowTest, DoubleClicksFillSixteenSlotsAndAnnulerEmptiesThem) {
    WriteBitmapFile(InFolder("a.bmp"), 40, 30);
    WriteBitmapFile(InFolder("b.bmp"), 50, 30);
    CreateWindow();

    DoubleClick(0);
    DoubleClick(0);  // the same file twice: two entries, two thumbnails
    EXPECT_EQ(Attachments(), (std::vector<std::string>{InFolder("a.bmp"), InFolder("a.bmp")}));
    EXPECT_EQ(SlotWidth(1), 40);
    EXPECT_EQ(SlotWidth(2), 40);
    // Two entries are there already and this adds fourteen, which fills all sixteen slots.
    for (int i = 3; i <= 16; ++i) DoubleClick(0);
    // Emptied by hand so that a reload can be seen. Row 1 is b.bmp, 50 wide, so a width of 40
    // afterwards shows that the slot was filled from entry 16, not from the clicked file.
    form_->Thumbnail(16)->Picture().SetGraphic(nullptr);

    DoubleClick(1);  // the 17th adds nothing and loads slot 16 again from entry 16
    EXPECT_EQ(Attachments().size(), 16u);
    EXPECT_EQ(Attachments().back(), InFolder("a.bmp"));
    EXPECT_EQ(SlotWidth(16), 40);

    form_->TransparentButton3Click(nullptr);
    EXPECT_TRUE(Attachments().empty());
    for (int slot = 1; slot <= 16; ++slot) EXPECT_EQ(form_->Thumbnail(slot)->Picture().Graphic(), nullptr) << slot;

    // The next picture goes to slot 1 again, so the button has reset the count as well as the
    // pictures.
    DoubleClick(1);
    EXPECT_EQ(Attachments(), (std::vector<std::string>{InFolder("b.bmp")}));
    EXPECT_EQ(SlotWidth(1), 50);
}

TEST_F(MailWindowTest, DoubleClickWithoutASelectionAppendsAnEmptyEntryAndRaises) {
    CreateWindow();  // an empty folder
    form_->FileListBox1->SetItemIndex(-1);
    try {
        form_->FileListBox1DblClick(form_->FileListBox1);
        // Reached only if nothing was raised; it ends the test as failed.
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Extension de fichier graphique inconnue (.)");
    }
    // The entry is added before the picture is loaded, so it stays in the list although the load
    // raised.
    EXPECT_EQ(Attachments(), (std::vector<std::string>{""}));
    EXPECT_EQ(form_->Thumbnail(1)->Picture().Graphic(), nullptr);
}

TEST_F(MailWindowTest, EnvoyerWithoutPicturesOrRecipientSendsNothingButSavesTheHistories) {
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("\\Tavrelin\\MailFrom", true));
        registry.WriteString("H0", "old@example.org");
    }
    CreateWindow();
    // The stored address is offered in the list, but the edit field starts blank.
    EXPECT_EQ(form_->ComboBox1->Items().Count(), 1);
    EXPECT_EQ(form_->ComboBox1->Text(), "");
    form_->ComboBox1->SetText("me@example.org");
    form_->ComboBox2->SetText("friend@example.org");
    TPromptRecorder prompts;  // an attempted send would show an error box: none may come

    form_->TransparentButton4Click(nullptr);
    EXPECT_TRUE(prompts.Prompts().empty());
    // The new address takes H0 and the older one moves down to H1.
    EXPECT_EQ(History("MailFrom"), (std::vector<std::string>{"me@example.org", "old@example.org"}));
    EXPECT_EQ(History("Mailto"), (std::vector<std::string>{"friend@example.org"}));
}

TEST_F(MailWindowTest, AHistoryValueOfAnotherTypeStopsTheWindowsStartUpWithAnErrorBox) {
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("\\Tavrelin\\Mailto", true));
        // The history is read as strings, so an integer under the same name makes that read raise.
        registry.WriteInteger("H0", 3);
    }
    WriteBitmapFile(InFolder("a.bmp"), 40, 30);
    // The start-up sets this to the width of the fit box, so a value it would never give shows
    // whether that step was reached.
    PreviewMaxWidth = -1;
    TPromptRecorder prompts;
    // The steps of CreateWindow without opening the folder, and with the recorder already
    // listening, as the error box comes from DoCreate.
    form_ = std::make_unique<TPrincipalForm>(nullptr);
    PrincipalForm = form_.get();
    form_->DoCreate();
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].Text, "Type de données incorrect pour 'H0'");
    EXPECT_EQ(PreviewMaxWidth, -1);  // the rest of the start-up was skipped
}

TEST_F(MailWindowTest, EnvoyerMailsEveryPictureThroughTheMailClient) {
    SmtpServer server;
    ASSERT_TRUE(server.Running());
    UseServer(server);
    WriteBitmapFile(InFolder("a.bmp"), 40, 30);
    WriteBitmapFile(InFolder("b.bmp"), 7, 5);
    // Three pictures of different sizes, so attachments that were swapped or sent twice would fail
    // the byte comparison below.
    WriteBitmapFile(InFolder("c.bmp"), 300, 200);
    CreateWindow();
    for (int row = 0; row < 3; ++row) DoubleClick(row);
    form_->ComboBox1->SetText("me@example.org");
    form_->ComboBox2->SetText("friend@example.org");
    form_->Memo1->Lines().Add("Voici les photos.");
    // Set on the mail component itself. The hidden address must reach the envelope, seen as
    // X-RcptTo, but leave no trace in the headers.
    form_->QuickMail1->ToBCCEmail().Add("hidden@example.org");

    form_->TransparentButton4Click(nullptr);

    auto messages = server.Messages(1);
    ASSERT_EQ(messages.size(), 1u);
    ParsedMail mail = ParseMail(messages[0]);
    EXPECT_EQ(mail.defects, 0);
    EXPECT_EQ(mail.headers["X-MailFrom"], "me@example.org");
    EXPECT_EQ(mail.headers["X-RcptTo"], "friend@example.org, hidden@example.org");
    EXPECT_EQ(mail.headers["To"], "friend@example.org");
    // Looking a header up with brackets would give an empty string for a missing one, so its
    // absence is checked by count.
    EXPECT_EQ(mail.headers.count("Bcc"), 0u);
    EXPECT_EQ(mail.headers["Subject"], "Envoi de fichiers images ");
    // The expected text ends in a backslash and an n, not in a line end.
    EXPECT_EQ(mail.text, "Voici les photos.\\n");
    ASSERT_EQ(mail.attachments.size(), 3u);
    const char* names[] = {"a.bmp", "b.bmp", "c.bmp"};
    for (int i = 0; i < 3; ++i) {
        // The mail carries the bare file name, without the folder that the attachment list shows.
        EXPECT_EQ(mail.attachments[i].first, names[i]);
        EXPECT_EQ(mail.attachments[i].second, ReadWholeFile(InFolder(names[i]))) << names[i];
    }
    EXPECT_EQ(Attachments().size(), 3u);  // kept after the send
    EXPECT_EQ(History("Mailto"), (std::vector<std::string>{"friend@example.org"}));
}

namespace {

// The bytes of the attachment name in a raw mail: the value of its
// filename*= parameter, percent-decoded.
std::string AttachmentNameBytes(const std::string& raw) {
    size_t at = raw.find("filename*=");
    if (at == std::string::npos) return "";
    size_t end = raw.find_first_of(";\r\n", at);
    // 10 is the length of "filename*=". The value runs to the next semicolon or line end, or to
    // the end of the mail if neither follows.
    std::string value = raw.substr(at + 10, end - at - 10);
    // The value has the form charset'language'name, so the name starts after the last quote:
    // iso-8859-1''caf%E9.bmp leaves caf%E9.bmp. With no quote, rfind gives npos, npos + 1 is 0 and
    // the whole value is kept.
    value = value.substr(value.rfind('\'') + 1);
    std::string bytes;
    for (size_t i = 0; i < value.size(); ++i) {
        // Two characters must follow the percent sign; one too near the end is copied as it
        // stands. For %E9, stoi gives 233, which becomes the single byte E9, and i skips both
        // digits.
        if (value[i] == '%' && i + 2 < value.size()) {
            bytes += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    return bytes;
}

}  // namespace

// A name that is not UTF-8 is shown decoded, but the file is previewed,
// attached and mailed by its own bytes.
TEST_F(MailWindowTest, ALatin1NamedPictureIsPreviewedAttachedAndMailedByItsOwnBytes) {
    SmtpServer server;
    ASSERT_TRUE(server.Running());
    UseServer(server);
    // The hex escape ends at the dot, which is no hex digit. E9 followed by a dot is not valid
    // UTF-8, so a detour through Unicode text could lose the byte.
    const std::string name = "caf\xE9.bmp";  // Latin-1
    WriteBitmapFile(InFolder(name), 40, 30);
    CreateWindow();
    TPromptRecorder prompts;
    ASSERT_EQ(form_->FileListBox1->Items().Count(), 1);
    EXPECT_EQ(form_->FileListBox1->Items().Strings(0), name);

    // Goes through the list widget and not the handler, so the path from the displayed row back to
    // the file's bytes is tested too.
    form_->FileListBox1->ListWidget()->setCurrentRow(0);  // as the user's click
    EXPECT_EQ(CurrentFile, InFolder(name));
    EXPECT_EQ(form_->Image1->Picture().Width(), 40);
    DoubleClick(0);
    EXPECT_EQ(Attachments(), (std::vector<std::string>{InFolder(name)}));
    EXPECT_EQ(SlotWidth(1), 40);

    form_->ComboBox2->SetText("friend@example.org");
    form_->TransparentButton4Click(nullptr);
    EXPECT_TRUE(prompts.Prompts().empty());
    auto messages = server.Messages(1);
    ASSERT_EQ(messages.size(), 1u);
    ParsedMail mail = ParseMail(messages[0]);
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].second, ReadWholeFile(InFolder(name)));
    // ParseMail's names are not used here; the raw mail is decoded so that the exact bytes are
    // compared.
    EXPECT_EQ(AttachmentNameBytes(messages[0]), name);
}
