// The control base: widget ownership, place and size, colour, font, the
// offscreen painting of canvas-drawn controls and the event plumbing.

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include "Controls.h"
#include "Forms.h"
#include "Menus.h"
#include "QtBridge.h"

namespace {

// The widget property that holds the address of its control. SetWidget writes it, FromWidget reads
// it and the destructor clears it.
constexpr const char* kControlProperty = "tavrelinControl";

Qt::CursorShape CursorShapeOf(TCursor cursor) {
    switch (cursor) {
        case crArrow: return Qt::ArrowCursor;
        case crCross: return Qt::CrossCursor;
        case crIBeam: return Qt::IBeamCursor;
        case crHourGlass: return Qt::WaitCursor;
        case crHandPoint: return Qt::PointingHandCursor;
        // Cursors without a case here show as the arrow. crDefault is handled in SetCursor before
        // this is called.
        default: return Qt::ArrowCursor;
    }
}

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= ssShift;
    if (modifiers & Qt::AltModifier) shift |= ssAlt;
    if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
    if (buttons & Qt::LeftButton) shift |= ssLeft;
    if (buttons & Qt::RightButton) shift |= ssRight;
    if (buttons & Qt::MiddleButton) shift |= ssMiddle;
    return shift;
}

// Paints its control's offscreen image and turns left clicks into Click.
class CanvasWidget : public QWidget {
public:
    // Opaque tells Qt not to paint what lies beneath. Invalidate updates the attribute when the
    // control stops or starts painting its surface.
    explicit CanvasWidget(TControl* control) : control_(control) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (width() <= 0 || height() <= 0 || !control_->PaintsSurface()) return;
        try {
            TBitmap& image = control_->PaintOffscreen();
            if (image.Width() <= 0 || image.Height() <= 0) return;
            const auto* first = static_cast<const uchar*>(image.ScanLine(0));
            // The row distance is measured between the first two rows and not assumed. A single
            // row has no second one to measure, so its width times four bytes is used.
            qsizetype stride = image.Height() > 1
                                   ? static_cast<const uchar*>(image.ScanLine(1)) - first
                                   : qsizetype(image.Width()) * 4;
            // The QImage only wraps the bitmap's memory, so the bitmap must stay unchanged until
            // drawImage is done.
            QImage view(first, image.Width(), image.Height(), stride, QImage::Format_RGB32);
            QPainter painter(this);
            painter.drawImage(0, 0, view);
        } catch (...) {
            // A modal error box must not open inside a paint event: it is
            // shown once the event loop is back.
            std::exception_ptr error = std::current_exception();
            // The widget may be gone by the time the queued call runs. The guarded pointer is null
            // then, and the error is shown without a sender.
            QPointer<QWidget> self(this);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [error, self] {
                    TObject* sender = self ? TControl::FromWidget(self) : nullptr;
                    CallGuarded(sender, [error] { std::rethrow_exception(error); });
                },
                Qt::QueuedConnection);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) pressed_ = true;
        else QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
        // A click needs both the press and the release inside the widget, so dragging off before
        // letting go cancels it.
        bool click = pressed_ && rect().contains(event->position().toPoint());
        // Reset before Click runs, because the handler may open a dialog or destroy the control.
        pressed_ = false;
        if (click) CallGuarded(control_, [this] { control_->Click(); });
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
        pressed_ = false;  // the second release of a double-click is no click
        CallGuarded(control_, [this] { control_->DblClick(); });
    }

private:
    TControl* control_;
    bool pressed_ = false;
};

