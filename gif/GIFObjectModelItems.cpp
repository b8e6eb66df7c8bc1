// The two base classes of the object tree: one block and an owned list of
// blocks.

#include <utility>

#include "GIFPicture.h"

void TGIFItem::RelayWarning(int severity, const std::string& message) {
    if (ownerImage_) ownerImage_->ReportWarning(this, severity, message);
}

void TGIFItem::SaveItemToFile(const std::string& fileName) {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

void TGIFItem::LoadItemFromFile(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

TGIFList::~TGIFList() { ClearItems(); }

void TGIFList::RelayWarning(int severity, const std::string& message) {
    if (ownerImage_) ownerImage_->ReportWarning(this, severity, message);
}

void TGIFList::StoreItems(TStream& stream) {
    for (int i = 0; i < itemList_.Count(); ++i) itemList_.Items(i)->SaveToStream(stream);
}

void TGIFList::DeleteItem(int index) {
    TGIFItem* item = itemList_.Items(index);
    itemList_.Delete(index);
    delete item;
}

// Frames and extensions take themselves out of their list when they are
// freed; the list is emptied first, so that none of them searches it on its
// way out and clearing stays linear in the number of items.
void TGIFList::ClearItems() {
    TList<TGIFItem*> items;
    std::swap(items, itemList_);
    for (TGIFItem* item : items) delete item;
}
