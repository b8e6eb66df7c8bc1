// The stand-in for the system's mail client: the "MAPISendMail" entry point of
// libmapi32.so. Everything the message refers to is read and checked before
// anything is sent, so a failure sends nothing.

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "AccountSettings.h"
#include "MAPI.h"
#include "MailMessage.h"
#include "Submission.h"

namespace {

// Unused fields may be null in the C records; they read as empty text from here on.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

std::string AddressOf(const MapiRecipDesc& recipient) {
    // The name stands in only when lpszAddress is null. An empty address that is not null stays
    // empty and fails the validity check later.
    std::string address = Text(recipient.lpszAddress != nullptr ? recipient.lpszAddress : recipient.lpszName);
    if (address.size() >= 5 && (address.compare(0, 5, "SMTP:") == 0 || address.compare(0, 5, "smtp:") == 0))
        address.erase(0, 5);
    return address;
}

// Stops at the first bad recipient, so `mail` may already hold earlier ones; on such an error the
// caller drops the whole mail.
ULONG CollectRecipients(const MapiMessage& message, OutgoingMail& mail) {
    if (message.nRecipCount == 0 || message.lpRecips == nullptr) return MAPI_E_UNKNOWN_RECIPIENT;
    for (ULONG i = 0; i < message.nRecipCount; ++i) {
        const MapiRecipDesc& recipient = message.lpRecips[i];
        std::string address = AddressOf(recipient);
        if (!IsValidMailAddress(address)) return MAPI_E_UNKNOWN_RECIPIENT;
        switch (recipient.ulRecipClass) {
            case MAPI_TO: mail.to.push_back(address); break;
            case MAPI_CC: mail.cc.push_back(address); break;
            case MAPI_BCC: mail.bcc.push_back(address); break;
            // MAPI_ORIG ends here too, since an originator is not someone to deliver to.
            default: return MAPI_E_BAD_RECIPTYPE;
        }
    }
    return SUCCESS_SUCCESS;
}

ULONG ReadAttachment(const MapiFileDesc& file, MailAttachment& attachment) {
    attachment.path = Text(file.lpszPathName);
    struct stat info {};
    if (attachment.path.empty() || stat(attachment.path.c_str(), &info) != 0) return MAPI_E_ATTACHMENT_NOT_FOUND;
    // Tested before the open, because opening a named pipe could block until something writes to
    // it.
    if (!S_ISREG(info.st_mode)) return MAPI_E_ATTACHMENT_OPEN_FAILURE;
    std::ifstream in(attachment.path, std::ios::binary);
    if (!in) return MAPI_E_ATTACHMENT_OPEN_FAILURE;
    attachment.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return MAPI_E_ATTACHMENT_OPEN_FAILURE;
    attachment.fileName = Text(file.lpszFileName);
    // "pics/cat.gif" gives "cat.gif". Without a slash rfind returns npos, and npos + 1 wraps to 0,
    // so the whole path is the name.
    if (attachment.fileName.empty()) attachment.fileName = attachment.path.substr(attachment.path.rfind('/') + 1);
    return SUCCESS_SUCCESS;
}

ULONG CollectAttachments(const MapiMessage& message, OutgoingMail& mail) {
    if (message.nFileCount != 0 && message.lpFiles == nullptr) return MAPI_E_ATTACHMENT_NOT_FOUND;
    for (ULONG i = 0; i < message.nFileCount; ++i) {
        MailAttachment attachment;
        if (ULONG code = ReadAttachment(message.lpFiles[i], attachment); code != SUCCESS_SUCCESS) return code;
        mail.attachments.push_back(std::move(attachment));
    }
    return SUCCESS_SUCCESS;
}

std::string HostName() {
    char name[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends the name even if it
    // is cut.
    return gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string("localhost");
}

ULONG Deliver(OutgoingMail& mail) {
    MailAccount account = ReadDefaultMailAccount();
    if (!account.address.empty() && !IsValidMailAddress(account.address)) return MAPI_E_FAILURE;
    mail.fromAddress = account.address;
    mail.fromName = account.displayName;
    std::string domain = mail.fromAddress.empty() ? HostName() : mail.fromAddress.substr(mail.fromAddress.rfind('@') + 1);
    std::string boundary = "=_tavrelin_" + RandomToken();
    std::string date = CurrentMailDate(), id = NewMessageId(domain);
    if (account.server.empty()) return SubmitBySendmail(BuildMimeMessage(mail, date, id, boundary, true));
    if (mail.fromAddress.empty()) {
        const char* user = getlogin();
        mail.fromAddress = std::string(user != nullptr ? user : "user") + "@" + HostName();
    }
    const SmtpAccount server{account.server, account.port, account.timeoutSeconds, account.secure};
    return SubmitBySmtp(server, mail, BuildMimeMessage(mail, date, id, boundary, false));
}

}  // namespace

// Gathers recipients and files first, then lets `flags` choose between composer and direct
// delivery. Exceptions become MAPI codes because they must not pass into a C caller. The dialog
// excuses an empty recipient list, but not a bad entry in a filled one.
extern "C" ULONG MAPISendMail(LHANDLE, uintptr_t, MapiMessage* message, FLAGS flags, ULONG) {
    if (message == nullptr) return MAPI_E_INVALID_MESSAGE;
    try {
        OutgoingMail mail;
        mail.subject = Text(message->lpszSubject);
        mail.body = Text(message->lpszNoteText);
        bool dialog = (flags & MAPI_DIALOG) != 0;
        // With the composer the user may still add recipients there.
        if (ULONG code = CollectRecipients(*message, mail); code != SUCCESS_SUCCESS && !(dialog && message->nRecipCount == 0))
            return code;
        if (ULONG code = CollectAttachments(*message, mail); code != SUCCESS_SUCCESS) return code;
        return dialog ? ComposeWithDesktop(mail) : Deliver(mail);
    } catch (const std::bad_alloc&) {
        return MAPI_E_INSUFFICIENT_MEMORY;
    } catch (...) {
        return MAPI_E_FAILURE;
    }
}