// Hands wheel turns, context menus, double-clicks and the mouse entering or
// leaving to the control of any platform widget.
class ControlEvents : public QObject {
public:
    // Returning true stops the event at this widget; false lets the widget handle it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Wheel: return Wheel(watched, static_cast<QWheelEvent*>(event));
            case QEvent::ContextMenu: {
                TControl* control = TControl::FromWidget(watched);
                if (control == nullptr) return false;
                QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
                bool shown = false;
                CallGuarded(control, [&] { shown = control->DoContextPopup(TPoint{at.x(), at.y()}); });
                // When no menu was shown, the widget keeps its own reaction to the event.
                return shown;
            }
            case QEvent::MouseButtonDblClick: {
                // Canvas widgets run their own; native lists run it here, also
                // over their empty part.
                if (dynamic_cast<CanvasWidget*>(watched) != nullptr) return false;
                if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
                if (TControl* control = TControl::FromWidget(watched))
                    CallGuarded(control, [control] { control->DblClick(); });
                return false;
            }
            case QEvent::Enter:
            case QEvent::Leave: {
                auto* widget = qobject_cast<QWidget*>(watched);
                TControl* control = TControl::FromWidget(watched);
                // A scroll area's viewport enters with its area: one call.
                if (control == nullptr || widget == nullptr || control->Widget() != widget) return false;
                bool enter = event->type() == QEvent::Enter;
                CallGuarded(control, [control, enter] { enter ? control->MouseEnter() : control->MouseLeave(); });
                return false;
            }
            default: return false;
        }
    }

private:
    bool Wheel(QObject* watched, QWheelEvent* event) {
        // An unhandled turn travels on to the parent widgets with the same
        // event: the handlers have already had it.
        auto* widget = qobject_cast<QWidget*>(watched);
        // Recognises the same turn reaching a parent widget. The timestamp is compared as well
        // because a later event can lie at the same address, and the ancestor test keeps a repeat
        // to the first widget from counting as travel.
        if (event == lastWheel_ && event->timestamp() == lastStamp_ && lastWidget_ && widget != nullptr &&
            widget != lastWidget_ && widget->isAncestorOf(lastWidget_))
            return lastHandled_;
        TControl* control = TControl::FromWidget(watched);
        if (control == nullptr) return false;
        lastWheel_ = event;
        lastWidget_ = widget;
        lastStamp_ = event->timestamp();
        lastHandled_ = false;
        QPoint at = event->globalPosition().toPoint();
        // Some devices or modifier keys report the turn on the horizontal axis, so that one is
        // used when the vertical is zero.
        int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
        TShiftState shift = ShiftOf(event->modifiers(), event->buttons());
        CallGuarded(control, [&] { lastHandled_ = control->DoMouseWheel(shift, delta, TPoint{at.x(), at.y()}); });
        return lastHandled_;
    }
    const QEvent* lastWheel_ = nullptr;
    QPointer<QWidget> lastWidget_;
    quint64 lastStamp_ = 0;
    bool lastHandled_ = false;
};

// One filter serves all widgets. It has to be shared, because the remembered wheel event is
// compared across a widget and its parents.
ControlEvents* Events() {
    static auto* events = new ControlEvents;  // lives as long as the process
    return events;
}

// The search starts with the control itself, so a form is its own parent form. Null means the
// control is not on a form.
TForm* ParentFormOf(TControl* control) {
    for (TControl* c = control; c != nullptr; c = c->Parent())
        if (auto* form = dynamic_cast<TForm*>(c)) return form;
    return nullptr;
}

}  // namespace

namespace forms {

// Qt delivers mouse and wheel events of a scroll area to its viewport, so a filter on the area
// alone would miss them.
void InstallControlEvents(QWidget* widget) {
    widget->installEventFilter(Events());
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) area->viewport()->installEventFilter(Events());
}

}  // namespace forms

// Qt deletes child widgets together with their parent widget. The guarded pointer then becomes
// null, so code that goes through Widget() sees that the widget is gone.
class TControl::WidgetGuard {
public:
    QPointer<QWidget> widget;
};

TControl::TControl(TComponent* owner)
    : TComponent(owner), guard_(std::make_unique<WidgetGuard>()), font_(std::make_unique<TFont>()) {
    font_->OnChange = [this](TObject*) { FontChangedHandler(); };
}

