/*
 * Sends one mail through Simple MAPI and reports failures by event or message box. Construction
 * reads the mail client's accounts from the registry and remembers the default. Send passes the
 * stored properties to SendViaMapi, which builds the MAPI records, makes the sender's account the
 * default if it differs, calls the client and then writes the remembered default back. The result
 * code travels back up to Send, where 0 means success and other values go to FireErrorEvent.
 */
#include "QuickMail.h"

#include <vector>

#include "../mapi/MAPI.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Registry.h"
#include "StdCtrls.h"
#include "Windows.h"

namespace {

// The leading backslash makes TRegistry resolve the path from the root key, not from the key
// currently open, so one registry object can open these keys one after another.
const char* const AccountManagerKey = "\\Software\\Microsoft\\Internet Account Manager";
const char* const AccountsKey = "\\Software\\Microsoft\\Internet Account Manager\\Accounts";
const char* const DefaultAccountValue = "Default Mail Account";
const char* const AddressValue = "SMTP Email Address";

// A string value, or "" when it is missing or of another type: the mail
// client's settings are not ours to fail on.
std::string ReadAccountText(TRegistry& registry, const std::string& name) {
    TRegDataType type = registry.GetDataType(name);
    return type == TRegDataType::rdString || type == TRegDataType::rdExpandString ? registry.ReadString(name) : "";
}

// The names are copied out before the caller opens other keys on the same registry object. A
// missing accounts key gives an empty list, so callers' loops simply do not run.
std::vector<std::string> AccountNames(TRegistry& registry) {
    TStringList names;
    if (registry.OpenKeyReadOnly(AccountsKey)) registry.GetKeyNames(names);
    std::vector<std::string> result;
    for (int i = 0; i < names.Count(); ++i) result.push_back(names.Strings(i));
    return result;
}

// Whether the account holds an address, and that address.
bool ReadAccountAddress(TRegistry& registry, const std::string& name, std::string& address) {
    if (!registry.OpenKeyReadOnly(std::string(AccountsKey) + "\\" + name) || !registry.ValueExists(AddressValue))
        return false;
    // A value that exists but is not text still counts as an address, an empty one.
    address = ReadAccountText(registry, AddressValue);
    return true;
}

void WriteDefaultAccount(const std::string& name) {
    TRegistry registry(HKEY_CURRENT_USER);
    registry.OpenKey(AccountManagerKey, false);
    registry.WriteString(DefaultAccountValue, name);
}

// The Simple MAPI records of one send, with the copies they point at.
class MapiMessageRecords {
public:
    MapiMessageRecords(const std::string& subject, const std::string& noteText, const TStrings& fileNames,
                       const TStrings& to, const TStrings& cc, const TStrings& bcc) {
        int recipientCount = to.Count() + cc.Count() + bcc.Count();
        // Two texts for subject and note, then two for each recipient and file: 3 recipients and 2
        // files need 2 + 2 * 5 = 12. Growing beyond this would move the strings and leave the
        // records with dangling pointers, so a new Keep call needs a larger reservation.
        texts_.reserve(2 + 2 * (recipientCount + fileNames.Count()));
        if (!subject.empty()) message_.lpszSubject = Keep(subject);
        if (!noteText.empty()) message_.lpszNoteText = Keep(noteText);
        recipients_.reserve(recipientCount);
        AddRecipients(to, MAPI_TO);
        AddRecipients(cc, MAPI_CC);
        AddRecipients(bcc, MAPI_BCC);
        message_.nRecipCount = static_cast<ULONG>(recipients_.size());
        message_.lpRecips = recipients_.empty() ? nullptr : recipients_.data();
        for (int i = 0; i < fileNames.Count(); ++i) {
            std::string path = fileNames.Strings(i);
            // The position 0xFFFFFFFF tells Simple MAPI that the attachment has no particular
            // place in the text.
            files_.push_back(MapiFileDesc{0, 0, 0xFFFFFFFFu, Keep(path), Keep(ExtractFileName(path)), nullptr});
        }
        message_.nFileCount = static_cast<ULONG>(files_.size());
        // Taken only after the loop, since files_ may move its array while growing.
        message_.lpFiles = files_.empty() ? nullptr : files_.data();
    }
    MapiMessage* Message() { return &message_; }

private:
    // The pointer stays valid only while this object lives and texts_ stays within its reserved
    // capacity.
    char* Keep(const std::string& text) {
        texts_.push_back(text);
        return texts_.back().data();
    }
    void AddRecipients(const TStrings& entries, ULONG kind) {
        for (int i = 0; i < entries.Count(); ++i) {
            std::string entry = entries.Strings(i);
            recipients_.push_back(MapiRecipDesc{0, kind, Keep(entry), Keep("SMTP:" + entry), 0, nullptr});
        }
    }

