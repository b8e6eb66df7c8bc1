#pragma once
// Windows, the scroll box, the screen and the application object.
//
// A form is built in C++: its constructor takes the owner and builds its
// components. Application->CreateForm constructs it, stores it in the
// caller's reference, makes the first one the main form and then runs its
// OnCreate. Application->Run shows the main form and runs Qt's event loop on
// the UI thread, running the platform's synchronised calls as they arrive,
// until the main form closes or a quit is requested.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Controls.h"

class QScrollArea;
class TIcon;

enum TBorderIcon : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = uint8_t;
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;

// ---------------------------------------------------------------- scroll box

class TControlScrollBar {
public:
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    int Position() const;
    void SetPosition(int position);
    int Range() const;

private:
    friend class TScrollBox;
    class TScrollBox* box_ = nullptr;
    bool horizontal_ = false;
    bool visible_ = true;
};

// Scrolls its children in the directions whose bar is visible; in a
// direction whose bar is hidden the children are clipped, never scrolled.
class TScrollBox : public TWinControl {
public:
    explicit TScrollBox(TComponent* owner);
    ~TScrollBox() override;
    std::string ClassName() const override { return "TScrollBox"; }

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    TControlScrollBar& HorzScrollBar() { return horzScrollBar_; }
    TControlScrollBar& VertScrollBar() { return vertScrollBar_; }
    QWidget* ClientWidget() const override;
    int ClientWidth() const override;
    int ClientHeight() const override;

protected:
    void ChildBoundsChanged(TControl* control) override;
    void BoundsChanged() override;
    void ColorChanged() override;

private:
    friend class TControlScrollBar;
    void UpdateRange();
    QScrollArea* area_;
    QWidget* content_;
    TBorderStyle borderStyle_ = bsSingle;
    TControlScrollBar horzScrollBar_;
    TControlScrollBar vertScrollBar_;
};

// ---------------------------------------------------------------- forms

class TForm;

// A component on a form that acts when the form is about to be shown.
class TFormShowHook {
public:
    virtual ~TFormShowHook() = default;
    virtual void FormShowing(TForm& form) = 0;
};

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    std::string ClassName() const override { return "TForm"; }

    // The client area; a form's Width and Height are its client size too.
    void SetClientWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
    void SetClientHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState state);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);
    // Qt paints every window double-buffered; the setting is kept.
    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool value) { doubleBuffered_ = value; }
    // Whether the window manager gives the window a caption bar.
    bool CaptionBarVisible() const { return captionBar_; }
    void SetCaptionBarVisible(bool visible);
    // Only the sizeable border styles let the user or the window manager
    // resize or maximise the window; the others keep the form's size.
    bool Sizeable() const { return borderStyle_ == bsSizeable || borderStyle_ == bsSizeToolWin; }
    // The window's own icon; while it is empty the window shows the
    // application's.
    TIcon& Icon();

    TModalResult ModalResult() const { return modalResult_; }
    // While the form is shown modally, a result other than mrNone ends the show.
    void SetModalResult(TModalResult result);
    // Shows the form (OnShow, the window, then OnActivate) and runs the
    // event loop until its ModalResult is set or it is closed; the close runs
    // OnClose and hides the form. A quit request also ends it (mrCancel).
    TModalResult ShowModal();
    bool Modal() const { return modal_; }
    // Runs OnClose with caHide; caNone keeps the form. Closing the main form
    // ends Application->Run; closing a modal form ends its show.
    void Close();
    void SetVisible(bool visible) override;
    bool Active() const { return active_; }

    // Runs OnCreate; Application->CreateForm calls it after construction.
    void DoCreate();

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseEvent OnClose;
    TNotifyEvent OnHide;

    // The platform's event plumbing.
    void Activated();
    void Deactivated();
    void CloseRequested();

protected:
    void ApplyBounds() override;
    void CaptionChanged() override;
    void ColorChanged() override;

private:
    void ShowWindowNow();
    void HideWindowNow();
    void ApplyWindowFlags();
    void ApplySizeLimits();
    void IconChanged();
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    TPosition position_ = poDesigned;
    TWindowState windowState_ = wsNormal;
    TFormStyle formStyle_ = fsNormal;
    bool doubleBuffered_ = false;
    bool captionBar_ = true;
    bool modal_ = false;
    bool active_ = false;
    bool shown_ = false;
    TModalResult modalResult_ = mrNone;
    class ModalLoop;
    ModalLoop* modalLoop_ = nullptr;
    std::unique_ptr<TIcon> icon_;
};

// ---------------------------------------------------------------- screen

class TScreen : public TComponent {
public:
    TScreen() : TComponent(nullptr) {}
    std::string ClassName() const override { return "TScreen"; }
    // The primary screen's size in pixels; 0 before the application exists.
    int Width() const;
    int Height() const;
};

extern TScreen* Screen;

// ---------------------------------------------------------------- application

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    std::string ClassName() const override { return "TApplication"; }

    // Creates the Qt application when none exists yet (InitializeFormsUnit).
    void Initialize();
    // The text of the application's window and the caption of its error box.
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    // The program's icon, shown by every window that has none of its own.
    TIcon& Icon();
    // Any pointer-sized value standing for the application's window.
    HWND Handle() const { return reinterpret_cast<HWND>(const_cast<TApplication*>(this)); }

    template <class T>
    void CreateForm(T*& reference) {
        T* form = new T(this);
        reference = form;
        FormCreated(form);
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and runs the event loop until it closes, the
    // application terminates or a quit is requested.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Handles the pending Qt events and synchronised calls, then returns.
    void ProcessMessages();

    // Called inside a catch block: drops EAbort and shows every other
    // exception's message in a modal error box captioned with the title.
    void HandleException(TObject* sender);
    void ShowException(const std::string& message);

private:
    friend class TForm;  // a freed form stops being the main form
    void FormCreated(TForm* form);
    void IconChanged();
    std::string title_;
    std::unique_ptr<TIcon> icon_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

extern TApplication* Application;

// Runs `work` on a thread of its own and returns when it has ended,
// rethrowing what it raised. Meanwhile the UI thread keeps painting the
// windows, running timers and synchronised calls, while user input (and the
// window manager's close) waits until the work is done, as behind a modal
// call. Without a Qt application, or off the UI thread, `work` runs directly.
void RunKeepingWindowsPainted(const std::function<void()>& work);

// Start-up and shutdown of the unit: the Qt application (created when none
// exists) and the wakeup of the event loop for synchronised calls; shutdown
// frees the application's forms and the Qt application it created.
void InitializeFormsUnit();
void FinalizeFormsUnit();