// The property is cleared before the delete, so events sent while the widget is being destroyed
// cannot lead back to this half-destroyed control.
TControl::~TControl() {
    if (parent_ != nullptr) parent_->RemoveControl(this);
    if (QWidget* widget = Widget()) {
        widget->setProperty(kControlProperty, QVariant());
        delete widget;
    }
}

QWidget* TControl::Widget() const { return guard_->widget.data(); }

// Walks up the Qt parents, so a viewport or an inner edit field finds the control it belongs to.
// The nearest marked widget wins.
TControl* TControl::FromWidget(const QObject* object) {
    for (; object != nullptr; object = object->parent()) {
        QVariant value = object->property(kControlProperty);
        if (value.isValid()) return static_cast<TControl*>(value.value<void*>());
    }
    return nullptr;
}

// Brings a new widget up to the control's current state: font and bounds may have been set before
// it existed. The widget belongs to the control from here on.
void TControl::SetWidget(QWidget* widget) {
    widget_ = widget;
    guard_->widget = widget;
    widget->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
    forms::InstallControlEvents(widget);
    widget->setFont(forms::FontOf(*font_));
    ApplyBounds();
}

QWidget* TControl::CreateCanvasWidget() { return new CanvasWidget(this); }

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_ != nullptr) parent_->RemoveControl(this);
    parent_ = parent;
    QWidget* widget = Widget();
    if (widget != nullptr) {
        // Qt hides a widget and moves it to the origin when its parent changes, so bounds are
        // applied again here and visibility at the end. Without a parent it stays hidden, as it
        // would otherwise appear as a window of its own.
        widget->setParent(parent != nullptr ? parent->ClientWidget() : nullptr);
        ApplyBounds();
    }
    // Comes after the widget has moved, since InsertControl may realign and resize it.
    if (parent_ != nullptr) parent_->InsertControl(this);
    if (widget != nullptr && parent != nullptr) widget->setVisible(visible_);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Unchanged bounds stop here, which also lets Realign call this repeatedly without setting off
    // another round of notifications.
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ApplyBounds();
    BoundsChanged();
    if (parent_ != nullptr) parent_->ChildBoundsChanged(this);
    Invalidate();
}

void TControl::ApplyBounds() {
    if (QWidget* widget = Widget()) widget->setGeometry(left_, top_, width_, height_);
}

void TControl::SetAlign(TAlign align) {
    align_ = align;
    if (parent_ != nullptr) parent_->Realign();
}

// Without a parent the wish is only remembered, and SetParent applies it later.
void TControl::SetVisible(bool visible) {
    visible_ = visible;
    QWidget* widget = Widget();
    if (widget != nullptr && parent_ != nullptr) widget->setVisible(visible);
}

void TControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (QWidget* widget = Widget()) widget->setEnabled(enabled);
}

void TControl::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    ColorChanged();
}

void TControl::ColorChanged() {
    QWidget* widget = Widget();
    // Native widgets take the colour from their palette. Canvas widgets read `color_` when
    // PaintBackground fills them, so a repaint is enough.
    if (widget != nullptr && dynamic_cast<CanvasWidget*>(widget) == nullptr) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, forms::ToQColor(color_));
        widget->setPalette(palette);
    }
    Invalidate();
}

void TControl::FontChangedHandler() { FontChanged(); }

void TControl::FontChanged() {
    if (QWidget* widget = Widget()) widget->setFont(forms::FontOf(*font_));
    Invalidate();
}

void TControl::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    QWidget* widget = Widget();
    if (widget == nullptr) return;
    // Unsetting makes the widget show its parent's cursor again, which setting an arrow would not.
    if (cursor == crDefault) widget->unsetCursor();
    else widget->setCursor(QCursor(CursorShapeOf(cursor)));
}

void TControl::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    CaptionChanged();
}

