// The picture holder and the registry of picture classes by file extension
// and clipboard format.

#include <algorithm>
#include <mutex>

#include "BitmapImage.h"

namespace {

// The clipboard formats of metafiles.
constexpr WORD MetafilePictureFormat = 3, EnhancedMetafileFormat = 14;

struct ClipboardFormat {
    WORD Format;
    const TGraphicClass* GraphicClass;
};

// Created on first use with the platform's own rows; guarded because readers
// on other threads may look classes up.
struct PictureRegistry {
    std::mutex mutex;
    std::vector<TFileFormat> fileFormats;
    std::vector<ClipboardFormat> clipboardFormats;

    // The built-in rows go in first. Lookups by extension or format run from the back, so a class
    // registered later for "bmp" hides the built-in one until it is unregistered.
    PictureRegistry() {
        fileFormats = {
            {"wmf", "Métafichier", &TMetafile::StaticClass()},
            {"emf", "Métafichier amélioré", &TMetafile::StaticClass()},
            {"ico", "Icône", &TIcon::StaticClass()},
            {"bmp", "Bitmap", &TBitmap::StaticClass()},
        };
        clipboardFormats = {
            {MetafilePictureFormat, &TMetafile::StaticClass()},
            {EnhancedMetafileFormat, &TMetafile::StaticClass()},
            {CF_BITMAP, &TBitmap::StaticClass()},
            {CF_DIB, &TBitmap::StaticClass()},
        };
    }
};

PictureRegistry& Registry() {
    static PictureRegistry* registry = new PictureRegistry;  // outlives every unit's finalisation
    return *registry;
}

// Gives null for an unknown extension. The result points to the metaclass and not to the row, so
// it stays usable after the lock is released and the vector grows or shrinks.
const TGraphicClass* ClassForExtension(const std::string& extension) {
    PictureRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    // The newest row wins.
    for (auto row = registry.fileFormats.rbegin(); row != registry.fileFormats.rend(); ++row)
        if (SameText(row->Extension, extension)) return row->GraphicClass;
    return nullptr;
}

const TGraphicClass* ClassForClipboardFormat(WORD format) {
    PictureRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    for (auto row = registry.clipboardFormats.rbegin(); row != registry.clipboardFormats.rend(); ++row)
        if (row->Format == format) return row->GraphicClass;
    return nullptr;
}

}  // namespace

// Only the address of the metaclass is stored, so it must live as long as its row. The extension
// is given without a dot, because LoadFromFile strips the dot before it looks the row up.
void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const TGraphicClass& graphicClass) {
    PictureRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.fileFormats.push_back(TFileFormat{extension, description, &graphicClass});
}

void TPicture::RegisterClipboardFormat(WORD format, const TGraphicClass& graphicClass) {
    PictureRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.clipboardFormats.push_back(ClipboardFormat{format, &graphicClass});
}

// Descendants go as well as the class itself: unregistering TMetafile removes both the "wmf" and
// "emf" rows and both metafile clipboard formats, along with the rows of any class derived from
// it.
void TPicture::UnregisterGraphicClass(const TGraphicClass& graphicClass) {
    PictureRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.fileFormats, [&](const TFileFormat& row) { return row.GraphicClass->InheritsFrom(&graphicClass); });
    std::erase_if(registry.clipboardFormats,
                  [&](const ClipboardFormat& row) { return row.GraphicClass->InheritsFrom(&graphicClass); });
}

bool TPicture::SupportsClipboardFormat(WORD format) { return ClassForClipboardFormat(format) != nullptr; }

// Returns a copy, so the caller can go through the rows without holding the lock while other
// threads register classes.
std::vector<TFileFormat> TPicture::FileFormats() {
    PictureRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    return registry.fileFormats;
}

// Used by ReadData to turn a stored name back into a class. Only registered classes can be found,
// by extension rows first and then by clipboard rows, ignoring case. A class that appears in
// several rows gives the same pointer from each of them.
const TGraphicClass* TPicture::FindClassByName(const std::string& className) {
    PictureRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    for (const TFileFormat& row : registry.fileFormats)
        if (SameText(row.GraphicClass->ClassName(), className)) return row.GraphicClass;
    for (const ClipboardFormat& row : registry.clipboardFormats)
        if (SameText(row.GraphicClass->ClassName(), className)) return row.GraphicClass;
    return nullptr;
}

// ---------------------------------------------------------------- the holder

TPicture::~TPicture() = default;

// Takes ownership and is the one place where graphic_ is replaced. The callbacks capture this
// picture and overwrite those the graphic had before. Null is allowed and leaves the picture
// empty; the change is reported in both cases, after the new graphic is in place.
void TPicture::TakeGraphic(std::unique_ptr<TGraphic> graphic) {
    if (graphic) {
        graphic->OnChange = [this](TObject* sender) { Changed(sender); };
        graphic->OnProgress = [this](TObject* sender, TProgressStage stage, uint8_t percent, bool redraw,
                                     const TRect& rect, const std::string& message) {
            if (OnProgress) OnProgress(sender, stage, percent, redraw, rect, message);
        };
    }
    graphic_ = std::move(graphic);
    Changed(this);
}

