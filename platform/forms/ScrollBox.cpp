// The scroll box: a Qt scroll area whose content holds the child controls.

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "Forms.h"
#include "QtBridge.h"

namespace {

// A left click on the box itself, beside its children, is the box's click;
// a child that takes its own clicks keeps them.
class BoxClicks : public QObject {
public:
    // The content widget is the filter's QObject parent and deletes it.
    BoxClicks(TScrollBox* box, QWidget* content) : QObject(content), box_(box), content_(content) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        if (event->type() == QEvent::MouseButtonPress) {
            pressed_ = true;
            return true;
        }
        // Qt sends the release to the widget that took the press even after the pointer has left
        // it, so the position decides whether this is a click.
        bool click = pressed_ && content_->rect().contains(mouse->position().toPoint());
        // Reset before the handler runs, so that events processed inside it do not find an old
        // press.
        pressed_ = false;
        if (click) CallGuarded(box_, [this] { box_->Click(); });
        return true;
    }

private:
    TScrollBox* box_;
    QWidget* content_;
    bool pressed_ = false;
};

}  // namespace

void TControlScrollBar::SetVisible(bool visible) {
    visible_ = visible;
    // box_ is null until the scroll box's constructor links the bar, and again once its destructor
    // has begun.
    if (box_ != nullptr) box_->UpdateRange();
}

int TControlScrollBar::Position() const {
    if (box_ == nullptr) return 0;
    QScrollBar* bar = horizontal_ ? box_->area_->horizontalScrollBar() : box_->area_->verticalScrollBar();
    return bar->value();
}

void TControlScrollBar::SetPosition(int position) {
    if (box_ == nullptr) return;
    QScrollBar* bar = horizontal_ ? box_->area_->horizontalScrollBar() : box_->area_->verticalScrollBar();
    // Qt limits the value to the bar's own range.
    bar->setValue(position);
}

// The range is the full content size set by UpdateRange, not the highest position: content 500
// high in a 200-pixel viewport scrolls to 300 at most.
int TControlScrollBar::Range() const {
    if (box_ == nullptr) return 0;
    return horizontal_ ? box_->content_->width() : box_->content_->height();
}

TScrollBox::TScrollBox(TComponent* owner) : TWinControl(owner), area_(new QScrollArea), content_(new QWidget) {
    horzScrollBar_.box_ = this;
    horzScrollBar_.horizontal_ = true;
    vertScrollBar_.box_ = this;
    // The scroll area must not resize the content, because UpdateRange alone decides its size.
    area_->setWidgetResizable(false);
    area_->setWidget(content_);
    // Without this the content would not paint the window colour that ColorChanged puts into its
    // palette.
    content_->setAutoFillBackground(true);
    content_->installEventFilter(new BoxClicks(this, content_));
    SetWidget(area_);
    SetBorderStyle(bsSingle);
    ColorChanged();
}

TScrollBox::~TScrollBox() {
    // The bars are unlinked so that a late call on them does nothing instead of reaching a box
    // being destroyed.
    horzScrollBar_.box_ = nullptr;
    vertScrollBar_.box_ = nullptr;
}

QWidget* TScrollBox::ClientWidget() const { return content_; }

void TScrollBox::SetBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
    area_->setFrameShape(style == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
    UpdateRange();
}

// The frame is taken off on both sides, so a width of 200 with a 1-pixel frame leaves 198. A box
// narrower than its frame gives 0, never a negative width.
int TScrollBox::ClientWidth() const { return std::max(Width() - 2 * area_->frameWidth(), 0); }

int TScrollBox::ClientHeight() const { return std::max(Height() - 2 * area_->frameWidth(), 0); }

void TScrollBox::BoundsChanged() {
    TWinControl::BoundsChanged();
    UpdateRange();
}

void TScrollBox::ChildBoundsChanged(TControl* control) {
    (void)control;
    UpdateRange();
}

void TScrollBox::ColorChanged() {
    QPalette palette = content_->palette();
    palette.setColor(QPalette::Window, forms::ToQColor(Color()));
    content_->setPalette(palette);
    // The viewport shows wherever the content does not cover it, so it needs the same colour.
    area_->viewport()->setPalette(palette);
}

void TScrollBox::UpdateRange() {
    area_->setHorizontalScrollBarPolicy(horzScrollBar_.Visible() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(vertScrollBar_.Visible() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // In a direction without a bar the content is the visible area, so a
    // larger child is clipped and nothing scrolls.
    int width = ClientWidth(), height = ClientHeight();
    int right = width, bottom = height;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* control = Controls(i);
        if (!control->Visible()) continue;
        // With a client width of 198, a child at 150 that is 100 wide makes right 250. The content
        // becomes 250 wide if the horizontal bar is enabled and stays 198 otherwise.
        right = std::max(right, control->Left() + control->Width());
        bottom = std::max(bottom, control->Top() + control->Height());
    }
    content_->resize(horzScrollBar_.Visible() ? right : width, vertScrollBar_.Visible() ? bottom : height);
}