void TControl::Invalidate() {
    QWidget* widget = Widget();
    if (widget == nullptr) return;
    // Qt paints what lies beneath a widget that is not opaque, also where
    // it overlaps its siblings.
    if (dynamic_cast<CanvasWidget*>(widget) != nullptr) widget->setAttribute(Qt::WA_OpaquePaintEvent, PaintsSurface());
    // The repaint is queued and several requests can merge into one. Repaint draws at once
    // instead.
    widget->update();
}

void TControl::Repaint() {
    if (QWidget* widget = Widget()) widget->repaint();
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, const TPoint& mousePos) {
    // The form has the first say, as on the original platform; then the
    // control and its parents below the form.
    TForm* form = ParentFormOf(this);
    auto offer = [&](TControl* control) {
        // A control without a handler counts as not having handled the turn, so the search goes
        // on.
        if (!control->OnMouseWheel) return false;
        bool handled = false;
        control->OnMouseWheel(control, shift, wheelDelta, mousePos, handled);
        return handled;
    };
    if (form != nullptr && offer(form)) return true;
    // Stops below the form, which has already been asked. For a button on a panel the order is
    // form, button, panel. Without a form the walk goes up to the topmost parent.
    for (TControl* control = this; control != nullptr && control != form; control = control->Parent())
        if (offer(control)) return true;
    return false;
}

