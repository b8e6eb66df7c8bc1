// The format registry and the unit's start-up registrations.

#include <algorithm>

#include "FormatTable.h"
#include "GraphicFormats.h"
#include "GraphicStrings.h"

using namespace GraphicStrings;

namespace {
// Maps file extensions to picture classes and passes each change on to TPicture, so the platform's
// own registration follows this one. Each extension entry points to a class entry, which counts
// the extensions using it; when the last one goes, the class leaves both this registry and the
// platform. Start-up fills the registry from the format table, and shutdown takes rows out by rank
// before destroying it. Outside that span FormatRegistry returns null.
std::unique_ptr<TFileFormatList> registry;
}  // namespace

TFileFormatList::~TFileFormatList() {
    // An exception leaving a destructor would end the program, so a failing unregistration is
    // swallowed here.
    try {
        ClearAll();
    } catch (...) {
    }
}

int TFileFormatList::IndexOfExtension(std::string_view extension) const {
    if (extension.empty()) return -1;
    for (size_t i = 0; i < extensionEntries_.size(); ++i)
        if (SameText(extensionEntries_[i]->Ext, extension)) return static_cast<int>(i);
    return -1;
}

// Classes are matched by the address of their TGraphicClass object, not by name.
int TFileFormatList::IndexOfClass(const TGraphicClass& pictureClass) const {
    for (size_t i = 0; i < classEntries_.size(); ++i)
        if (classEntries_[i]->PictureClass == &pictureClass) return static_cast<int>(i);
    return -1;
}

// Counts the new use but does not release the class the entry had before; a caller that moves an
// entry must lower the old count itself. A non-empty common description replaces the stored one,
// so the last one given wins.
void TFileFormatList::AttachToClass(TExtensionEntry& entry, const TGraphicClass& pictureClass,
                                    const std::string& commonDescription) {
    const int index = IndexOfClass(pictureClass);
    TClassEntry* classEntry = nullptr;
    if (index < 0) {
        // Entries are held by pointer so that the ClassEntry pointers in extension entries stay
        // valid when the vector grows.
        classEntries_.push_back(std::make_unique<TClassEntry>());
        classEntry = classEntries_.back().get();
        classEntry->PictureClass = &pictureClass;
    } else {
        classEntry = classEntries_[static_cast<size_t>(index)].get();
    }
    if (!commonDescription.empty()) classEntry->ClassDescription = commonDescription;
    ++classEntry->UseCount;
    entry.ClassEntry = classEntry;
}

void TFileFormatList::RemoveClassEntry(const TClassEntry* entry) {
    std::erase_if(classEntries_, [entry](const auto& e) { return e.get() == entry; });
}

void TFileFormatList::AddFormat(const std::string& extension, const std::string& commonDescription,
                                const std::string& individualDescription, uint8_t kinds, bool replace,
                                const TGraphicClass& pictureClass) {
    if (extension.empty()) return;
    const int index = IndexOfExtension(extension);
    TExtensionEntry* entry = nullptr;
    if (index < 0) {
        extensionEntries_.push_back(std::make_unique<TExtensionEntry>(
            TExtensionEntry{extension, individualDescription, kinds, nullptr}));
        entry = extensionEntries_.back().get();
        AttachToClass(*entry, pictureClass, commonDescription);
    } else {
        if (!replace) RaiseGraphicErrorFmt(RegisteredTwice, {extension});
        entry = extensionEntries_[static_cast<size_t>(index)].get();
        TClassEntry* old = entry->ClassEntry;
        // Registering the same class again changes nothing, descriptions included.
        if (old->PictureClass == &pictureClass) return;
        AttachToClass(*entry, pictureClass, commonDescription);
        // A class left without extensions goes from the platform too, as a
        // removal takes it; the new row is made after, so it stays.
        if (--old->UseCount == 0) {
            // The platform call reads the class through the old entry, so it must come before the
            // entry is destroyed.
            TPicture::UnregisterGraphicClass(*old->PictureClass);
            RemoveClassEntry(old);
        }
    }
    const std::string& description =
        entry->ExtDescription.empty() ? entry->ClassEntry->ClassDescription : entry->ExtDescription;
    TPicture::RegisterFileFormat(extension, description, pictureClass);
}

// With an extension, only that entry goes and pictureClass is ignored; an empty extension removes
// the class with all its extensions.
void TFileFormatList::RemoveFormat(const std::string& extension, const TGraphicClass& pictureClass) {
    if (!extension.empty()) {
        const int index = IndexOfExtension(extension);
        if (index < 0) return;
        TClassEntry* classEntry = extensionEntries_[static_cast<size_t>(index)]->ClassEntry;
        extensionEntries_.erase(extensionEntries_.begin() + index);
        // With two extensions, the first removal takes the count from 2 to 1 and the class stays;
        // the second reaches 0 and unregisters it.
        if (--classEntry->UseCount == 0) {
            TPicture::UnregisterGraphicClass(*classEntry->PictureClass);
            RemoveClassEntry(classEntry);
        }
        return;
    }
    const int classIndex = IndexOfClass(pictureClass);
    if (classIndex < 0) return;
    TClassEntry* classEntry = classEntries_[static_cast<size_t>(classIndex)].get();
    // Walking backwards keeps the indices still to be visited valid after an erase; the loop ends
    // early once the count reaches 0.
    for (size_t i = extensionEntries_.size(); i-- > 0 && classEntry->UseCount > 0;) {
        if (extensionEntries_[i]->ClassEntry != classEntry) continue;
        extensionEntries_.erase(extensionEntries_.begin() + static_cast<ptrdiff_t>(i));
        --classEntry->UseCount;
    }
    RemoveClassEntry(classEntry);
    TPicture::UnregisterGraphicClass(pictureClass);
}

void TFileFormatList::ClearAll() {
    // Unregistration needs the class entries, so it runs before they are cleared.
    for (const auto& entry : classEntries_) TPicture::UnregisterGraphicClass(*entry->PictureClass);
    classEntries_.clear();
    extensionEntries_.clear();
}

TFileFormatList* FormatRegistry() { return registry.get(); }

void InitializeGraphicFormatsUnit() {
    if (registry) return;
    registry = std::make_unique<TFileFormatList>();
    // Replacement is off, so an extension listed twice in the table raises an error.
    for (const TFormatRow& row : FormatTable())
        for (const TFormatExtension& e : row.Extensions)
            registry->AddFormat(e.Ext, e.CommonDescription, e.IndividualDescription, e.Kinds, false,
                                row.PictureClass());
}

void FinalizeGraphicFormatsUnit() {
    if (!registry) return;
    std::vector<const TFormatRow*> removed;
    for (const TFormatRow& row : FormatTable())
        if (row.Removal != TFormatRemoval::AtClearAll) removed.push_back(&row);
    // Rows of equal rank keep their table order.
    std::stable_sort(removed.begin(), removed.end(),
                     [](const TFormatRow* a, const TFormatRow* b) { return a->RemovalRank < b->RemovalRank; });
    for (const TFormatRow* row : removed) {
        // The empty extension selects removal by class.
        if (row->Removal == TFormatRemoval::WholeClass)
            registry->RemoveFormat("", row->PictureClass());
        else
            for (const TFormatExtension& e : row->Extensions) registry->RemoveFormat(e.Ext, row->PictureClass());
    }
    // The classes still present are unregistered by the table's destructor.
    registry.reset();
}
