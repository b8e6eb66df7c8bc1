#pragma once
// The mail sender: turns its properties into one Simple MAPI message and hands
// it to the mail client through "MAPISendMail" of "MAPI32.DLL", loaded for each
// send. Around the send, the mail client's account whose address is the
// sender's is made the default account, and the default found at start-up is
// written back afterwards.

#include <memory>
#include <string>

#include "Classes.h"

class TComboBox;

class TQuickMail : public TComponent {
public:
    explicit TQuickMail(TComponent* owner);
    ~TQuickMail() override;
    std::string ClassName() const override { return "TQuickMail"; }

    // True only when the mail client answered 0. Failures are reported through
    // the matching event or an error box, never raised by the component.
    bool Send();
    int SendViaMapi(const std::string& subject, const std::string& noteText, const TStrings& fileNames,
                    const TStrings& to, const TStrings& cc, const TStrings& bcc, const std::string& fromAddress);
    // Calls the event that matches the result code; true when one was called.
    bool FireErrorEvent(int code);

    const std::string& FromEmail() const { return fromEmail_; }
    void SetFromEmail(const std::string& address) { fromEmail_ = address; }
    const std::string& Subject() const { return subject_; }
    void SetSubject(const std::string& subject) { subject_ = subject; }
    const std::string& ErrorMessage() const { return errorMessage_; }
    // An empty text stores "Error sending mail".
    void SetErrorMessage(const std::string& message);
    bool ShowDialog() const { return showDialog_; }
    void SetShowDialog(bool show) { showDialog_ = show; }

    // Reading a list gives the component's own; setting copies the lines.
    TStrings& TextToSend() { return textToSend_; }
    TStrings& ToEmail() { return toEmail_; }
    TStrings& ToCCEmail() { return toCCEmail_; }
    TStrings& ToBCCEmail() { return toBCCEmail_; }
    TStrings& FileNames() { return fileNames_; }
    void SetTextToSend(const TStrings& lines) { textToSend_.Assign(&lines); }
    void SetToEmail(const TStrings& lines) { toEmail_.Assign(&lines); }
    void SetToCCEmail(const TStrings& lines) { toCCEmail_.Assign(&lines); }
    void SetToBCCEmail(const TStrings& lines) { toBCCEmail_.Assign(&lines); }
    void SetFileNames(const TStrings& lines) { fileNames_.Assign(&lines); }
    const TStrings& AccountAddresses() const { return accountAddresses_; }

    TComboBox* ComboAccounts() const { return comboAccounts_; }
    // Shows the account addresses in the combo box and selects the default one.
    void SetComboAccounts(TComboBox* combo);

    // The account switch.
    void ReadAccounts();
    bool SelectAccount(const std::string& address);
    void RestoreDefaultAccount();

    const std::string& DefaultAccount() const { return defaultAccount_; }
    const std::string& DefaultAddress() const { return defaultAddress_; }
    int DefaultIndex() const { return defaultIndex_; }

    TNotifyEvent OnAttachmentNotFound;
    TNotifyEvent OnAttachmentOpenFailure;
    TNotifyEvent OnTooManyFiles;
    TNotifyEvent OnTooManyRecips;
    TNotifyEvent OnTextTooLarge;
    TNotifyEvent OnUserAbort;

private:
    std::string defaultAccount_;
    std::string defaultAddress_;
    int defaultIndex_ = 0;
    std::string fromEmail_;
    TStringList textToSend_;
    TStringList toEmail_;
    TStringList toCCEmail_;
    TStringList toBCCEmail_;
    std::string subject_;
    std::string errorMessage_;
    TStringList fileNames_;
    TStringList accountAddresses_;
    TComboBox* comboAccounts_ = nullptr;
    bool showDialog_ = false;
};