// Looks for the nearest menu up the parents, passing over those that do not open by themselves.
// The popup component is the control that owns the menu, which may be a parent of the one clicked.
bool TControl::DoContextPopup(const TPoint& screenPos) {
    for (TControl* control = this; control != nullptr; control = control->Parent()) {
        TPopupMenu* menu = control->PopupMenu();
        if (menu == nullptr || !menu->AutoPopup()) continue;
        menu->SetPopupComponent(control);
        menu->Popup(screenPos.X, screenPos.Y);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- offscreen painting

namespace {

// Copies the part of `source` at (x, y) of the target's size into the target,
// leaving what falls outside the source alone.
void CopyBeneath(TCanvas& target, int width, int height, TBitmap& source, int x, int y) {
    // For a 50 by 20 target at (10, 5) over a source 40 wide and 100 high, columns 10 to 40 are
    // available and 30 by 20 pixels go to (0, 0). With x = -5 the source starts inside the target,
    // and the copy lands at column 5.
    TRect wanted = Bounds(x, y, width, height);
    TRect available;
    if (!IntersectRect(available, wanted, Rect(0, 0, source.Width(), source.Height()))) return;
    BitBlt(target.Handle(), available.Left - x, available.Top - y, available.Width(), available.Height(),
           source.Canvas().Handle(), available.Left, available.Top, SRCCOPY);
}

}  // namespace

// Draws afresh on each call and returns the control's own image, so the content is valid until the
// next call. Besides paintEvent, transparent children and siblings call this to learn what lies
// beneath them.
TBitmap& TControl::PaintOffscreen() {
    if (!offscreen_) {
        offscreen_ = std::make_unique<TBitmap>();
        // The 32-bit format is what paintEvent's Format_RGB32 view relies on.
        offscreen_->SetPixelFormat(TPixelFormat::pf32bit);
    }
    if (offscreen_->Width() != width_ || offscreen_->Height() != height_) offscreen_->SetSize(width_, height_);
    // An empty image cannot be drawn on, so callers get it back as it is and have to check its
    // size.
    if (width_ == 0 || height_ == 0) return *offscreen_;
    TCanvas& canvas = offscreen_->Canvas();
    // The canvas is kept between calls, so a brush style or copy mode left over from the last
    // Paint must be reset before the background is filled.
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.SetCopyMode(SRCCOPY);
    PaintBackground(canvas);
    Paint(canvas);
    return *offscreen_;
}

void TControl::PaintBackground(TCanvas& canvas) {
    if (!IsTransparent() || parent_ == nullptr) {
        canvas.Brush().SetColor(color_);
        canvas.FillRect(ClientRect());
        return;
    }
    // What the parent shows here: its own face, then the controls painted
    // before this one that overlap it.
    if (dynamic_cast<CanvasWidget*>(parent_->Widget()) != nullptr) {
        // The parent's image already contains what lies beneath the parent if that is transparent
        // too, because this call recurses upwards.
        CopyBeneath(canvas, width_, height_, parent_->PaintOffscreen(), left_, top_);
    } else {
        canvas.Brush().SetColor(parent_->Color());
        canvas.FillRect(ClientRect());
    }
    TRect mine = BoundsRect();
    for (int i = 0; i < parent_->ControlCount(); ++i) {
        TControl* sibling = parent_->Controls(i);
        // Later siblings lie above this control. Stopping here also ends the recursion: a control
        // asks only those before it, so two overlapping transparent siblings never ask each other
        // in turn.
        if (sibling == this) break;
        TRect overlap;
        if (!sibling->Visible() || dynamic_cast<CanvasWidget*>(sibling->Widget()) == nullptr ||
            !sibling->PaintsSurface() || !IntersectRect(overlap, mine, sibling->BoundsRect()))
            continue;
        // Shifts from the parent's coordinates to the sibling's: with this control at left 30 and
        // the sibling at 20, copying starts at the sibling's column 10.
        CopyBeneath(canvas, width_, height_, sibling->PaintOffscreen(), left_ - sibling->Left(),
                    top_ - sibling->Top());
    }
}

void TControl::Paint(TCanvas& canvas) { (void)canvas; }

void TControl::PaintCaptionCentred(TCanvas& canvas) {
    if (Caption().empty()) return;
    // The font must be set before measuring, since TextWidth and TextHeight use the canvas's
    // current one.
    canvas.Font().Assign(&Font());
    // A clear brush makes TextOut leave the background alone, so the caption does not get a filled
    // box.
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    // A caption 40 wide in a control 100 wide starts at 30. One wider than the control starts at a
    // negative position and is cut off on both sides.
    canvas.TextOut((Width() - canvas.TextWidth(Caption())) / 2, (Height() - canvas.TextHeight(Caption())) / 2,
                   Caption());
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

// ---------------------------------------------------------------- containers

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    // Children are detached, not deleted; otherwise their destructors would call RemoveControl on
    // a parent that no longer exists. Their widgets may still go with this control's widget, which
    // their guards notice.
    for (TControl* control : controls_) control->parent_ = nullptr;
}

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount()) RaiseListIndexError(index);
    return controls_[index];
}

// The widget that SetParent puts child widgets into.
QWidget* TWinControl::ClientWidget() const { return Widget(); }

void TWinControl::InsertControl(TControl* control) {
    // The order of insertion is also the painting order that PaintBackground relies on: later
    // controls lie above earlier ones.
    controls_.push_back(control);
    if (control->Align() != alNone) Realign();
}

// Touches only the list and the back pointer. Moving the Qt widget is left to SetParent.
void TWinControl::RemoveControl(TControl* control) {
    std::erase(controls_, control);
    control->parent_ = nullptr;
}

void TWinControl::Realign() {
    // Only alClient is laid out here, and each such control gets the whole client area, so several
    // of them cover one another.
    for (TControl* control : controls_)
        if (control->Align() == alClient) control->SetBounds(0, 0, ClientWidth(), ClientHeight());
}

bool TWinControl::Focused() const {
    QWidget* widget = Widget();
    return widget != nullptr && widget->hasFocus();
}

void TWinControl::SetFocus() {
    if (QWidget* widget = Widget()) widget->setFocus();
}

// The canvas widget is created at once, so the control can take bounds and a font before it has a
// parent.
TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) { SetWidget(CreateCanvasWidget()); }

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) { SetWidget(CreateCanvasWidget()); }
