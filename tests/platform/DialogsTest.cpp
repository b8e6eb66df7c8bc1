// Message boxes and the application's error box answered by the prompter.

#include <gtest/gtest.h>

#include "Dialogs.h"
#include "Forms.h"

namespace {

// Records every prompt and answers with a fixed result.
class PrompterScope {
public:
    // SetPrompter hands back the prompter it replaces, which is kept for the destructor. The
    // lambda holds this object's address, so the scope must stay where it was built for as long as
    // it is installed.
    explicit PrompterScope(TModalResult answer) {
        previous_ = SetPrompter([this, answer](const TPrompt& prompt) {
            prompts.push_back(prompt);
            return answer;
        });
    }
    ~PrompterScope() { SetPrompter(previous_); }
    std::vector<TPrompt> prompts;

private:
    TPrompter previous_;
};

std::vector<std::string> Captions(const TPrompt& prompt) {
    std::vector<std::string> captions;
    for (const TPromptButton& button : prompt.Buttons) captions.push_back(button.Caption);
    return captions;
}

TEST(DialogsTest, ConfirmationAsksYesOrNoUnderItsCaption) {
    PrompterScope prompter(mrNo);
    // The trailing blanks belong to the test: the text must reach the prompter untrimmed.
    const std::string question = "Voulez-vous vraiment quitter le programme ?          ";
    // The buttons are passed as No, Yes and expected back as Yes, No, so the order of the request
    // has no effect on the order shown.
    EXPECT_EQ(MessageDlg(question, mtConfirmation, {mbNo, mbYes}, 0), mrNo);
    ASSERT_EQ(prompter.prompts.size(), 1u);
    const TPrompt& prompt = prompter.prompts[0];
    EXPECT_EQ(prompt.Caption, "Confirmation");
    EXPECT_EQ(prompt.Text, question);
    EXPECT_EQ(prompt.Type, mtConfirmation);
    EXPECT_EQ(Captions(prompt), (std::vector<std::string>{"&Oui", "&Non"}));  // the platform's order
    // The result moves together with its caption when the buttons are reordered.
    EXPECT_EQ(prompt.Buttons[0].Result, mrYes);
}

TEST(DialogsTest, EachTypeHasItsCaption) {
    PrompterScope prompter(mrOk);
    struct Case {
        TMsgDlgType type;
        const char* caption;
    } cases[] = {{mtError, "Erreur"}, {mtWarning, "Avertissement"}, {mtInformation, "Information"}};
    // The prompts are recorded in table order, which is what lets index i below pair a prompt with
    // its case.
    for (const Case& c : cases) MessageDlg("x", c.type, {mbOK}, 0);
    ASSERT_EQ(prompter.prompts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(prompter.prompts[i].Caption, cases[i].caption);
        EXPECT_EQ(Captions(prompter.prompts[i]), std::vector<std::string>{"OK"});
    }
}

TEST(DialogsTest, MessageBoxTakesButtonsAndTypeFromItsFlags) {
    PrompterScope prompter(mrYes);
    // A null caption gives the default title "Erreur" even though the icon flag makes this a
    // warning: title and type are settled separately. The prompter's mrYes comes back as the
    // Windows code IDYES.
    EXPECT_EQ(MessageBoxA(nullptr, "Warning text", nullptr, MB_YESNO | MB_ICONWARNING), IDYES);
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].Caption, "Erreur");
    EXPECT_EQ(prompter.prompts[0].Type, mtWarning);
    EXPECT_EQ(Captions(prompter.prompts[0]), (std::vector<std::string>{"&Oui", "&Non"}));
}

TEST(DialogsTest, ErrorBoxShowsTheMessageUnderTheTitleAndDropsAbort) {
    PrompterScope prompter(mrOk);
    // The title belongs to the global Application object. It is put back before the first ASSERT,
    // because a failing ASSERT leaves the function at once and would pass the changed title on to
    // later tests.
    std::string title = Application->Title();
    Application->SetTitle(" TAVRELIN ( Version 1.0 )");
    CallGuarded(nullptr, [] { throw EReadError("Erreur de lecture du flux"); });
    // Abort raises the silent exception, so three guarded calls leave two prompts and prompts[1]
    // below belongs to the bad_alloc. That one has no message of its own fit for the user and is
    // shown with a fixed text.
    CallGuarded(nullptr, [] { Abort(); });
    CallGuarded(nullptr, [] { throw std::bad_alloc(); });
    Application->SetTitle(title);
    ASSERT_EQ(prompter.prompts.size(), 2u);
    EXPECT_EQ(prompter.prompts[0].Caption, " TAVRELIN ( Version 1.0 )");
    EXPECT_EQ(prompter.prompts[0].Text, "Erreur de lecture du flux");
    EXPECT_EQ(prompter.prompts[0].Type, mtError);
    EXPECT_EQ(Captions(prompter.prompts[0]), std::vector<std::string>{"OK"});
    EXPECT_EQ(prompter.prompts[1].Text, "Mémoire insuffisante");
}

}  // namespace
