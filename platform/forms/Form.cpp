// Forms: top-level windows with their show, modal show, activation and close.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QEvent>
#include <QEventLoop>
#include <QPainter>
#include <QWidget>

#include "Forms.h"
#include "Icon.h"
#include "QtBridge.h"
#include "Threads.h"

namespace {

// The window of a form: paints the form's colour and hands the window
// manager's close and the activation changes to the form.
class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm* form) : QWidget(nullptr, Qt::Window), form_(form) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), forms::ToQColor(form_->Color()));
    }
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        CallGuarded(form_, [this] { form_->CloseRequested(); });
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::ActivationChange) {
            if (isActiveWindow()) form_->Activated();
            else form_->Deactivated();
        }
        QWidget::changeEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        QRect frame = geometry();
        if (frame.width() == form_->Width() && frame.height() == form_->Height()) return;
        // The window manager or a maximized state sized the window; a form
        // that is not sizeable takes its own size back.
        if (form_->Sizeable()) form_->SetBounds(form_->Left(), form_->Top(), frame.width(), frame.height());
        else resize(form_->Width(), form_->Height());
    }

private:
    TForm* form_;
};

}  // namespace

class TForm::ModalLoop : public QEventLoop {};

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    SetWidget(new FormWidget(this));
    // Calls the base version on purpose, since the form's own SetVisible would go through
    // HideWindowNow and its events.
    TControl::SetVisible(false);
    ApplyWindowFlags();
}

TIcon& TForm::Icon() {
    return forms::WatchedIcon(icon_, [this] { IconChanged(); });
}

void TForm::IconChanged() {
    if (QWidget* widget = Widget()) widget->setWindowIcon(forms::ToQIcon(*icon_));
}

TForm::~TForm() {
    if (modalLoop_ != nullptr) modalLoop_->quit();
    // Keeps the application from holding a pointer to a destroyed main form.
    if (Application->mainForm_ == this) Application->mainForm_ = nullptr;
}

void TForm::DoCreate() {
    if (OnCreate) CallGuarded(this, [this] { OnCreate(this); });
}

void TForm::ApplyBounds() {
    QWidget* widget = Widget();
    if (widget == nullptr) return;
    widget->move(Left(), Top());
    ApplySizeLimits();
    if (widget->width() != Width() || widget->height() != Height()) widget->resize(Width(), Height());
}

// The window manager learns the size limits from the window (equal minimum
// and maximum: no resizing, no maximising).
void TForm::ApplySizeLimits() {
    QWidget* widget = Widget();
    if (widget == nullptr) return;
    if (Sizeable()) {
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        widget->setFixedSize(Width(), Height());
    }
}

void TForm::CaptionChanged() {
    if (QWidget* widget = Widget()) widget->setWindowTitle(forms::ToQString(Caption()));
}

void TForm::ColorChanged() { Invalidate(); }

void TForm::SetBorderStyle(TFormBorderStyle style) {
    borderStyle_ = style;
    ApplyWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons icons) {
    borderIcons_ = icons;
    ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style) {
    formStyle_ = style;
    ApplyWindowFlags();
}

