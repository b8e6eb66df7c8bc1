// The program's run as its main does it: the three windows created in
// order, the first picture of the current folder loaded three times (and
// decoded once), and the quit question, of which only Yes ends the run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>

#include "Programme.h"
#include "Propos.h"
#include "TestSupport.h"
#include "TransBtn.h"
#include "Zooms.h"

namespace {

TEST(ProgramRunTest, StartsWithThreeWindowsAndEndsOnlyWhenQuitIsConfirmed) {
    StartPlatformOnce();
    RegisterCountingBitmap();
    std::string folder = MakeTemporaryFolder();
    WriteBitmapFile(folder + "/first.tga", 400, 300);
    WriteBitmapFile(folder + "/second.tga", 50, 50);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    TPromptRecorder prompts({mrNo, mrYes});

    Application->CreateForm(PrincipalForm);
    Application->CreateForm(ProposForm);
    Application->CreateForm(ViewForm);
    EXPECT_EQ(Application->MainForm(), PrincipalForm);
    EXPECT_EQ(TCountingBitmap::Loads, 2);  // twice from FormCreate
    EXPECT_EQ(TCountingBitmap::Decodes, 1);  // the second load reuses the first

    int loadsWhenShown = 0, decodesWhenShown = 0;
    bool shown = false, shownAfterNo = false;
    TRect preview;
    QTimer::singleShot(0, [&] {
        loadsWhenShown = TCountingBitmap::Loads;
        decodesWhenShown = TCountingBitmap::Decodes;
        shown = PrincipalForm->Visible();
        preview = PrincipalForm->Image1->BoundsRect();
        PrincipalForm->TransparentButton1->Click();
        shownAfterNo = PrincipalForm->Visible();
        PrincipalForm->TransparentButton1->Click();
    });
    bool timedOut = false;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] {
        timedOut = true;
        Application->Terminate();
    });
    safety.start(10000);
    Application->Run();

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(loadsWhenShown, 3);  // once more when the window is shown
    EXPECT_EQ(decodesWhenShown, 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(PrincipalForm->Width(), 792);
    EXPECT_EQ(PrincipalForm->Height(), 593);
    EXPECT_EQ(preview, Bounds(5, 8, 151, 113));
    EXPECT_EQ(CurrentFile, folder + "/first.tga");
    EXPECT_TRUE(shownAfterNo);
    EXPECT_FALSE(PrincipalForm->Visible());
    ASSERT_EQ(prompts.Prompts().size(), 2u);
    for (const TPrompt& prompt : prompts.Prompts()) {
        EXPECT_EQ(prompt.Type, mtConfirmation);
        EXPECT_EQ(prompt.Caption, "Confirmation");
        EXPECT_EQ(prompt.Text, "Voulez-vous vraiment quitter le programme ?          ");
        ASSERT_EQ(prompt.Buttons.size(), 2u);
        EXPECT_EQ(prompt.Buttons[0].Caption, "&Oui");
        EXPECT_EQ(prompt.Buttons[1].Caption, "&Non");
    }
    FinalizeFormsUnit();
}

}  // namespace
