// The list box on a Qt list widget.

#include <QListWidget>
#include <QSignalBlocker>

#include "QtBridge.h"
#include "StdCtrls.h"
#include "WidgetStrings.h"

namespace forms {

// Both values must be set together: bytes that are not UTF-8 do not survive the conversion to
// display text, and ItemText prefers the stored bytes.
void SetItemText(QListWidgetItem* item, const std::string& text) {
    item->setText(ToQString(text));
    item->setData(Qt::UserRole, QByteArray(text.data(), qsizetype(text.size())));
}

std::string ItemText(const QListWidgetItem* item) {
    QVariant bytes = item->data(Qt::UserRole);
    // An item that carries no stored bytes yields its displayed text as UTF-8.
    if (bytes.typeId() == QMetaType::QByteArray) return bytes.toByteArray().toStdString();
    return FromQString(item->text());
}

}  // namespace forms

namespace {

// Programmatic changes raise no selection event.
class ListStrings : public TWidgetStrings {
public:
    explicit ListStrings(QListWidget* list) : list_(list) {}
    int Count() const override { return list_->count(); }
    std::string Get(int index) const override { return forms::ItemText(Item(index)); }
    void Put(int index, const std::string& text) override { forms::SetItemText(Item(index), text); }
    void Insert(int index, const std::string& text) override {
        // An index equal to Count is allowed and appends.
        if (index < 0 || index > Count()) RaiseListIndexError(index);
        QSignalBlocker block(list_);
        auto* item = new QListWidgetItem;
        forms::SetItemText(item, text);
        list_->insertItem(index, item);
    }
    void Delete(int index) override {
        // Called only for its range check, which must come before anything is taken from the list.
        Item(index);
        QSignalBlocker block(list_);
        // takeItem gives up the list's ownership, so the item has to be deleted here.
        delete list_->takeItem(index);
    }
    void Clear() override {
        QSignalBlocker block(list_);
        list_->clear();
    }

private:
    QListWidgetItem* Item(int index) const {
        if (index < 0 || index >= Count()) RaiseListIndexError(index);
        return list_->item(index);
    }
    QListWidget* list_;
};

}  // namespace

// items_ is built from list_, so list_ must stay declared before it in the class.
TListBox::TListBox(TComponent* owner)
    : TWinControl(owner), list_(new QListWidget), items_(std::make_unique<ListStrings>(list_)) {
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    SetWidget(list_);
    SetColor(clWindow);
    // A mouse press moves the current row before it selects the item, so
    // the click is reported once the selection has followed.
    QObject::connect(list_, &QListWidget::itemSelectionChanged, [this] {
        // SetItemIndex raises settingIndex_ around its own changes, which keeps them from being
        // reported as clicks.
        if (!settingIndex_) CallGuarded(this, [this] { SelectionChanged(); });
    });
}

TListBox::~TListBox() = default;

TStrings& TListBox::Items() { return *items_; }

int TListBox::Count() const { return list_->count(); }

int TListBox::ItemIndex() const {
    int row = list_->currentRow();
    // Qt tracks the current row apart from the selection, so a row that is current but not
    // selected counts as no choice.
    if (row < 0 || !list_->item(row)->isSelected()) return -1;
    return row;
}

void TListBox::SetItemIndex(int index) {
    // An index out of range clears the selection instead of raising an error, unlike access
    // through Items.
    if (index < 0 || index >= Count()) index = -1;
    settingIndex_ = true;
    list_->setCurrentRow(index);
    if (index < 0) list_->clearSelection();
    settingIndex_ = false;
}

void TListBox::SelectionChanged() { Click(); }