void TForm::SetCaptionBarVisible(bool visible) {
    captionBar_ = visible;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags() {
    QWidget* widget = Widget();
    if (widget == nullptr) return;
    ApplySizeLimits();
    Qt::WindowFlags flags = Qt::Window;
    if (borderStyle_ == bsNone || !captionBar_) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        bool dialog = borderStyle_ == bsDialog || borderStyle_ == bsToolWindow || borderStyle_ == bsSizeToolWin;
        if (borderIcons_ & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (!dialog && (borderIcons_ & biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
        if (!dialog && (borderIcons_ & biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
    }
    if (formStyle_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
    if (widget->windowFlags() == flags) return;
    bool visible = widget->isVisible();
    widget->setWindowFlags(flags);  // hides the window
    if (visible) widget->show();
}

void TForm::SetWindowState(TWindowState state) {
    windowState_ = state;
    QWidget* widget = Widget();
    // A hidden form only remembers the state, and ShowWindowNow applies it.
    if (widget == nullptr || !widget->isVisible()) return;
    if (state == wsMaximized) widget->showMaximized();
    else if (state == wsMinimized) widget->showMinimized();
    else widget->showNormal();
}

void TForm::SetVisible(bool visible) {
    if (visible == Visible()) return;
    if (visible) ShowWindowNow();
    else HideWindowNow();
}

// The order matters: hooks and OnShow run first and may still change the form's size, then the
// form is centred and only then made visible.
void TForm::ShowWindowNow() {
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* hook = dynamic_cast<TFormShowHook*>(Components(i))) hook->FormShowing(*this);
    if (OnShow) CallGuarded(this, [this] { OnShow(this); });
    // Centring uses the size as it is after OnShow: a width of 800 on a screen of 1920 gives a
    // left edge of (1920 - 800) / 2 = 560.
    if (position_ == poScreenCenter || position_ == poDesktopCenter)
        SetBounds((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2, Width(), Height());
    // Must come before Activated, which does nothing for a form that is not visible.
    TControl::SetVisible(true);
    QWidget* widget = Widget();
    if (windowState_ == wsMaximized) widget->showMaximized();
    else if (windowState_ == wsMinimized) widget->showMinimized();
    else widget->show();
    widget->raise();
    widget->activateWindow();
    // Some window systems activate later or never: the form counts as
    // active once shown, and a later activation is then no new one.
    Activated();
}

void TForm::HideWindowNow() {
    TControl::SetVisible(false);
    if (QWidget* widget = Widget()) widget->hide();
    // Cleared directly, so a deactivation reported by the window system afterwards does not raise
    // OnDeactivate.
    active_ = false;
    if (OnHide) CallGuarded(this, [this] { OnHide(this); });
    // Hiding a modal form without a result ends its modal run as cancelled; ShowModal would
    // otherwise keep waiting for a window nobody can see.
    if (modal_ && modalResult_ == mrNone) SetModalResult(mrCancel);
}

// Called by ShowWindowNow and again by the window's activation event. active_ lets only the first
// of them raise OnActivate.
void TForm::Activated() {
    if (active_ || !Visible()) return;
    active_ = true;
    if (OnActivate) CallGuarded(this, [this] { OnActivate(this); });
}

void TForm::Deactivated() {
    if (!active_) return;
    active_ = false;
    if (OnDeactivate) CallGuarded(this, [this] { OnDeactivate(this); });
}

// The result is stored before the loop is told to quit, because ShowModal tests it as soon as exec
// returns. mrNone leaves the loop running.
void TForm::SetModalResult(TModalResult result) {
    modalResult_ = result;
    if (result != mrNone && modalLoop_ != nullptr) modalLoop_->quit();
}

// Shows the form and blocks in a nested event loop until there is a result that OnClose accepts,
// then hides the form and returns that result.
TModalResult TForm::ShowModal() {
    // Qt applies a change of modality only when a window is shown again, so a visible form is
    // hidden first.
    if (Visible()) HideWindowNow();
    QWidget* widget = Widget();
    modal_ = true;
    // Reset before the form is shown, so a result set in OnShow counts: the loop below then never
    // calls exec.
    modalResult_ = mrNone;
    widget->setWindowModality(Qt::ApplicationModal);
    ModalLoop loop;
    modalLoop_ = &loop;
    forms::LoopRegistration registration(&loop);
    ShowWindowNow();
    for (;;) {
        while (modalResult_ == mrNone) {
            // Tested before each wait, so a quit request that wakes the loop ends the form with
            // mrCancel instead of waiting again.
            if (QuitRequested() || Application->Terminated()) {
                modalResult_ = mrCancel;
                break;
            }
            loop.exec();
        }
        TCloseAction action = caHide;
        if (OnClose) CallGuarded(this, [&] { OnClose(this, action); });
        // caNone refuses the close: the result is reset and the wait starts over. The refusal does
        // not hold when the application is quitting.
        if (action != caNone || QuitRequested() || Application->Terminated()) break;
        modalResult_ = mrNone;
    }
    // The loop is a local object, so the pointer to it is dropped before SetModalResult can be
    // called again from OnHide.
    modalLoop_ = nullptr;
    // Saved before hiding, because an OnHide handler could change modalResult_.
    TModalResult result = modalResult_;
    // Cleared before HideWindowNow, so that hiding is no longer taken for cancelling.
    modal_ = false;
    HideWindowNow();
    widget->setWindowModality(Qt::NonModal);
    return result;
}

void TForm::Close() {
    // A modal form is only given a result here. ShowModal then runs OnClose itself, so the event
    // is not raised twice.
    if (modal_) {
        SetModalResult(mrCancel);
        return;
    }
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    // Closing the main form ends the application for every action but caNone, caMinimize included.
    if (Application->MainForm() == this) {
        HideWindowNow();
        Application->Terminate();
    } else if (action == caMinimize) {
        if (QWidget* widget = Widget()) widget->showMinimized();
    } else {
        HideWindowNow();
        if (action == caFree) {
            // Freed once the handler that closed it has returned.
            QPointer<QWidget> alive(Widget());
            // The queued call runs when control is back in the event loop. If the window is
            // destroyed before that, alive is null and nothing is deleted a second time.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this, alive] { if (alive) delete this; }, Qt::QueuedConnection);
        }
    }
}

void TForm::CloseRequested() { Close(); }
