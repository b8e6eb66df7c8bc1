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

// Items ahead that ClearItems asks the processor to fetch.
static constexpr int PrefetchDistance = 16;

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
// way out and clearing stays linear in the number of items. Their blocks go
// back to the pool together.
void TGIFList::ClearItems() {
    if (itemList_.Count() == 0) return;
    TList<TGIFItem*> items;
    std::swap(items, itemList_);
    gif_frame_pool::TReleaseBatch batch;
    const int count = items.Count();
    for (int i = 0; i < count; ++i) {
        // Items of a long list are no longer in the cache: each would stall
        // its destructor on its first read.
        if (i + PrefetchDistance < count) __builtin_prefetch(items[i + PrefetchDistance]);
        delete items[i];
    }
}
