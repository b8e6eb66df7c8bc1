// The mail sender against a mail client that records what it is handed.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Dialogs.h"
#include "FakeMailClient.h"
#include "QuickMail.h"
#include "Registry.h"

namespace {

const std::string AccountManager = "\\Software\\Microsoft\\Internet Account Manager";

// Gives the folder of the running executable with its closing slash, so a file name can be
// appended directly: "/build/tests/run" gives "/build/tests/". The readlink call adds no
// terminating null, hence the string is built from the returned length. If it fails, exe is empty,
// rfind gives npos, npos + 1 wraps to 0 and the result is an empty string.
std::string ProgramFolder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/') + 1);
}

// An empty address still creates the account's key but leaves the address value out. A failed
// assertion here returns from this helper only; the calling code goes on.
void WriteAccount(const std::string& name, const std::string& address) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(AccountManager + "\\Accounts\\" + name, true));
    if (!address.empty()) registry.WriteString("SMTP Email Address", address);
}

void SetDefaultAccount(const std::string& name) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(AccountManager, true));
    registry.WriteString("Default Mail Account", name);
}

std::string DefaultAccountInRegistry() {
    TRegistry registry;
    return registry.OpenKeyReadOnly(AccountManager) ? registry.ReadString("Default Mail Account") : "";
}

// Accounts in a registry of the test's own, and a prompter that notes what
// the error boxes say.
class MailSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavrelin-quickmail-XXXXXX";
        // mkdtemp replaces the XXXXXX in the array itself, so the pattern must be writable. The
        // variable has to be set before the first registry access below, so that the accounts land
        // in the new folder.
        setenv("XDG_CONFIG_HOME", mkdtemp(pattern), 1);
        WriteAccount("00000001", "alice@example.org");
        WriteAccount("00000002", "bob@example.org");
        WriteAccount("00000003", "");  // an account without an address is skipped
        SetDefaultAccount("00000002");
        // The prompter captures this fixture, so TearDown must remove it before the fixture is
        // destroyed. Answering mrOk at once keeps an error box from waiting for a user.
        SetPrompter([this](const TPrompt& prompt) {
            prompts_.push_back(prompt.Text);
            return mrOk;
        });
    }
    void TearDown() override { SetPrompter(nullptr); }

    std::vector<std::string> prompts_;
};

// Adds the recording client to the accounts and prompter. The handle held here keeps the client's
// static record readable after the sender has released its own.
class QuickMailTest : public MailSenderTest {
protected:
    void SetUp() override {
        MailSenderTest::SetUp();
        // Keep the recording client loaded across the sender's load and free.
        client_ = dlopen((ProgramFolder() + "libmapi32.so").c_str(), RTLD_NOW);
        ASSERT_NE(client_, nullptr);
        lastSend_ = reinterpret_cast<const RecordedSend* (*)()>(dlsym(client_, "FakeMailClientLastSend"));
        setResult_ = reinterpret_cast<void (*)(uint32_t)>(dlsym(client_, "FakeMailClientSetResult"));
        // Clears a result set by an earlier test, which would persist if the library had stayed
        // loaded in between.
        setResult_(0);
    }
    void TearDown() override {
        MailSenderTest::TearDown();
        // TearDown also runs when the assertion in SetUp has failed, and then there is no handle
        // to close.
        if (client_) dlclose(client_);
    }

    // Refers to the client's own record, not a copy, so a later send changes what an earlier
    // reference shows.
    const RecordedSend& Last() { return *lastSend_(); }

    void* client_ = nullptr;
    const RecordedSend* (*lastSend_)() = nullptr;
    void (*setResult_)(uint32_t) = nullptr;
};

}  // namespace

// Of the three accounts only two have an address, so the list has two lines, each ended by CR LF.
// The default, 00000002, is the second of them, hence index 1 counted from zero.
TEST_F(QuickMailTest, ReadsTheAccountsAtConstruction) {
    TQuickMail mail(nullptr);
    EXPECT_EQ(mail.DefaultAccount(), "00000002");
    EXPECT_EQ(mail.DefaultAddress(), "bob@example.org");
    EXPECT_EQ(mail.DefaultIndex(), 1);
    EXPECT_EQ(mail.AccountAddresses().Text(), "alice@example.org\r\nbob@example.org\r\n");
    EXPECT_EQ(mail.ErrorMessage(), "Error sending mail");
    mail.SetErrorMessage("Il n' a pas été possible d' envoyer ce mail");
    EXPECT_EQ(mail.ErrorMessage(), "Il n' a pas été possible d' envoyer ce mail");
}

