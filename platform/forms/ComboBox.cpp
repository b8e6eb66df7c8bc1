// The combo box on a Qt combo box.

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "QtBridge.h"
#include "StdCtrls.h"
#include "WidgetStrings.h"

namespace {

// Programmatic changes raise no event and keep the text and the selection:
// Qt would select the first item put into an empty box.
class ComboStrings : public TWidgetStrings {
public:
    // The combo box is borrowed, not owned, and must outlive the calls made through this list.
    explicit ComboStrings(QComboBox* combo) : combo_(combo) {}
    int Count() const override { return combo_->count(); }
    std::string Get(int index) const override {
        Check(index);
        return forms::FromQString(combo_->itemText(index));
    }
    void Put(int index, const std::string& text) override {
        Check(index);
        combo_->setItemText(index, forms::ToQString(text));
    }
    void Insert(int index, const std::string& text) override {
        // An index equal to the count is allowed and appends, unlike in Check, which wants an
        // existing item.
        if (index < 0 || index > Count()) RaiseListIndexError(index);
        QSignalBlocker block(combo_);
        int selected = combo_->currentIndex();
        QString typed = combo_->currentText();
        combo_->insertItem(index, forms::ToQString(text));
        // With nothing selected before, the selection is taken back to none and the typed text
        // restored, since insertItem may have replaced both. An existing selection needs no
        // repair: Qt moves its index along with the item.
        if (selected < 0) {
            combo_->setCurrentIndex(-1);
            if (combo_->isEditable()) combo_->setEditText(typed);
        }
    }
    void Delete(int index) override {
        Check(index);
        QSignalBlocker block(combo_);
        combo_->removeItem(index);
    }
    void Clear() override {
        QSignalBlocker block(combo_);
        combo_->clear();
    }

private:
    void Check(int index) const {
        if (index < 0 || index >= Count()) RaiseListIndexError(index);
    }
    QComboBox* combo_;
};

}  // namespace

TComboBox::TComboBox(TComponent* owner)
    : TWinControl(owner), combo_(new QComboBox), items_(std::make_unique<ComboStrings>(combo_)) {
    combo_->setEditable(true);
    // Pressing Enter in the edit field must not add the typed text to the items.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    SetWidget(combo_);
    SetColor(clWindow);
    // Typing arrives through editTextChanged and a choice from the list through activated, which
    // also covers the style without an edit field. Setters raise `updating_` around their Qt calls
    // so that OnChange stays silent for changes made by the program.
    auto changed = [this] {
        if (!updating_ && OnChange) CallGuarded(this, [this] { OnChange(this); });
    };
    QObject::connect(combo_, &QComboBox::editTextChanged, changed);
    QObject::connect(combo_, &QComboBox::activated, changed);
}

TComboBox::~TComboBox() = default;

// Styles other than csDropDown have no edit field, so their text can only be that of an item.
// Switching can change the text, hence the guard.
void TComboBox::SetStyle(TComboBoxStyle style) {
    style_ = style;
    updating_ = true;
    combo_->setEditable(style == csDropDown);
    if (combo_->isEditable()) combo_->setInsertPolicy(QComboBox::NoInsert);
    updating_ = false;
}

TStrings& TComboBox::Items() { return *items_; }

int TComboBox::ItemIndex() const { return combo_->currentIndex(); }

void TComboBox::SetItemIndex(int index) {
    // An index out of range means no selection and is not an error.
    if (index < 0 || index >= combo_->count()) index = -1;
    updating_ = true;
    combo_->setCurrentIndex(index);
    // Deselecting also empties the edit field, so no typed text is left behind.
    if (index < 0 && combo_->isEditable()) combo_->setEditText(QString());
    updating_ = false;
}

std::string TComboBox::Text() const { return forms::FromQString(combo_->currentText()); }

void TComboBox::SetText(const std::string& text) {
    updating_ = true;
    if (combo_->isEditable()) {
        combo_->setEditText(forms::ToQString(text));
    } else {
        // Without an edit field the text must match an item exactly, including case. With no match
        // findText gives -1, which deselects.
        combo_->setCurrentIndex(combo_->findText(forms::ToQString(text)));
    }
    updating_ = false;
}
