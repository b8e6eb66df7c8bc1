// The end of the application's run. Ending it ends the application object
// for good (every later modal show ends at once, as on the original
// platform), so this test has a process of its own.

#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>

#include "Forms.h"

namespace {

class MainForm : public TForm {
public:
    explicit MainForm(TComponent* owner) : TForm(owner) {
        OnCreate = [this](TObject*) { created = true; };
        OnShow = [this](TObject*) { QTimer::singleShot(0, [this] { Close(); }); };
    }
    bool created = false;
};

TEST(ApplicationRunTest, RunEndsWhenTheMainFormCloses) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitializeFormsUnit();
    MainForm* form = nullptr;
    Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->created);
    EXPECT_EQ(Application->MainForm(), form);
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(form->Visible());
    // A freed main form leaves the application without one (and is freed
    // here, while Qt is whole, rather than at exit).
    delete form;
    EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