// To addresses arrive as class 1 and the blind copy as class 3, in that order. Each text line gets
// its own CR LF, so "Bonjour" followed by an empty line becomes "Bonjour\r\n\r\n". A file's name
// is the part of its path after the last slash; "bare.png" has none and is used whole for both.
TEST_F(QuickMailTest, BuildsTheRecordsOfOneMessage) {
    TQuickMail mail(nullptr);
    for (const char* to : {"a@example.org", "b@example.org", "c@example.org"}) mail.ToEmail().Add(to);
    mail.ToBCCEmail().Add("hidden@example.org");
    mail.FileNames().Add("/home/user/pictures/one.gif");
    mail.FileNames().Add("bare.png");
    mail.SetSubject("Envoi de fichiers images ");
    mail.TextToSend().Add("Bonjour");
    mail.TextToSend().Add("");

    ASSERT_TRUE(mail.Send());
    const RecordedSend& sent = Last();
    EXPECT_EQ(sent.subject, "Envoi de fichiers images ");
    EXPECT_EQ(sent.noteText, "Bonjour\r\n\r\n");
    EXPECT_EQ(sent.flags, 0u);
    EXPECT_FALSE(sent.originatorSet);
    EXPECT_EQ(sent.recipients, (std::vector<RecordedRecipient>{{1, "a@example.org", "SMTP:a@example.org"},
                                                               {1, "b@example.org", "SMTP:b@example.org"},
                                                               {1, "c@example.org", "SMTP:c@example.org"},
                                                               {3, "hidden@example.org", "SMTP:hidden@example.org"}}));
    EXPECT_EQ(sent.files, (std::vector<RecordedFile>{{0xFFFFFFFFu, 0, "/home/user/pictures/one.gif", "one.gif"},
                                                     {0xFFFFFFFFu, 0, "bare.png", "bare.png"}}));
    EXPECT_TRUE(prompts_.empty());
}

TEST_F(QuickMailTest, EmptyPartsAreLeftOutAndTheDialogFlagIsPassed) {
    TQuickMail mail(nullptr);
    mail.ToEmail().Add("a@example.org");
    mail.SetShowDialog(true);
    ASSERT_TRUE(mail.Send());
    EXPECT_EQ(Last().subject, "<none>");
    EXPECT_EQ(Last().noteText, "<none>");
    EXPECT_TRUE(Last().files.empty());
    EXPECT_FALSE(Last().filesArrayPassed);
    EXPECT_EQ(Last().flags, 0x0Bu);
}

TEST_F(QuickMailTest, SwitchesToTheSendersAccountAndRestoresTheStartupDefault) {
    TQuickMail mail(nullptr);
    mail.ToEmail().Add("friend@example.org");
    mail.SetFromEmail("ALICE@example.ORG");
    setResult_(2);  // a failed send restores all the same

    EXPECT_FALSE(mail.Send());
    EXPECT_EQ(Last().defaultAccountDuringSend, "00000001");
    EXPECT_EQ(DefaultAccountInRegistry(), "00000002");
    EXPECT_EQ(prompts_, (std::vector<std::string>{"Error sending mail (2)."}));
}

TEST_F(QuickMailTest, NoSwitchForTheDefaultAddressOrAnUnknownOne) {
    TQuickMail mail(nullptr);
    mail.ToEmail().Add("friend@example.org");
    SetDefaultAccount("00000003");  // changed behind the sender's back: no write may touch it
    // The sender was built while 00000002 was the default, so Bob's address, in whatever case,
    // still counts as the default one and causes no switch. An unknown address and an empty one
    // match no account. In all three cases 00000003 must remain both during and after the send.
    for (const char* from : {"Bob@Example.org", "nobody@example.org", ""}) {
        mail.SetFromEmail(from);
        ASSERT_TRUE(mail.Send()) << from;
        EXPECT_EQ(Last().defaultAccountDuringSend, "00000003") << from;
        EXPECT_EQ(DefaultAccountInRegistry(), "00000003") << from;
    }
}

// A result with an assigned event calls it, with the mail object as sender, and shows no box. A
// result without one falls back to the error box, made of the message and the code. Send returns
// false either way.
TEST_F(QuickMailTest, ResultCodesCallTheirEventOrShowTheErrorBox) {
    TQuickMail mail(nullptr);
    mail.SetErrorMessage("Il n' a pas été possible d' envoyer ce mail");
    mail.ToEmail().Add("friend@example.org");
    int attachmentEvents = 0;
    mail.OnAttachmentNotFound = [&](TObject* sender) {
        EXPECT_EQ(sender, &mail);
        ++attachmentEvents;
    };
    setResult_(11);
    EXPECT_FALSE(mail.Send());
    EXPECT_EQ(attachmentEvents, 1);
    EXPECT_TRUE(prompts_.empty());

    setResult_(12);  // no event assigned for it
    EXPECT_FALSE(mail.Send());
    EXPECT_EQ(prompts_, (std::vector<std::string>{"Il n' a pas été possible d' envoyer ce mail (12)."}));
}

// Built on the base fixture, because QuickMailTest would already hold the client loaded. With the
// library renamed away no client can supply a result, so the box shows -1 and OnUserAbort stays
// silent.
TEST_F(MailSenderTest, MissingMailClientGivesMinusOneAndNoEvent) {
    TQuickMail mail(nullptr);
    mail.ToEmail().Add("friend@example.org");
    bool eventCalled = false;
    mail.OnUserAbort = [&](TObject*) { eventCalled = true; };
    std::string library = ProgramFolder() + "libmapi32.so";
    ASSERT_EQ(std::rename(library.c_str(), (library + ".away").c_str()), 0);
    bool sent = mail.Send();
    // The library gets its name back before any expectation is checked, since the other tests load
    // it from the same path.
    std::rename((library + ".away").c_str(), library.c_str());
    EXPECT_FALSE(sent);
    EXPECT_FALSE(eventCalled);
    EXPECT_EQ(prompts_, (std::vector<std::string>{"Error sending mail (-1)."}));
}
