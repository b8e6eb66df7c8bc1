// The stand-in mail client, loaded as the program loads it and talking to a
// real SMTP server on loopback; what arrived is read back with Python's own
// e-mail parser.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "MAPI.h"
#include "Registry.h"
#include "SmtpServer.h"

namespace {

// Loads the library as LoadLibraryA would and sends through its entry point.
class MailClient {
public:
    // RTLD_NOW resolves the library's symbols at load time, so an undefined function shows up here
    // as a null handle and not in the middle of a send; RTLD_LOCAL keeps its names out of the rest
    // of the test program. A null handle or a missing entry point leaves send_ null, which
    // Loaded() reports.
    MailClient() : handle_(dlopen(MAPI_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
        send_ = handle_ ? reinterpret_cast<LPMAPISENDMAIL>(dlsym(handle_, "MAPISendMail")) : nullptr;
    }
    ~MailClient() {
        if (handle_) dlclose(handle_);
    }
    // Calls through send_ without a check, so Loaded() has to be true first; SetUp asserts it.
    ULONG Send(MapiMessage& message, FLAGS flags = 0) { return send_(0, 0, &message, flags, 0); }
    bool Loaded() const { return send_ != nullptr; }

private:
    void* handle_;
    LPMAPISENDMAIL send_;
};

// Owns the C strings a MapiMessage points at.
struct MessageBuilder {
    std::vector<std::string> strings;
    std::vector<MapiRecipDesc> recipients;
    std::vector<MapiFileDesc> files;
    MapiMessage message{};

    // The pointer must stay good until the send. A short string may hold its characters inside the
    // std::string object itself, so a vector that grew would move them and leave earlier pointers
    // dangling.
    char* Keep(const std::string& text) {
        strings.push_back(text);
        return strings.back().data();
    }
    // Room for 64 strings means the vector does not reallocate up to that number. A recipient
    // takes two, a file two and Build at most two: two recipients and three files come to 12.
    MessageBuilder() { strings.reserve(64); }
    void Recipient(ULONG kind, const std::string& address) {
        recipients.push_back(MapiRecipDesc{0, kind, Keep(address), Keep("SMTP:" + address), 0, nullptr});
    }
    void File(const std::string& path, const std::string& name) {
        files.push_back(MapiFileDesc{0, 0, 0xFFFFFFFFu, Keep(path), Keep(name), nullptr});
    }
    // Call it after the last Recipient and File, since a later push_back may move the arrays that
    // lpRecips and lpFiles point at. Empty text and empty lists become null pointers. It can be
    // called again for another send: recipients and files are kept.
    MapiMessage& Build(const std::string& subject, const std::string& text) {
        message.lpszSubject = subject.empty() ? nullptr : Keep(subject);
        message.lpszNoteText = text.empty() ? nullptr : Keep(text);
        message.nRecipCount = static_cast<ULONG>(recipients.size());
        message.lpRecips = recipients.empty() ? nullptr : recipients.data();
        message.nFileCount = static_cast<ULONG>(files.size());
        message.lpFiles = files.empty() ? nullptr : files.data();
        return message;
    }
};

class MAPISendMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = MakeTempFolder();
        // Points the base folder for user settings at this test's own new folder. client_ is a
        // member and already built, so the library is loaded before the variable changes.
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to call
        // a null entry point.
        ASSERT_TRUE(client_.Loaded());
    }

