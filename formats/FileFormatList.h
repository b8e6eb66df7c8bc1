#pragma once
// The format registry: the family's extensions with their descriptions and
// picture classes, each row mirrored into the platform's picture registry.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Graphics.h"

// One registered picture class.
struct TClassEntry {
    const TGraphicClass* PictureClass = nullptr;
    // The common description of the class's files; replaced by every later
    // non-empty common description given for the class.
    std::string ClassDescription;
    // Extension entries that refer to this class entry.
    int32_t UseCount = 0;
};

// One registered extension.
struct TExtensionEntry {
    std::string Ext;  // without dot, letter case kept
    std::string ExtDescription;
    uint8_t Kinds = 0;  // kind flags, stored as given
    TClassEntry* ClassEntry = nullptr;
};

// The unit's table of picture formats. Every registration is also made in the
// platform's picture registry, which is what loading consults.
class TFileFormatList : public TObject {
public:
    TFileFormatList() = default;
    ~TFileFormatList() override;
    TFileFormatList(const TFileFormatList&) = delete;
    TFileFormatList& operator=(const TFileFormatList&) = delete;
    std::string ClassName() const override { return "TFileFormatList"; }

    // Position of the first entry whose extension equals `extension` without
    // regard to ASCII letter case; -1 when none, or for an empty extension.
    int IndexOfExtension(std::string_view extension) const;
    // Position of the entry of exactly this class (descendants do not match).
    int IndexOfClass(const TGraphicClass& pictureClass) const;

    // Registers one extension. An extension registered already raises
    // EInvalidGraphic "Attempt to register %s twice." unless `replace` is
    // set, in which case it moves to the new class.
    void AddFormat(const std::string& extension, const std::string& commonDescription,
                   const std::string& individualDescription, uint8_t kinds, bool replace,
                   const TGraphicClass& pictureClass);
    // Removes one extension, or with an empty extension every extension of
    // the class. A class whose last extension goes is unregistered from the
    // platform, with its descendants.
    void RemoveFormat(const std::string& extension, const TGraphicClass& pictureClass);
    // Removes every entry and unregisters every class from the platform.
    void ClearAll();

    int ClassEntryCount() const { return static_cast<int>(classEntries_.size()); }
    const TClassEntry& ClassEntries(int index) const { return *classEntries_.at(static_cast<size_t>(index)); }
    int ExtensionEntryCount() const { return static_cast<int>(extensionEntries_.size()); }
    const TExtensionEntry& ExtensionEntries(int index) const {
        return *extensionEntries_.at(static_cast<size_t>(index));
    }

private:
    void AttachToClass(TExtensionEntry& entry, const TGraphicClass& pictureClass,
                       const std::string& commonDescription);
    void RemoveClassEntry(const TClassEntry* entry);

    std::vector<std::unique_ptr<TClassEntry>> classEntries_;
    std::vector<std::unique_ptr<TExtensionEntry>> extensionEntries_;
};
