// The extension base class, the reader of a frame's extension list and the
// two registries that map a label and an application identifier to a class.

#include <atomic>
#include <memory>
#include <mutex>

#include "GIFPicture.h"

namespace {

// Turns the extension blocks in front of a frame into objects, choosing each class through two
// registries. FetchItems walks the blocks; for each introducer ClassForLabel looks up the label
// and lets the class found refine the choice through ResolveClass. The stream position is the
// shared state: ClassForLabel leaves it at the label, and FetchItems steps back one byte so that
// LoadFromStream reads introducer and label again. The registries are built with the standard
// classes on first use and searched from the newest entry back, so a later registration overrides
// an earlier one.
struct TExtensionEntry {
    // The address of the caller's class object, not a copy: it must live as long as the registry
    // entry.
    const TGIFExtensionClass* ExtensionClass;
    uint8_t Label;
    bool operator==(const TExtensionEntry&) const = default;
};

struct TAppExtensionEntry {
    const TGIFExtensionClass* ExtensionClass;
    TGIFApplicationIdentifier Identifier;
    bool operator==(const TAppExtensionEntry&) const = default;
};

class TExtensionList : public TList<TExtensionEntry> {};
class TAppExtensionList : public TList<TAppExtensionEntry> {};

// Pictures load on several threads (thumbnails load in the background), so
// a registry's first use may come from two at once: one of them creates it.
std::mutex GIFRegistryCreation;
std::atomic<TExtensionList*> GIFExtensionRegistry{nullptr};
std::atomic<TAppExtensionList*> GIFAppExtensionRegistry{nullptr};

// Shorter texts are padded with zeros and longer ones cut at the array's size; no terminator is
// added to a text that fills it.
TGIFApplicationIdentifier IdentifierOf(const char* text) {
    TGIFApplicationIdentifier identifier{};
    for (size_t i = 0; i < identifier.size() && text[i]; ++i) identifier[i] = uint8_t(text[i]);
    return identifier;
}

template <class Registry, class Fill>
Registry& CreatedOnce(std::atomic<Registry*>& registry, Fill fill) {
    if (Registry* existing = registry.load(std::memory_order_acquire)) return *existing;
    std::lock_guard guard(GIFRegistryCreation);
    Registry* created = registry.load(std::memory_order_relaxed);
    if (!created) {
        auto fresh = std::make_unique<Registry>();
        fill(*fresh);
        created = fresh.release();
        registry.store(created, std::memory_order_release);
    }
    return *created;
}

TExtensionList& ExtensionRegistry() {
    return CreatedOnce(GIFExtensionRegistry, [](TExtensionList& registry) {
        registry.Add({&TGIFTextExtension::StaticClass(), 0x01});
        registry.Add({&TGIFGraphicControlExtension::StaticClass(), 0xF9});
        registry.Add({&TGIFCommentExtension::StaticClass(), 0xFE});
        registry.Add({&TGIFApplicationExtension::StaticClass(), 0xFF});
    });
}

TAppExtensionList& AppExtensionRegistry() {
    return CreatedOnce(GIFAppExtensionRegistry, [](TAppExtensionList& registry) {
        registry.Add({&TGIFAppExtNSLoop::StaticClass(), IdentifierOf("NETSCAPE2.0")});
        registry.Add({&TGIFAppExtNSLoop::StaticClass(), IdentifierOf("ANIMEXTS1.0")});
    });
}

}  // namespace

void RegisterLabel(uint8_t label, const TGIFExtensionClass& extensionClass) {
    ExtensionRegistry().Add({&extensionClass, label});
}

const TGIFExtensionClass* LookupLabel(uint8_t label) {
    // A class registered for 0xFE after the four standard entries sits at index 4 and is found
    // before the standard one at index 2.
    const TExtensionList& registry = ExtensionRegistry();
    for (int i = registry.Count() - 1; i >= 0; --i)
        if (registry[i].Label == label) return registry[i].ExtensionClass;
    return nullptr;
}

void RegisterIdentifier(const TGIFApplicationIdentifier& identifier, const TGIFExtensionClass& extensionClass) {
    AppExtensionRegistry().Add({&extensionClass, identifier});
}

const TGIFExtensionClass* LookupIdentifier(const TGIFApplicationIdentifier& identifier) {
    const TAppExtensionList& registry = AppExtensionRegistry();
    for (int i = registry.Count() - 1; i >= 0; --i)
        if (registry[i].Identifier == identifier) return registry[i].ExtensionClass;
    return nullptr;
}

void FreeExtensionRegistries() {
    std::lock_guard guard(GIFRegistryCreation);
    delete GIFExtensionRegistry.exchange(nullptr);
    delete GIFAppExtensionRegistry.exchange(nullptr);
}

// ---------------------------------------------------------------- the base class

