// The edit, the memo and the button on Qt's widgets.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

#include "QtBridge.h"
#include "StdCtrls.h"
#include "WidgetStrings.h"

// Puts an edit, a memo and a button on Qt widgets that hold the actual text. The edit converts
// between UTF-8 and Qt strings on each access and, like the button, passes its widget's signal to
// the control through CallGuarded. The memo's line list keeps no copy: each operation splits the
// memo's whole text, and each edit of a line joins and stores it again. Wrapping and scroll bars
// in the memo depend on each other, so both setters end in the same wrap decision.
TEdit::TEdit(TComponent* owner) : TWinControl(owner), edit_(new QLineEdit) {
    SetWidget(edit_);
    SetColor(clWindow);
    QObject::connect(edit_, &QLineEdit::textChanged, [this] {
        if (OnChange) CallGuarded(this, [this] { OnChange(this); });
    });
}

std::string TEdit::Text() const { return forms::FromQString(edit_->text()); }

// Qt signals textChanged for assignments from code too, so OnChange is raised here whenever the
// text really differs.
void TEdit::SetText(const std::string& text) { edit_->setText(forms::ToQString(text)); }

bool TEdit::ReadOnly() const { return edit_->isReadOnly(); }

void TEdit::SetReadOnly(bool readOnly) { edit_->setReadOnly(readOnly); }

// ---------------------------------------------------------------- memo

namespace {

// The memo's lines; an empty memo has none.
class MemoStrings : public TWidgetStrings {
public:
    explicit MemoStrings(QPlainTextEdit* memo) : memo_(memo) {}
    int Count() const override { return static_cast<int>(Lines().size()); }
    std::string Get(int index) const override {
        QStringList lines = Lines();
        Check(index, lines.size());
        return forms::FromQString(lines[index]);
    }
    void Put(int index, const std::string& text) override {
        QStringList lines = Lines();
        Check(index, lines.size());
        lines[index] = forms::ToQString(text);
        Store(lines);
    }
    void Insert(int index, const std::string& text) override {
        QStringList lines = Lines();
        // Insertion accepts one index more than Check does: the line count itself, which appends.
        if (index < 0 || index > lines.size()) RaiseListIndexError(index);
        lines.insert(index, forms::ToQString(text));
        Store(lines);
    }
    void Delete(int index) override {
        QStringList lines = Lines();
        Check(index, lines.size());
        lines.removeAt(index);
        Store(lines);
    }
    void Clear() override { memo_->clear(); }

private:
    static void Check(int index, qsizetype count) {
        if (index < 0 || index >= count) RaiseListIndexError(index);
    }
    QStringList Lines() const {
        QString text = memo_->toPlainText();
        // Splitting an empty text would give one empty line, so the empty case is answered first.
        // A text of "a" and a line break has two lines, the second empty.
        if (text.isEmpty()) return {};
        return text.split(QChar('\n'));
    }
    // Replacing the whole text also resets the cursor and the undo history, and costs time in
    // proportion to the memo's length for each changed line.
    void Store(const QStringList& lines) { memo_->setPlainText(lines.join(QChar('\n'))); }
    QPlainTextEdit* memo_;
};

}  // namespace

TMemo::TMemo(TComponent* owner)
    : TWinControl(owner), memo_(new QPlainTextEdit), lines_(std::make_unique<MemoStrings>(memo_)) {
    SetWidget(memo_);
    SetColor(clWindow);
    // This also applies the initial word wrap, since SetScrollBars ends by calling SetWordWrap.
    SetScrollBars(ssNone);
}

TMemo::~TMemo() = default;

TStrings& TMemo::Lines() { return *lines_; }

void TMemo::SetScrollBars(TScrollStyle style) {
    scrollBars_ = style;
    bool horizontal = style == ssHorizontal || style == ssBoth;
    bool vertical = style == ssVertical || style == ssBoth;
    memo_->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    memo_->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The new bars may allow or forbid wrapping, so the stored wish is evaluated again.
    SetWordWrap(wordWrap_);
}

void TMemo::SetWordWrap(bool wrap) {
    wordWrap_ = wrap;
    // A horizontal bar turns wrapping off, as on the original platform.
    bool horizontal = scrollBars_ == ssHorizontal || scrollBars_ == ssBoth;
    // wordWrap_ keeps what was asked for, not what is in effect: with wrap on, ssBoth gives
    // NoWrap, and a later change to ssVertical brings wrapping back.
    memo_->setLineWrapMode(wrap && !horizontal ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

// ---------------------------------------------------------------- button

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    auto* button = new QPushButton;
    // Qt makes buttons in a dialog candidates for the Enter key by default; this button opts out.
    button->setAutoDefault(false);
    SetWidget(button);
    QObject::connect(button, &QPushButton::clicked, [this] { CallGuarded(this, [this] { Click(); }); });
}

void TButton::CaptionChanged() {
    // The cast relies on the constructor having set a QPushButton; without a widget there is
    // nothing to update.
    if (auto* button = static_cast<QPushButton*>(Widget())) button->setText(forms::ToQString(Caption()));
}