    // `timeoutSeconds` 0 leaves "SMTP Timeout" unset.
    void SetAccount(const std::string& server, int port, int timeoutSeconds = 0) {
        TRegistry registry;
        const std::string base = "\\Software\\Microsoft\\Internet Account Manager";
        ASSERT_TRUE(registry.OpenKey(base, true));
        // This value is the name of the subkey opened next under Accounts; the two have to agree.
        registry.WriteString("Default Mail Account", "00000001");
        ASSERT_TRUE(registry.OpenKey(base + "\\Accounts\\00000001", true));
        registry.WriteString("SMTP Email Address", "sender@example.org");
        registry.WriteString("SMTP Display Name", "Émile Sender");
        // An empty server leaves the value out altogether, which is how the sendmail test asks for
        // delivery without SMTP.
        if (!server.empty()) registry.WriteString("SMTP Server", server);
        registry.WriteInteger("SMTP Port", port);
        if (timeoutSeconds > 0) registry.WriteInteger("SMTP Timeout", timeoutSeconds);
    }

    std::string MakeFile(const std::string& name, const std::string& bytes) {
        std::string path = home_ + "/" + name;
        WriteWholeFile(path, bytes);
        return path;
    }

    std::string home_;
    MailClient client_;
};

// Runs the account command with `arguments` (no shell) and gives its exit
// status; its output goes to /dev/null.
int RunAccountCommand(const std::vector<std::string>& arguments) {
    std::vector<char*> argv = {const_cast<char*>(MAIL_ACCOUNT_PROGRAM)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execv(MAIL_ACCOUNT_PROGRAM, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string AccountManager = "\\Software\\Microsoft\\Internet Account Manager";

// Gives 775 bytes. 37 is odd, so i * 37 runs through all 256 byte values in every 256 steps, NUL,
// CR and LF included. 775 leaves 1 when divided by 3, so a base64 form of it ends in padding.
std::string AllByteValues() {
    std::string bytes;
    for (int i = 0; i < 3 * 256 + 7; ++i) bytes += static_cast<char>(i * 37);
    return bytes;
}

}  // namespace

TEST_F(MAPISendMailTest, DeliversByStmpWithEveryAttachmentIntact) {
    SmtpServer server;
    ASSERT_TRUE(server.Running());
    SetAccount("127.0.0.1", server.Port());
    MessageBuilder builder;
    builder.Recipient(MAPI_TO, "friend@example.org");
    builder.Recipient(MAPI_BCC, "hidden@example.org");
    std::vector<std::string> contents = {AllByteValues(), "GIF89a", std::string(100000, '\x7f')};
    builder.File(MakeFile("one.gif", contents[0]), "one.gif");
    builder.File(MakeFile("two.jpg", contents[1]), "two.jpg");
    builder.File(MakeFile("three.bin", contents[2]), "three.bin");

    ASSERT_EQ(client_.Send(builder.Build("Envoi de fichiers images ", "Bonjour\r\nà bientôt\r\n")), SUCCESS_SUCCESS);

    auto messages = server.Messages(1);
    ASSERT_EQ(messages.size(), 1u);
    ParsedMail mail = ParseMail(messages[0]);
    // defects starts at -1, so 0 also shows that the parser ran.
    EXPECT_EQ(mail.defects, 0);
    // The server's mailbox handler adds X-MailFrom and X-RcptTo from the SMTP envelope. The hidden
    // recipient has to appear there to be delivered to, yet in no header of the message itself.
    EXPECT_EQ(mail.headers["X-MailFrom"], "sender@example.org");
    EXPECT_EQ(mail.headers["X-RcptTo"], "friend@example.org, hidden@example.org");
    EXPECT_EQ(mail.headers["To"], "friend@example.org");
    EXPECT_EQ(mail.headers.count("Bcc"), 0u);
    EXPECT_EQ(mail.headers["From"], "Émile Sender <sender@example.org>");
    EXPECT_EQ(mail.headers["Subject"], "Envoi de fichiers images ");
    EXPECT_FALSE(mail.headers["Date"].empty());
    EXPECT_FALSE(mail.headers["Message-ID"].empty());
    // Each CRLF that was sent comes back as one line feed, which the parser's output spells as a
    // backslash and an n.
    EXPECT_EQ(mail.text, "Bonjour\\nà bientôt\\n");
    ASSERT_EQ(mail.attachments.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(mail.attachments[i].second, contents[i]) << i;
    EXPECT_EQ(mail.attachments[0].first, "one.gif");
    EXPECT_EQ(mail.types, (std::vector<std::string>{"image/gif", "image/jpeg", "application/octet-stream"}));
}

TEST_F(MAPISendMailTest, EncodesNonAsciiAndRefusesHeaderInjection) {
    SmtpServer server;
    ASSERT_TRUE(server.Running());
    SetAccount("127.0.0.1", server.Port());
    MessageBuilder builder;
    builder.Recipient(MAPI_TO, "friend@example.org");
    builder.Recipient(MAPI_CC, "copy@example.org");
    builder.File(MakeFile("x.gif", "GIF"), "été\r\nBcc: evil@example.org\".gif");

    ASSERT_EQ(client_.Send(builder.Build("Vacances d'été\r\nBcc: evil@example.org", "")), SUCCESS_SUCCESS);

    auto messages = server.Messages(1);
    ASSERT_EQ(messages.size(), 1u);
    ParsedMail mail = ParseMail(messages[0]);
    EXPECT_EQ(mail.headers["X-RcptTo"], "friend@example.org, copy@example.org");
    EXPECT_EQ(mail.headers["Cc"], "copy@example.org");
    EXPECT_EQ(mail.headers.count("Bcc"), 0u);
    // The line break comes back as part of the decoded subject, so it travelled inside the value
    // and did not start a header of its own; the Bcc count of 0 shows the same.
    EXPECT_EQ(mail.headers["Subject"], "Vacances d'été\\r\\nBcc: evil@example.org");
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].first, "été\\r\\nBcc: evil@example.org\".gif");
}

TEST_F(MAPISendMailTest, AttachmentNamesDeclareTheCharsetTheirBytesAreIn) {
    SmtpServer server;
    ASSERT_TRUE(server.Running());
    SetAccount("127.0.0.1", server.Port());
    struct Case {
        std::string name;      // the file's own bytes, on disk and in the message
        std::string declared;  // the parameter as written
        std::string read;      // the name as a mail reader shows it
    };
    const std::vector<Case> cases = {
        {"caf\xE9.jpg", "filename*=ISO-8859-1''caf%E9.jpg", "café.jpg"},     // Latin-1
        {"café.jpg", "filename*=UTF-8''caf%C3%A9.jpg", "café.jpg"},           // UTF-8
        {"\xC0\xAF.gif", "filename*=ISO-8859-1''%C0%AF.gif", "\u00C0\u00AF.gif"},  // overlong: not UTF-8
    };
    MessageBuilder builder;
    builder.Recipient(MAPI_TO, "friend@example.org");
    for (size_t i = 0; i < cases.size(); ++i)
        builder.File(MakeFile(cases[i].name, "bytes " + std::to_string(i)), cases[i].name);

    ASSERT_EQ(client_.Send(builder.Build("Noms", "")), SUCCESS_SUCCESS);

    auto messages = server.Messages(1);
    ASSERT_EQ(messages.size(), 1u);
    ParsedMail mail = ParseMail(messages[0]);
    ASSERT_EQ(mail.attachments.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_NE(messages[0].find(cases[i].declared), std::string::npos) << cases[i].declared;
        EXPECT_EQ(mail.attachments[i].first, cases[i].read);
        EXPECT_EQ(mail.attachments[i].second, "bytes " + std::to_string(i));
    }
}

TEST_F(MAPISendMailTest, FailuresReturnTheirCodesAndSendNothing) {
    SmtpServer server;
    ASSERT_TRUE(server.Running());
    SetAccount("127.0.0.1", server.Port());
    // A directory exists but cannot be read as a file, which sets an open failure apart from a
    // missing attachment.
    mkdir((home_ + "/folder.gif").c_str(), 0755);
    struct Case {
        std::string name, address, attachment;
        ULONG kind, expected;
    };
    std::string good = MakeFile("good.gif", "GIF");
    // Each row breaks one thing and keeps the rest good, so the code returned points at that one
    // thing. Even the empty address reaches the library as non-null strings, "" and "SMTP:".
    const Case cases[] = {
        {"missing attachment", "friend@example.org", home_ + "/absent.gif", MAPI_TO, MAPI_E_ATTACHMENT_NOT_FOUND},
        {"unreadable attachment", "friend@example.org", home_ + "/folder.gif", MAPI_TO, MAPI_E_ATTACHMENT_OPEN_FAILURE},
        {"empty address", "", good, MAPI_TO, MAPI_E_UNKNOWN_RECIPIENT},
        {"no domain", "friend", good, MAPI_TO, MAPI_E_UNKNOWN_RECIPIENT},
        {"command injection", "a@example.org>\r\nRCPT TO:<b@example.org", good, MAPI_TO, MAPI_E_UNKNOWN_RECIPIENT},
        {"option-like", "-oQ/tmp@example.org", good, MAPI_TO, MAPI_E_UNKNOWN_RECIPIENT},
        {"bad class", "friend@example.org", good, 7, MAPI_E_BAD_RECIPTYPE},
    };
    for (const Case& c : cases) {
        MessageBuilder builder;
        builder.Recipient(c.kind, c.address);
        builder.File(c.attachment, "x.gif");
        EXPECT_EQ(client_.Send(builder.Build("s", "t")), c.expected) << c.name;
    }
    MessageBuilder nobody;
    EXPECT_EQ(client_.Send(nobody.Build("s", "t")), MAPI_E_UNKNOWN_RECIPIENT);
    // Asking for 1 message makes this wait the full 300 ms before it finds none; asking for 0
    // would not wait at all.
    EXPECT_TRUE(server.Messages(1, 300).empty());
}

TEST_F(MAPISendMailTest, UnreachableServerIsAFailure) {
    // The inner scope ends before the account is written: by then the destructor has stopped the
    // server and waited for it, so the port is closed when Send connects.
    int port;
    {
        SmtpServer stopped;  // a port that nothing listens on once it is gone
        port = stopped.Port();
    }
    SetAccount("127.0.0.1", port);
    MessageBuilder builder;
    builder.Recipient(MAPI_TO, "friend@example.org");
    EXPECT_EQ(client_.Send(builder.Build("s", "t")), MAPI_E_FAILURE);
}

// Servers that fail in the ways a real one may, with a timeout of two
// seconds: each send returns its code within a few seconds, whatever the
// server does, and only a message the server accepted whole counts as sent.
// A transfer that takes longer than the timeout but keeps moving goes
// through.
TEST_F(MAPISendMailTest, MisbehavingServersReturnTheirCodesAndOnlyWholeMessagesAreSent) {
    struct Case {
        const char* behaviour;
        ULONG expected;
        size_t messagesStored;
    };
    const Case cases[] = {
        {"refuse-recipient", MAPI_E_UNKNOWN_RECIPIENT, 0},
        {"drop-in-data", MAPI_E_FAILURE, 0},
        {"silent", MAPI_E_FAILURE, 0},
        {"silent-after-data", MAPI_E_FAILURE, 0},
        {"slow-reader", SUCCESS_SUCCESS, 1},
    };
    // About 550 KB once encoded: three seconds for the slow reader.
    const std::string picture(400000, '\x5a');
    const std::string path = MakeFile("big.gif", picture);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Each case has its own server and maildir, so stored messages count from zero; SetAccount
        // then overwrites the port of the case before.
        SmtpServer server(c.behaviour);
        ASSERT_TRUE(server.Running());
        SetAccount("127.0.0.1", server.Port(), 2);
        MessageBuilder builder;
        builder.Recipient(MAPI_TO, "friend@example.org");
        // With two recipients, a refusal still has to stop the whole message: refuse-recipient
        // expects 0 stored, so no copy for the first address either.
        builder.Recipient(MAPI_TO, "refused@example.org");
        builder.File(path, "big.gif");
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(client_.Send(builder.Build("s", "t")), c.expected);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_LT(elapsed, std::chrono::seconds(15));
        if (c.expected == SUCCESS_SUCCESS) {
            // The slow transfer has to outlast the two-second timeout, or its success would not
            // show that the limit leaves a moving transfer alone.
            EXPECT_GT(elapsed, std::chrono::seconds(2));
        }
        const auto messages = server.Messages(c.messagesStored, 2000);
        ASSERT_EQ(messages.size(), c.messagesStored);
        if (!messages.empty()) {
            ParsedMail mail = ParseMail(messages[0]);
            ASSERT_EQ(mail.attachments.size(), 1u);
            EXPECT_EQ(mail.attachments[0].second, picture);
        }
    }
}

