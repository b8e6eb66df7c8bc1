// Forms: the modal show and its events, the event loop's synchronised
// calls, the sizes a window may take and the icons it shows (the end of the
// application's run is in run/).

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>

#include "Dialogs.h"
#include "Forms.h"
#include "Icon.h"
#include "Menus.h"
#include "PictureFiles.h"
#include "Threads.h"
#include "TitleBar.h"

namespace {

class FormsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        InitializeFormsUnit();
    }
};

TEST_F(FormsTest, ModalShowRunsItsEventsInOrderAndEndsFromASynchronisedCall) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    form.SetPosition(poScreenCenter);
    std::vector<std::string> events;
    // Declared out here so that the thread outlives the handler that starts it. Joining inside the
    // handler would deadlock: Synchronize waits for the UI thread, which would be waiting for the
    // join.
    std::thread worker;
    form.OnShow = [&](TObject*) { events.push_back("show"); };
    form.OnActivate = [&](TObject*) {
        events.push_back("activate");
        // Another thread closes the form through the UI thread.
        worker = std::thread([&] { TThread::Synchronize([&] { form.Close(); }); });
    };
    form.OnClose = [&](TObject*, TCloseAction& action) {
        events.push_back("close");
        // The action arrives preset to hiding the form, and the handler leaves it so.
        EXPECT_EQ(action, caHide);
    };
    // Close sets no result of its own choosing, so the modal show reports a cancel.
    EXPECT_EQ(form.ShowModal(), mrCancel);
    // The join comes before the checks and before the form is destroyed. A std::thread destroyed
    // while still joinable ends the process.
    worker.join();
    EXPECT_EQ(events, (std::vector<std::string>{"show", "activate", "close"}));
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.Left(), (Screen->Width() - 300) / 2);
}

TEST_F(FormsTest, CloseActionNoneKeepsTheModalFormOpen) {
    TForm form(nullptr);
    TPopupMenu menu(&form);
    form.SetPopupMenu(&menu);
    // The popup event serves as a hook: DoContextPopup below runs it inside the modal loop, and it
    // asks the form to close.
    menu.OnPopup = [&](TObject*) { form.Close(); };
    int closes = 0;
    // The first close is refused, the second let through. Setting a modal result also passes
    // through OnClose, which is why the count ends at 2.
    form.OnClose = [&](TObject*, TCloseAction& action) {
        if (++closes == 1) action = caNone;
    };
    // The timers fire once the modal loop runs, the close at 0 ms ahead of the result at 5 ms. Had
    // the first close succeeded, the form would have ended with mrCancel before mrOk was set.
    form.OnShow = [&](TObject*) {
        QTimer::singleShot(0, [&] { form.DoContextPopup({}); });
        QTimer::singleShot(5, [&] { form.SetModalResult(mrOk); });
    };
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(closes, 2);
}

TEST_F(FormsTest, ExceptionFromOnShowReachesTheErrorBoxAndTheFormStillShows) {
    std::vector<std::string> messages;
    TPrompter previous = SetPrompter([&](const TPrompt& prompt) {
        messages.push_back(prompt.Text);
        return mrOk;
    });
    TForm form(nullptr);
    bool activated = false;
    // The exception stops at the guard around the event, whose error box is answered by the
    // prompter above, and the show goes on to OnActivate. Closing there is what lets ShowModal
    // return.
    form.OnShow = [](TObject*) { throw EOutOfMemory("Mémoire insuffisante"); };
    form.OnActivate = [&](TObject*) {
        activated = true;
        form.Close();
    };
    form.ShowModal();
    SetPrompter(previous);
    EXPECT_TRUE(activated);
    EXPECT_EQ(messages, std::vector<std::string>{"Mémoire insuffisante"});
}