TGIFExtension::TGIFExtension(TGIFSubImage* frame)
    : TGIFItem(frame ? frame->OwnerImage() : nullptr), ownerFrame_(frame) {}

TGIFExtension::~TGIFExtension() {
    // This also runs for an extension that was never added, such as one whose loading failed in
    // FetchItems, so RemoveItem can be called with an item the list does not hold.
    if (ownerFrame_) ownerFrame_->ExtensionList().RemoveItem(this);
}

void TGIFExtension::SaveToStream(TStream& stream) {
    WriteByte(stream, 0x21);
    WriteByte(stream, ExtensionLabel());
}

void TGIFExtension::LoadFromStream(TStream& stream) {
    // The stream must stand at the introducer 0x21, not at the label.
    if (ReadExtensionLabel(stream) != ExtensionLabel()) RaiseGIFError(gif_messages::ExtensionLabelMismatch);
}

uint8_t TGIFExtension::ReadExtensionLabel(TStream& stream) {
    uint8_t bytes[2];
    ReadExact(stream, bytes, 2);
    if (bytes[0] != 0x21) RaiseGIFError(gif_messages::InvalidExtensionIntroducer);
    return bytes[1];
}

// Expects the stream just behind the introducer. Null means that the label is unknown, the stream
// has ended, ResolveClass found nothing or the class cannot be created; FetchItems then skips the
// block.
const TGIFExtensionClass* TGIFExtension::ClassForLabel(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t label = 0;
    const TGIFExtensionClass* found = nullptr;
    if (TryReadByte(stream, label)) {
        found = LookupLabel(label);
        // One look at the block decides; data sub-blocks are never taken for
        // further identifiers.
        if (found && found->ResolveClass) found = found->ResolveClass(stream);
        if (found && !found->Create) found = nullptr;
    }
    // ResolveClass may have read into the block, so the position goes back to the label whatever
    // was found.
    stream.SetPosition(start);
    return found;
}

// ---------------------------------------------------------------- the list reader

TGIFExtension* TGIFExtensionList::ItemAt(int index) const {
    // The cast is unchecked and relies on the list holding nothing but extensions.
    return static_cast<TGIFExtension*>(TGIFList::ItemAt(index));
}

// Skips bytes that cannot start a block; answers the first that can (0x21,
// 0x2C, 0x3B or 0), false at the end of the stream.
static bool SkipStrayBytes(TStream& stream, uint8_t& byte) {
    while (byte != 0x21 && byte != 0x2C && byte != 0x3B && byte != 0)
        if (!TryReadByte(stream, byte)) return false;
    return true;
}

void TGIFExtensionList::FetchItems(TStream& stream, TObject* owner) {
    auto frame = dynamic_cast<TGIFSubImage*>(owner);
    if (!frame) throw EConvertError(gif_messages::InvalidTypecast);
    uint8_t byte = 0;
    if (!TryReadByte(stream, byte)) return;
    for (;;) {
        if (byte == 0x2C || byte == 0x3B) {
            // The image separator or trailer is put back for the caller to read.
            stream.Seek(-1, TSeekOrigin::soCurrent);
            return;
        }
        if (byte != 0x21) {
            RelayWarning(GIFWarningSeverity, gif_messages::InvalidExtensionIntroducer);
            // A zero byte ends the frame with its extensions only; any other
            // stray byte is passed over, so it never becomes a separator.
            if (byte != 0 && !SkipStrayBytes(stream, byte)) return;
            if (byte != 0x21) {
                // Here the byte is 0, 0x2C or 0x3B, and it too is left for the caller.
                stream.Seek(-1, TSeekOrigin::soCurrent);
                return;
            }
        }
        const TGIFExtensionClass* extensionClass = TGIFExtension::ClassForLabel(stream);
        if (!extensionClass) {
            // An extension nobody reads is passed over with its sub-blocks.
            uint8_t label = 0;
            // ClassForLabel has put the label back, so it must be consumed before SkipSubBlocks
            // can start at the first size byte.
            if (!TryReadByte(stream, label)) {
                RelayWarning(GIFWarningSeverity, gif_messages::PrematureEndOfData);
                return;
            }
            RelayWarning(GIFWarningSeverity, gif_messages::UnknownExtensionType);
            SkipSubBlocks(stream);
        } else {
            // From the label back to the introducer, where LoadFromStream begins.
            stream.Seek(-1, TSeekOrigin::soCurrent);
            // Held by a unique_ptr so that an exception while loading frees the extension.
            std::unique_ptr<TGIFExtension> extension(extensionClass->Create(frame));
            extension->LoadFromStream(stream);
            // The list takes over the pointer; a discarded extension is destroyed at the end of
            // this block, though its bytes have been read.
            if (!extension->Discarded()) AddItem(extension.release());
        }
        // The end of the stream ends the list quietly and keeps what was read so far.
        if (!TryReadByte(stream, byte)) return;
    }
}