TEST_F(MAPISendMailTest, WithoutServerPipesToSendmailWithBccForItToRemove) {
    SetAccount("", 25);
    std::string bin = home_ + "/bin";
    mkdir(bin.c_str(), 0755);
    // $0 is the script's own path, so its arguments and its standard input land beside it in bin.
    WriteWholeFile(bin + "/sendmail", "#!/bin/sh\necho \"$@\" > \"$0.args\"\ncat > \"$0.mail\"\nexit ${SENDMAIL_EXIT:-0}\n");
    chmod((bin + "/sendmail").c_str(), 0755);
    // bin comes first so that this script is found before an installed sendmail; the system
    // folders stay for cat.
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    MessageBuilder builder;
    builder.Recipient(MAPI_TO, "friend@example.org");
    builder.Recipient(MAPI_BCC, "hidden@example.org");

    ASSERT_EQ(client_.Send(builder.Build("s", "t")), SUCCESS_SUCCESS);
    // -t makes sendmail take the recipients from the headers, so here the Bcc line has to be in
    // the text, unlike over SMTP. -oi keeps a line with a single dot from ending the message.
    EXPECT_EQ(ReadWholeFile(bin + "/sendmail.args"), "-t -oi\n");
    ParsedMail mail = ParseMail(ReadWholeFile(bin + "/sendmail.mail"));
    EXPECT_EQ(mail.headers["Bcc"], "hidden@example.org");
    EXPECT_EQ(mail.headers["To"], "friend@example.org");

    // The script inherits this variable and exits with it; a nonzero status has to come back as a
    // failure.
    setenv("SENDMAIL_EXIT", "75", 1);
    EXPECT_EQ(client_.Send(builder.Build("s", "t")), MAPI_E_FAILURE);
}