void TPicture::Changed(TObject* sender) {
    (void)sender;
    // Listeners receive the picture as sender, not the graphic inside it that changed.
    if (OnChange) OnChange(this);
}

// The caller keeps its graphic: the picture stores a copy of the same class, made by that class's
// factory and filled by Assign.
void TPicture::SetGraphic(const TGraphic* graphic) {
    if (graphic == nullptr) {
        TakeGraphic(nullptr);
        return;
    }
    // Assigning the graphic already held does nothing and sends no notification.
    if (graphic == graphic_.get()) return;
    std::unique_ptr<TGraphic> copy(graphic->ClassType().Create());
    // The copy is filled before it replaces the old graphic, so an exception from Assign leaves
    // the picture as it was.
    copy->Assign(graphic);
    TakeGraphic(std::move(copy));
}

int TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }
int TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

void TPicture::LoadFromFile(const std::string& fileName) {
    // "Photo.BMP" gives ".bmp" and, without the dot, "bmp", which is the form the registry rows
    // use.
    std::string extension = LowerCase(ExtractFileExt(fileName));
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    const TGraphicClass* graphicClass = ClassForExtension(extension);
    if (graphicClass == nullptr) throw EInvalidGraphic(Format(bitmap_messages::UnknownExtension, {extension}));
    std::unique_ptr<TGraphic> graphic(graphicClass->Create());
    // TakeGraphic hooks progress too, but only after the load, so it is hooked here to report
    // while the file is being read. OnChange is left unhooked until then, so changes made by the
    // decoding do not reach the picture's listeners.
    graphic->OnProgress = [this](TObject* sender, TProgressStage stage, uint8_t percent, bool redraw,
                                 const TRect& rect, const std::string& message) {
        if (OnProgress) OnProgress(sender, stage, percent, redraw, rect, message);
    };
    // If the load throws, the new graphic is freed and the picture keeps the old one.
    graphic->LoadFromFile(fileName);
    TakeGraphic(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) {
    // With no graphic held, no file is created or touched.
    if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::LoadFromClipboardFormat(WORD format, HGLOBAL data, HPALETTE palette) {
    const TGraphicClass* graphicClass = ClassForClipboardFormat(format);
    if (graphicClass == nullptr) throw EInvalidGraphic(bitmap_messages::UnknownClipboardFormat);
    std::unique_ptr<TGraphic> graphic(graphicClass->Create());
    graphic->LoadFromClipboardFormat(format, data, palette);
    TakeGraphic(std::move(graphic));
}

void TPicture::SaveToClipboardFormat(WORD& format, HGLOBAL& data, HPALETTE& palette) {
    // An empty picture leaves all three arguments as the caller set them.
    if (graphic_) graphic_->SaveToClipboardFormat(format, data, palette);
}

// Accepts another picture or a bare graphic, and either is copied by SetGraphic. Null, or a
// picture that holds nothing, empties this one; any other source is passed to the base class.
void TPicture::Assign(const TPersistent* source) {
    if (source == nullptr) {
        SetGraphic(nullptr);
    } else if (auto picture = dynamic_cast<const TPicture*>(source)) {
        SetGraphic(picture->Graphic());
    } else if (auto graphic = dynamic_cast<const TGraphic*>(source)) {
        SetGraphic(graphic);
    } else {
        TPersistent::Assign(source);
    }
}

void TPicture::DefineProperties(TFiler& filer) {
    // The last argument decides whether the property is stored, so an empty picture writes no
    // "Data".
    filer.DefineBinaryProperty(
        "Data", [this](TStream& stream) { ReadData(stream); }, [this](TStream& stream) { WriteData(stream); },
        graphic_ != nullptr);
}

// Reads what WriteData wrote: one length byte, that many characters of class name, then the
// graphic's own data. A seven-letter class name is preceded by the byte 7.
void TPicture::ReadData(TStream& stream) {
    uint8_t length = 0;
    stream.ReadBuffer(&length, 1);
    std::string className(length, '\0');
    if (length > 0) stream.ReadBuffer(className.data(), length);
    const TGraphicClass* graphicClass = FindClassByName(className);
    if (graphicClass == nullptr) {
        // A class this program does not know leaves the picture empty.
        TakeGraphic(nullptr);
        return;
    }
    std::unique_ptr<TGraphic> graphic(graphicClass->Create());
    graphic->ReadData(stream);
    TakeGraphic(std::move(graphic));
}

void TPicture::WriteData(TStream& stream) {
    std::string className = graphic_ ? graphic_->ClassName() : std::string();
    // The length has to fit in one byte, so at most 255 characters of the name are written. With
    // no graphic the whole output is a single zero byte.
    if (className.size() > 255) className.resize(255);
    uint8_t length = static_cast<uint8_t>(className.size());
    stream.WriteBuffer(&length, 1);
    if (length > 0) stream.WriteBuffer(className.data(), length);
    if (graphic_) graphic_->WriteData(stream);
}
