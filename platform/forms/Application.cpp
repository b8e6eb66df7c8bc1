// The application object, the screen, the exception guard of every handler
// call and the event loop that also runs the platform's synchronised calls.

#include <QApplication>
#include <cstdlib>
#include <QEventLoop>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "Dialogs.h"
#include "Forms.h"
#include "Icon.h"
#include "QtBridge.h"
#include "Threads.h"

namespace {

TApplication theApplication;
TScreen theScreen;

std::vector<QEventLoop*>& RunningLoops() {
    static std::vector<QEventLoop*> loops;
    return loops;
}

// The Qt application created by this unit, if it created one.
QApplication* ownApplication = nullptr;

// Runs on the UI thread when a synchronised call or a quit was queued.
void PumpSynchronize() {
    CheckSynchronize();
    if (QuitRequested()) forms::QuitRunningLoops();
}

}  // namespace

TApplication* Application = &theApplication;
TScreen* Screen = &theScreen;

namespace forms {

LoopRegistration::LoopRegistration(QEventLoop* loop) : loop_(loop) { RunningLoops().push_back(loop); }

LoopRegistration::~LoopRegistration() { std::erase(RunningLoops(), loop_); }

void QuitRunningLoops() {
    for (QEventLoop* loop : RunningLoops()) loop->quit();
}

}  // namespace forms

void CallGuarded(TObject* sender, const std::function<void()>& call) {
    try {
        call();
    } catch (...) {
        try {
            Application->HandleException(sender);
        } catch (...) {
            // The error box itself failed; nothing may cross Qt's dispatch.
        }
    }
}

static void FreeApplicationForms() {
    while (Application->ComponentCount() > 0) delete Application->Components(Application->ComponentCount() - 1);
}

void InitializeFormsUnit() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "tavrelin";
        static char* argv[] = {name, nullptr};
        ownApplication = new QApplication(argc, argv);
        // Forms hold Qt widgets: free them while Qt is still whole, before
        // the static objects of the application and of Qt go at exit.
        std::atexit(FreeApplicationForms);
    }
    if (!Application->Icon().Empty()) QApplication::setWindowIcon(forms::ToQIcon(Application->Icon()));
    // Qt's own widgets (message boxes, menus) in the forms' default font.
    if (forms::FontsAvailable()) {
        TFont defaultFont;
        QApplication::setFont(forms::FontOf(defaultFont));
    }
    SetSynchronizeWakeup([] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &PumpSynchronize, Qt::QueuedConnection);
    });
}

void FinalizeFormsUnit() {
    SetSynchronizeWakeup({});
    FreeApplicationForms();
    delete ownApplication;
    ownApplication = nullptr;
}

// ---------------------------------------------------------------- application

TApplication::TApplication() : TComponent(nullptr) {}
TApplication::~TApplication() = default;

TIcon& TApplication::Icon() {
    return forms::WatchedIcon(icon_, [this] { IconChanged(); });
}

void TApplication::IconChanged() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        QApplication::setWindowIcon(forms::ToQIcon(*icon_));
}

void TApplication::Initialize() { InitializeFormsUnit(); }

void TApplication::FormCreated(TForm* form) {
    if (mainForm_ == nullptr) mainForm_ = form;
    form->DoCreate();
}

void TApplication::Run() {
    Initialize();
    terminated_ = false;
    if (mainForm_ != nullptr) mainForm_->Show();
    QEventLoop loop;
    forms::LoopRegistration registration(&loop);
    for (;;) {
        CheckSynchronize();
        if (terminated_ || QuitRequested()) break;
        loop.exec();
    }
    ClearQuitRequest();
}

void TApplication::Terminate() {
    terminated_ = true;
    forms::QuitRunningLoops();
}

void TApplication::ProcessMessages() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents);
    CheckSynchronize();
}

void TApplication::HandleException(TObject* sender) {
    (void)sender;
    std::exception_ptr error = std::current_exception();
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowException(e.Message());
    } catch (const std::bad_alloc&) {
        ShowException(platform_messages::OutOfMemory);
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Exception inconnue");
    }
}

void TApplication::ShowException(const std::string& message) {
    TPrompt prompt;
    prompt.Type = mtError;
    prompt.Caption = title_;
    prompt.Text = message;
    prompt.Buttons = {{MsgDlgButtonCaption(mbOK), mrOk}};
    Prompt(prompt);
}

void RunKeepingWindowsPainted(const std::function<void()>& work) {
    if (QCoreApplication::instance() == nullptr || !IsMainThread()) {
        work();
        return;
    }
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Only the quit posted by the worker ends the loop: it is not one that a
    // quit request or Terminate ends, since the work cannot be left behind.
    while (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (error) std::rethrow_exception(error);
}

// ---------------------------------------------------------------- screen

namespace {

QSize ScreenSize() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->size() : QSize();
}

}  // namespace

int TScreen::Width() const { return ScreenSize().width(); }

int TScreen::Height() const { return ScreenSize().height(); }