    MapiMessage message_{};
    std::vector<std::string> texts_;  // reserved up front: the records point into it
    std::vector<MapiRecipDesc> recipients_;
    std::vector<MapiFileDesc> files_;
};

// Frees the library on every way out of the scope, exceptions included. Do not copy it: each copy
// would free the module once more.
struct LibraryHandle {
    HMODULE module;
    ~LibraryHandle() {
        if (module != nullptr) FreeLibrary(module);
    }
};

// Failures before the send share the range of MAPI results. A library that does not load gives -1,
// which matches no event and ends in the error box; a missing function gives the same code as a
// user abort.
int CallMailClient(MapiMessage* message, bool showDialog) {
    LibraryHandle library{LoadLibraryA("MAPI32.DLL")};
    if (library.module == nullptr) return -1;
    auto send = reinterpret_cast<LPMAPISENDMAIL>(GetProcAddress(library.module, "MAPISendMail"));
    if (send == nullptr) return MAPI_USER_ABORT;
    FLAGS flags = showDialog ? MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_DIALOG : 0;
    // The send is modal, but the windows keep painting while the mail goes.
    ULONG code = 0;
    RunKeepingWindowsPainted(
        [&] { code = send(0, reinterpret_cast<uintptr_t>(Application->Handle()), message, flags, 0); });
    return static_cast<int>(code);
}

}  // namespace

TQuickMail::TQuickMail(TComponent* owner) : TComponent(owner) {
    SetErrorMessage("");
    ReadAccounts();
}

TQuickMail::~TQuickMail() = default;

void TQuickMail::SetErrorMessage(const std::string& message) {
    errorMessage_ = message.empty() ? "Error sending mail" : message;
}

void TQuickMail::SetComboAccounts(TComboBox* combo) {
    comboAccounts_ = combo;
    if (combo == nullptr) return;
    combo->Items().Assign(&accountAddresses_);
    combo->SetItemIndex(defaultIndex_);
}

// The index is the count before the address is added, so it is a position in accountAddresses_,
// not among the registry's accounts: accounts without an address are skipped. Without a match it
// stays 0 and the default address stays empty.
void TQuickMail::ReadAccounts() {
    TRegistry registry(HKEY_CURRENT_USER);
    if (registry.OpenKeyReadOnly(AccountManagerKey)) defaultAccount_ = ReadAccountText(registry, DefaultAccountValue);
    for (const std::string& name : AccountNames(registry)) {
        std::string address;
        if (!ReadAccountAddress(registry, name, address)) continue;
        if (name == defaultAccount_) {
            defaultIndex_ = accountAddresses_.Count();
            defaultAddress_ = address;
        }
        accountAddresses_.Add(address);
    }
}

// Ignores case and stops at the first match. defaultAccount_ is left untouched, which is what lets
// RestoreDefaultAccount undo the change; when nothing matches, the registry is not written.
bool TQuickMail::SelectAccount(const std::string& address) {
    TRegistry registry(HKEY_CURRENT_USER);
    for (const std::string& name : AccountNames(registry)) {
        std::string accountAddress;
        if (!ReadAccountAddress(registry, name, accountAddress) || UpperCase(accountAddress) != UpperCase(address))
            continue;
        WriteDefaultAccount(name);
        return true;
    }
    return false;
}

void TQuickMail::RestoreDefaultAccount() { WriteDefaultAccount(defaultAccount_); }

int TQuickMail::SendViaMapi(const std::string& subject, const std::string& noteText, const TStrings& fileNames,
                            const TStrings& to, const TStrings& cc, const TStrings& bcc,
                            const std::string& fromAddress) {
    MapiMessageRecords records(subject, noteText, fileNames, to, cc, bcc);
    bool switched = false;
    int code;
    // The default account is a setting outside this program, so it is put back on both the normal
    // and the exception path, but only if it was really switched.
    try {
        if (!fromAddress.empty() && UpperCase(fromAddress) != UpperCase(defaultAddress_))
            switched = SelectAccount(fromAddress);
        code = CallMailClient(records.Message(), showDialog_);
    } catch (...) {
        if (switched) RestoreDefaultAccount();
        throw;
    }
    if (switched) RestoreDefaultAccount();
    return code;
}

bool TQuickMail::FireErrorEvent(int code) {
    const TNotifyEvent* event = nullptr;
    switch (code) {
        case 1: event = &OnUserAbort; break;
        case 9: event = &OnTooManyFiles; break;
        case 10: event = &OnTooManyRecips; break;
        case 11: event = &OnAttachmentNotFound; break;
        case 12: event = &OnAttachmentOpenFailure; break;
        case 18: event = &OnTextTooLarge; break;
        default: return false;
    }
    // An event without a handler counts as not reported. Code 11 with no OnAttachmentNotFound
    // therefore returns false, and Send shows the error box ending in "(11)."
    if (!*event) return false;
    (*event)(this);
    return true;
}

bool TQuickMail::Send() {
    int code = SendViaMapi(subject_, textToSend_.Text(), fileNames_, toEmail_, toCCEmail_, toBCCEmail_, fromEmail_);
    if (code == 0) return true;
    if (!FireErrorEvent(code)) MessageDlg(errorMessage_ + " (" + IntToStr(code) + ").", mtError, {mbOK}, 0);
    return false;
}