// The work runs on another thread while the UI thread keeps running its
// event loop (here a timer, which the work waits for); what the work raises
// comes back to the caller.
TEST_F(FormsTest, WorkAsideLeavesTheEventLoopRunningAndRethrows) {
    // Atomic because the UI thread writes it while the work thread polls it.
    std::atomic<bool> timerRan{false};
    std::thread::id workThread;
    QTimer::singleShot(10, [&] { timerRan = true; });
    bool sawTimer = false;
    RunKeepingWindowsPainted([&] {
        workThread = std::this_thread::get_id();
        // Gives up after 500 rounds of 10 ms, about 5 seconds, so an event loop that stands still
        // fails the test instead of hanging it.
        for (int i = 0; i < 500 && !timerRan; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sawTimer = timerRan;
    });
    EXPECT_TRUE(sawTimer);
    EXPECT_NE(workThread, std::this_thread::get_id());
    // The exception crosses from the work thread to the caller with its type intact.
    EXPECT_THROW(RunKeepingWindowsPainted([] { throw EOutOfMemory("Mémoire insuffisante"); }), EOutOfMemory);
}

TEST_F(FormsTest, TitlebarRemovesTheCaptionBarAndKeepsTheClientSize) {
    TForm form(nullptr);
    form.SetClientWidth(382);
    form.SetClientHeight(226);
    new TTitlebar(&form);
    EXPECT_FALSE(form.CaptionBarVisible());
    // With the caption bar gone the outer size equals the client size set above, so neither frame
    // nor caption adds to it.
    EXPECT_EQ(form.Width(), 382);
    EXPECT_EQ(form.Height(), 226);
}

TEST_F(FormsTest, OnlySizeableBorderStylesLetTheWindowChangeItsSize) {
    const std::pair<TFormBorderStyle, bool> styles[] = {{bsSizeable, true},  {bsSizeToolWin, true}, {bsDialog, false},
                                                        {bsSingle, false},   {bsNone, false},       {bsToolWindow, false}};
    for (auto [style, sizeable] : styles) {
        SCOPED_TRACE(style);
        TForm form(nullptr);
        form.SetBorderStyle(style);
        form.SetBounds(10, 10, 300, 200);
        form.Show();
        // The program sets another size (the zoom window takes the screen's).
        form.SetBounds(10, 10, 500, 400);
        QWidget* window = form.Widget();
        EXPECT_EQ(window->size(), QSize(500, 400));
        EXPECT_EQ(window->minimumSize() == window->maximumSize(), !sizeable);
        // The window system sizes the window, as a maximise does.
        window->resize(640, 480);
        QApplication::processEvents();
        EXPECT_EQ(form.Width(), sizeable ? 640 : 500);
        EXPECT_EQ(window->width(), sizeable ? 640 : 500);
        form.Hide();
    }
}

TEST_F(FormsTest, WindowsShowTheirOwnIconOrElseTheApplications) {
    const std::string icons = std::string(FIXTURE_DIR) + "/ico/";
    Application->Icon().LoadFromFile(icons + "1bit.ico");
    TForm plain(nullptr), own(nullptr);
    own.Icon().LoadFromFile(icons + "24bit.ico");
    struct Case {
        TForm* form;
        const char* reference;
    };
    for (auto [form, reference] : {Case{&plain, "1bit.pam"}, Case{&own, "24bit.pam"}}) {
        SCOPED_TRACE(reference);
        picture_files::Pam pam = picture_files::ReadPam(icons + reference);
        QImage shown = form->Widget()->windowIcon().pixmap(pam.width, pam.height).toImage().convertToFormat(
            QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(pam.width, pam.height));
        for (int y = 0; y < pam.height; ++y)
            for (int x = 0; x < pam.width; ++x) {
                const uint8_t* p = pam.At(x, y);
                QRgb want = p[3] == 0 ? 0 : qRgba(p[0], p[1], p[2], 255);
                QRgb got = shown.pixel(x, y);
                ASSERT_EQ(qAlpha(got) == 0 ? 0 : got, want) << x << "," << y;
            }
    }
    Application->Icon().Assign(nullptr);
    EXPECT_TRUE(QApplication::windowIcon().isNull());
}

}  // namespace
