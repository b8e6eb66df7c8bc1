#pragma once
// Message boxes. MessageDlg, MessageBox, MessageBoxA and the application's
// error box all go through one replaceable prompter, so that tests answer
// them without a screen; the default one shows a modal Qt message box.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Controls.h"

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };

class TMsgDlgButtons {
public:
    TMsgDlgButtons() = default;
    TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (TMsgDlgBtn button : buttons) bits_ |= 1u << button;
    }
    bool Contains(TMsgDlgBtn button) const { return (bits_ & (1u << button)) != 0; }
    bool Empty() const { return bits_ == 0; }

private:
    unsigned bits_ = 0;
};

// One button of a prompt: what it says and what pressing it returns.
struct TPromptButton {
    std::string Caption;
    TModalResult Result;
};

// What a message box asks; the prompter returns the result of the button
// pressed, or mrCancel when the box is closed without one.
struct TPrompt {
    TMsgDlgType Type = mtCustom;
    std::string Caption;
    std::string Text;
    std::vector<TPromptButton> Buttons;
};

using TPrompter = std::function<TModalResult(const TPrompt& prompt)>;
// Installs a prompter (an empty one puts the default back) and returns the
// previous one.
TPrompter SetPrompter(TPrompter prompter);
TModalResult Prompt(const TPrompt& prompt);

// The caption of each type ("Avertissement", "Erreur", "Information",
// "Confirmation"; none for mtCustom) and of each button ("&Oui", "&Non", "OK",
// "Annuler", …).
std::string MsgDlgCaption(TMsgDlgType type);
std::string MsgDlgButtonCaption(TMsgDlgBtn button);
TModalResult MsgDlgButtonResult(TMsgDlgBtn button);

// A box captioned after its type with the buttons in the platform's order;
// helpContext is kept for callers and ignored.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
// MessageBoxA with the given flags (MB_OK, MB_YESNO, MB_ICONERROR, …);
// returns IDOK, IDYES, IDNO, ….
int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
