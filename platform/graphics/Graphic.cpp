// The metaclass of picture classes and the abstract picture.

#include <cstring>

#include "BitmapImage.h"
#include "PictureCache.h"

// Walks the parent chain from this class upwards and compares metaclass addresses, so a class
// inherits from itself and a null argument gives false.
bool TGraphicClass::InheritsFrom(const TGraphicClass* other) const {
    for (const TGraphicClass* c = this; c != nullptr; c = c->ClassParent())
        if (c == other) return true;
    return false;
}

const TGraphicClass& TGraphic::StaticClass() {
    // A single static object gives the class one address, and the identity tests in InheritsFrom
    // and Equals depend on that. Its factory throws because there is no plain TGraphic to make.
    static const TGraphicClass metaclass("TGraphic", nullptr, []() -> TGraphic* {
        throw EInvalidGraphicOperation(bitmap_messages::AbstractGraphic);
    });
    return metaclass;
}

const TGraphicClass& TGraphic::ClassType() const { return StaticClass(); }

void TGraphic::DefineProperties(TFiler& filer) {
    filer.DefineBinaryProperty(
        "Data", [this](TStream& stream) { ReadData(stream); }, [this](TStream& stream) { WriteData(stream); },
        !Empty());
}

void TGraphic::Assign(const TPersistent* source) { TPersistent::Assign(source); }

void TGraphic::Changed(TObject* sender) {
    (void)sender;
    modified_ = true;
    if (OnChange) OnChange(this);
}

// Null or a picture of another exact class is unequal, even a descendant. Two empty pictures are
// equal, an empty and a filled one are not, and neither case writes any data.
bool TGraphic::Equals(const TGraphic* graphic) const {
    if (graphic == nullptr || &graphic->ClassType() != &ClassType()) return false;
    if (Empty() || graphic->Empty()) return Empty() && graphic->Empty();
    // Two pictures are equal when they store the same bytes.
    TMemoryStream mine, theirs;
    const_cast<TGraphic*>(this)->WriteData(mine);
    const_cast<TGraphic*>(graphic)->WriteData(theirs);
    // The sizes are compared first, so memcmp never reads past the shorter stream.
    return mine.Size() == theirs.Size() &&
           std::memcmp(mine.Memory(), theirs.Memory(), static_cast<size_t>(mine.Size())) == 0;
}

std::unique_ptr<TGraphic> TGraphic::ReducedCopy(int, int) { return nullptr; }

void TGraphic::SetTransparent(bool transparent) {
    if (transparent == transparent_) return;
    transparent_ = transparent;
    Changed(this);
}

// Setting the flag goes through Changed and so notifies OnChange; clearing it is silent.
void TGraphic::SetModified(bool modified) {
    if (modified) Changed(this);
    else modified_ = false;
}

void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    // The stamp is taken before the read: a file changed while it is read
    // is read again next time.
    const picture_cache::FileStamp stamp = picture_cache::StampOf(fileName);
    if (picture_cache::Reuse(*this, fileName, stamp)) return;
    LoadFromStream(stream);
    // Reached only when LoadFromStream has not thrown, so a half-read picture is never kept.
    picture_cache::Keep(*this, fileName, stamp);
}

void TGraphic::SaveToFile(const std::string& fileName) {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

void TGraphic::Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow, const TRect& rect,
                        const std::string& message) {
    if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, rect, message);
}