TEST_F(MAPISendMailTest, DialogFlagHandsTheMessageToTheDesktopComposer) {
    std::string bin = home_ + "/bin";
    mkdir(bin.c_str(), 0755);
    // One argument per line shows where each begins and ends, which a single echo of them all
    // would blur.
    WriteWholeFile(bin + "/xdg-email", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\n");
    chmod((bin + "/xdg-email").c_str(), 0755);
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    MessageBuilder builder;
    builder.Recipient(MAPI_TO, "friend@example.org");
    builder.Recipient(MAPI_CC, "copy@example.org");
    std::string picture = MakeFile("p.gif", "GIF");
    builder.File(picture, "p.gif");

    ASSERT_EQ(client_.Send(builder.Build("Sujet", "Texte"), MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_DIALOG),
              SUCCESS_SUCCESS);
    // Read as soon as Send returns, so the script must have finished by then. Cc goes as an
    // option, To as a plain argument at the end, and the attachment by its path on disk.
    EXPECT_EQ(ReadWholeFile(bin + "/xdg-email.args"), "--utf8\n--subject\nSujet\n--body\nTexte\n--cc\n"
                                                      "copy@example.org\n--attach\n" + picture +
                                                          "\nfriend@example.org\n");
}

TEST_F(MAPISendMailTest, TheAccountCommandWritesTheAccountTheClientSendsThrough) {
    SmtpServer server;
    ASSERT_TRUE(server.Running());
    const std::string port = std::to_string(server.Port());
    ASSERT_EQ(RunAccountCommand({"--name", "Old", "--address", "old@example.org", "--server", "localhost"}), 0);
    ASSERT_EQ(RunAccountCommand({"--name", "Maison", "--address", "me@example.org", "--server", "127.0.0.1", "--port",
                                 port, "--timeout", "5", "--display-name", "Émile Martin"}),
              0);
    MessageBuilder builder;
    builder.Recipient(MAPI_TO, "friend@example.org");
    ASSERT_EQ(client_.Send(builder.Build("s", "t")), SUCCESS_SUCCESS);
    auto messages = server.Messages(1);
    ASSERT_EQ(messages.size(), 1u);
    ParsedMail mail = ParseMail(messages[0]);
    EXPECT_EQ(mail.headers["X-MailFrom"], "me@example.org");
    EXPECT_EQ(mail.headers["From"], "Émile Martin <me@example.org>");

    // Written as the client keeps them: the earlier account stays, numbers are numbers.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(AccountManager));
    EXPECT_EQ(registry.ReadString("Default Mail Account"), "Maison");
    EXPECT_TRUE(registry.KeyExists(AccountManager + "\\Accounts\\Old"));
    ASSERT_TRUE(registry.OpenKeyReadOnly(AccountManager + "\\Accounts\\Maison"));
    EXPECT_EQ(registry.GetDataType("SMTP Port"), TRegDataType::rdInteger);
    EXPECT_EQ(registry.ReadInteger("SMTP Port"), server.Port());
    EXPECT_EQ(registry.ReadInteger("SMTP Timeout"), 5);
}

TEST_F(MAPISendMailTest, TheAccountCommandRefusesWhatWouldChangeTheServerOrTheKeys) {
    const std::vector<std::string> good = {"--name", "A", "--address", "me@example.org", "--server", "mail.example.org"};
    auto with = [&](const std::string& option, const std::string& value) {
        std::vector<std::string> arguments = good;
        auto at = std::find(arguments.begin(), arguments.end(), option);
        if (at == arguments.end()) arguments.insert(arguments.end(), {option, value});
        else *(at + 1) = value;
        return arguments;
    };
    const std::vector<std::vector<std::string>> refused = {
        with("--server", "evil.example.org/path"), with("--server", "user@evil.example.org"),
        with("--server", "a b"), with("--server", ""), with("--name", "A\\Accounts"),
        with("--name", ""), with("--address", "me"), with("--address", "me@example.org\r\nBcc: x@y.org"),
        with("--port", "0"), with("--port", "70000"), with("--port", "25x"), with("--timeout", "0"),
        with("--display-name", "A\r\nBcc: x@y.org"), with("--unknown", "1"), {"--name"},
    };
    for (const auto& arguments : refused) EXPECT_EQ(RunAccountCommand(arguments), 2) << arguments.back();
    TRegistry registry;
    EXPECT_FALSE(registry.KeyExists(AccountManager));
    EXPECT_EQ(RunAccountCommand(with("--server", "[::1]")), 0);
}

TEST_F(MAPISendMailTest, ASecureAccountSendsNothingToAServerWithoutStarttls) {
    SmtpServer server;  // offers no STARTTLS
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(RunAccountCommand({"--name", "P", "--address", "me@example.org", "--server", "127.0.0.1", "--port",
                                 std::to_string(server.Port()), "--starttls"}),
              0);
    MessageBuilder builder;
    builder.Recipient(MAPI_TO, "friend@example.org");
    EXPECT_EQ(client_.Send(builder.Build("s", "t")), MAPI_E_FAILURE);
    EXPECT_TRUE(server.Messages(1, 300).empty());
}
