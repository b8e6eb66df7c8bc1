// Message boxes through the one replaceable prompter.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "Dialogs.h"
#include "Forms.h"
#include "QtBridge.h"

namespace {

QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
        case mtWarning: return QMessageBox::Warning;
        case mtError: return QMessageBox::Critical;
        case mtInformation: return QMessageBox::Information;
        case mtConfirmation: return QMessageBox::Question;
        default: return QMessageBox::NoIcon;
    }
}

// The role steers where the platform's style places a button and what Escape does: Qt takes a
// single reject-role button as the escape button. Retry, Ignore and mrNone fall through to
// ActionRole, which carries neither meaning.
QMessageBox::ButtonRole RoleOf(TModalResult result) {
    switch (result) {
        case mrOk:
        case mrYes:
        case mrAll:
        case mrYesToAll: return QMessageBox::AcceptRole;
        case mrNo:
        case mrNoToAll: return QMessageBox::NoRole;
        case mrCancel:
        case mrAbort: return QMessageBox::RejectRole;
        default: return QMessageBox::ActionRole;
    }
}

// Builds the box from the prompt, blocks until it is closed and translates the clicked button back
// to its modal result. Prompt uses it when no prompter is installed.
TModalResult ShowQtMessageBox(const TPrompt& prompt) {
    // Widgets need a full QApplication. The cast gives null both when there is no application
    // object and when it is a console or plain GUI one, and then the answer is mrCancel.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // No windows to show it in: the text still reaches the user.
        std::fprintf(stderr, "%s: %s\n", prompt.Caption.c_str(), prompt.Text.c_str());
        return mrCancel;
    }
    QMessageBox box(IconOf(prompt.Type), forms::ToQString(prompt.Caption), forms::ToQString(prompt.Text));
    // Pairs each button with its result, because exec() gives no useful code for buttons added by
    // text. The box owns the buttons, so the pointers are valid only while it lives.
    std::vector<std::pair<QAbstractButton*, TModalResult>> buttons;
    for (const TPromptButton& button : prompt.Buttons)
        buttons.emplace_back(box.addButton(forms::ToQString(button.Caption), RoleOf(button.Result)), button.Result);
    box.exec();
    for (auto& [button, result] : buttons)
        if (box.clickedButton() == button) return result;
    // Reached when the clicked button is not in the list, for example when the prompt had no
    // buttons and Qt supplied its own OK.
    return mrCancel;
}

TPrompter& CurrentPrompter() {
    static TPrompter prompter;
    return prompter;
}

// The set of buttons has no order of its own, so this table decides the order in which MessageDlg
// adds them: a set of mbCancel and mbYes gives Yes, then Cancel. A button left out of the table
// would never be added.
constexpr TMsgDlgBtn kButtonOrder[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry,
                                       mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp};

}  // namespace

// Returns the previous prompter, so a caller can install its own for a while and then put the old
// one back.
TPrompter SetPrompter(TPrompter prompter) { return std::exchange(CurrentPrompter(), std::move(prompter)); }

TModalResult Prompt(const TPrompt& prompt) {
    // A copy is called, not the stored function, so a prompter may call SetPrompter while it runs
    // without destroying itself.
    TPrompter prompter = CurrentPrompter();
    return prompter ? prompter(prompt) : ShowQtMessageBox(prompt);
}

std::string MsgDlgCaption(TMsgDlgType type) {
    switch (type) {
        case mtWarning: return "Avertissement";
        case mtError: return "Erreur";
        case mtInformation: return "Information";
        case mtConfirmation: return "Confirmation";
        // Custom boxes have no caption of their own and carry the application's title.
        default: return Application->Title();
    }
}

// The ampersand marks the letter that serves as the keyboard shortcut. The return after the switch
// covers values outside the enumeration.
std::string MsgDlgButtonCaption(TMsgDlgBtn button) {
    switch (button) {
        case mbYes: return "&Oui";
        case mbNo: return "&Non";
        case mbOK: return "OK";
        case mbCancel: return "Annuler";
        case mbAbort: return "&Abandonner";
        case mbRetry: return "&Réessayer";
        case mbIgnore: return "&Ignorer";
        case mbAll: return "&Tous";
        case mbNoToAll: return "Non à &tout";
        case mbYesToAll: return "Oui à t&out";
        case mbHelp: return "&Aide";
    }
    return "";
}

TModalResult MsgDlgButtonResult(TMsgDlgBtn button) {
    switch (button) {
        case mbYes: return mrYes;
        case mbNo: return mrNo;
        case mbOK: return mrOk;
        case mbCancel: return mrCancel;
        case mbAbort: return mrAbort;
        case mbRetry: return mrRetry;
        case mbIgnore: return mrIgnore;
        case mbAll: return mrAll;
        case mbNoToAll: return mrNoToAll;
        case mbYesToAll: return mrYesToAll;
        case mbHelp: return mrNone;
    }
    return mrNone;
}

// Caption, labels and results are all derived from the type and the button set. The finished
// prompt goes through Prompt, so an installed prompter sees these boxes as well as those of
// MessageBox.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    (void)helpContext;
    TPrompt prompt;
    prompt.Type = type;
    prompt.Caption = MsgDlgCaption(type);
    prompt.Text = text;
    for (TMsgDlgBtn button : kButtonOrder)
        if (buttons.Contains(button)) prompt.Buttons.push_back({MsgDlgButtonCaption(button), MsgDlgButtonResult(button)});
    return Prompt(prompt);
}

int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    TPrompt prompt;
    // The flags pack several choices into one number, and the second hex digit selects the icon.
    // With the Win32 values, 0x24 splits into 0x20, the question icon, and 0x04, the Yes/No pair.
    switch (flags & 0xF0) {
        case MB_ICONERROR: prompt.Type = mtError; break;
        case MB_ICONQUESTION: prompt.Type = mtConfirmation; break;
        case MB_ICONWARNING: prompt.Type = mtWarning; break;
        case MB_ICONINFORMATION: prompt.Type = mtInformation; break;
        default: prompt.Type = mtCustom; break;
    }
    prompt.Caption = caption;
    prompt.Text = text;
    auto add = [&](TMsgDlgBtn button) {
        prompt.Buttons.push_back({MsgDlgButtonCaption(button), MsgDlgButtonResult(button)});
    };
    // The lowest hex digit selects the button set, and an unknown one gives a single OK. Higher
    // bits, such as the choice of default button, have no effect.
    switch (flags & 0x0F) {
        case MB_OKCANCEL: add(mbOK); add(mbCancel); break;
        case MB_ABORTRETRYIGNORE: add(mbAbort); add(mbRetry); add(mbIgnore); break;
        case MB_YESNOCANCEL: add(mbYes); add(mbNo); add(mbCancel); break;
        case MB_YESNO: add(mbYes); add(mbNo); break;
        case MB_RETRYCANCEL: add(mbRetry); add(mbCancel); break;
        default: add(mbOK); break;
    }
    // The modal results are the box's own answer codes (IDOK 1 … IDNO 7).
    return Prompt(prompt);
}

// Null pointers are replaced here because std::string must not be built from one: a null text
// becomes empty and a null caption becomes "Erreur".
int MessageBoxA(HWND parent, const char* text, const char* caption, UINT flags) {
    (void)parent;
    return MessageBox(text != nullptr ? text : "", caption != nullptr ? caption : "Erreur", flags);
}
