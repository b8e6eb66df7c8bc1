// The clipboard calls and the clipboard object. The formats set between one
// open and close become one entry of the desktop's clipboard (QMimeData with
// a MIME type per format); without a Qt application the entry stays inside
// the process.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "Clipbrd.h"
#include "QtBridge.h"
#include "SysUtils.h"

namespace {

using Bytes = std::vector<uint8_t>;
// A registered format is numbered 0xC000 plus its place in `registered`, so the third name is
// 0xC002. Names may be appended but not removed or reordered, or numbers already handed out would
// change meaning.
constexpr UINT kFirstRegisteredFormat = 0xC000;

// The state shared by the calls below. SetClipboardData copies bytes into `pending`,
// CloseClipboard turns those copies into the published entry, and `blocks` holds the handles that
// the clipboard itself has to free.
struct ClipboardState {
    // Recursive because CloseClipboard and GetClipboardData hold it while they ask
    // ClipboardMimeType for a name, which locks it again in ClipboardFormatName.
    std::recursive_mutex mutex;
    std::vector<std::string> registered;
    bool open = false;
    HWND owner = nullptr;
    // Decides at the close whether the pending formats replace the old entry or are added to it.
    bool emptied = false;
    std::map<UINT, Bytes> pending;
    std::map<UINT, Bytes> contents;  // the entry when no Qt application exists
    std::map<UINT, HGLOBAL> blocks;  // the clipboard's own blocks, by format
};

ClipboardState& State() {
    static ClipboardState state;
    return state;
}

// The application is looked up again on each call, so a caller gets null before a GUI application
// exists and falls back to `contents`.
QClipboard* DesktopClipboard() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    return QGuiApplication::clipboard();
}

// Returns a copy that no longer depends on the block. A block of size zero and one that cannot be
// locked both give an empty vector.
Bytes BytesOf(HGLOBAL block) {
    size_t size = GlobalSize(block);
    Bytes bytes(size);
    if (size == 0) return bytes;
    void* memory = GlobalLock(block);
    if (memory == nullptr) return {};
    std::memcpy(bytes.data(), memory, size);
    GlobalUnlock(block);
    return bytes;
}

// Handles given out by GetClipboardData or taken over by SetClipboardData are invalid after this.
void FreeBlocks(ClipboardState& state) {
    for (auto& [format, block] : state.blocks) GlobalFree(block);
    state.blocks.clear();
}

// Reads the published entry, not `pending`. A format that is present with no bytes returns true
// with empty `bytes`; false means the format is missing.
bool ReadEntry(ClipboardState& state, UINT format, Bytes& bytes) {
    if (QClipboard* clipboard = DesktopClipboard()) {
        const QMimeData* data = clipboard->mimeData();
        QString type = forms::ToQString(ClipboardMimeType(format));
        if (data == nullptr || !data->hasFormat(type)) return false;
        QByteArray raw = data->data(type);
        bytes.assign(raw.begin(), raw.end());
        return true;
    }
    auto it = state.contents.find(format);
    if (it == state.contents.end()) return false;
    bytes = it->second;
    return true;
}

// The format a MIME type of ours carries, or 0.
UINT FormatOfMimeType(const std::string& type) {
    // The reverse of ClipboardMimeType: "CF_13" gives 13, and a registered name gives its number
    // in this process. A name that was not registered here gives 0. The caller must hold the lock,
    // since `registered` is read without taking it.
    const std::string prefix = "application/x-tavrelin-clipboard;format=";
    if (type.compare(0, prefix.size(), prefix) != 0) return 0;
    std::string name = type.substr(prefix.size());
    if (name == "CF_BITMAP") return CF_BITMAP;
    if (name == "CF_DIB") return CF_DIB;
    if (name == "CF_PALETTE") return CF_PALETTE;
    if (name.compare(0, 3, "CF_") == 0) return UINT(StrToIntDef(name.substr(3), 0));
    ClipboardState& state = State();
    for (size_t i = 0; i < state.registered.size(); ++i)
        if (SameText(state.registered[i], name)) return kFirstRegisteredFormat + UINT(i);
    return 0;
}

// The entry replaces the old one as a whole, so a caller that wants to keep formats must merge
// them in first. An empty entry clears the desktop's clipboard.
void Publish(ClipboardState& state, std::map<UINT, Bytes> entry) {
    if (QClipboard* clipboard = DesktopClipboard()) {
        if (entry.empty()) {
            clipboard->clear();
            return;
        }
        auto* data = new QMimeData;
        for (auto& [format, bytes] : entry)
            data->setData(forms::ToQString(ClipboardMimeType(format)),
                          QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
        // The clipboard takes ownership of `data`, which must not be deleted here.
        clipboard->setMimeData(data);
        return;
    }
    state.contents = std::move(entry);
}

}  // namespace

// Registering a name again, in whatever case, returns the number it already has. A null or empty
// name gives 0.
UINT RegisterClipboardFormatA(const char* name) {
    if (name == nullptr || *name == '\0') return 0;
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    for (size_t i = 0; i < state.registered.size(); ++i)
        if (SameText(state.registered[i], name)) return kFirstRegisteredFormat + UINT(i);
    // 0x4000 names fill the numbers from 0xC000 to 0xFFFF; one more would leave that range.
    if (state.registered.size() >= 0x4000) return 0;
    state.registered.emplace_back(name);
    return kFirstRegisteredFormat + UINT(state.registered.size() - 1);
}

std::string ClipboardFormatName(UINT format) {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    if (format >= kFirstRegisteredFormat && format - kFirstRegisteredFormat < state.registered.size())
        return state.registered[format - kFirstRegisteredFormat];
    return "";
}

// Registered formats travel under their name and not their number, because the number depends on
// the order of registration in each process. Unnamed formats are written as a number, so 13
// becomes "CF_13".
std::string ClipboardMimeType(UINT format) {
    std::string name = ClipboardFormatName(format);
    if (name.empty()) {
        switch (format) {
            case CF_BITMAP: name = "CF_BITMAP"; break;
            case CF_DIB: name = "CF_DIB"; break;
            case CF_PALETTE: name = "CF_PALETTE"; break;
            default: name = "CF_" + IntToStr(format); break;
        }
    }
    return "application/x-tavrelin-clipboard;format=" + name;
}

// A second open by the same owner succeeds without resetting anything, so formats already pending
// stay. Another owner is refused until the close.
BOOL OpenClipboard(HWND owner) {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.open) return state.owner == owner ? 1 : 0;
    state.open = true;
    state.owner = owner;
    state.emptied = false;
    state.pending.clear();
    return 1;
}

// The published entry is left as it is here; the close replaces it, or clears it if no format was
// set in between.
BOOL EmptyClipboard() {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.open) return 0;
    state.emptied = true;
    state.pending.clear();
    FreeBlocks(state);
    return 1;
}

// On success the block belongs to the clipboard and the caller must not free it. When null is
// returned it still belongs to the caller.
HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    // Rendering on request (no data) is not offered.
    if (!state.open || format == 0 || data == nullptr) return nullptr;
    // The bytes are copied now, so writing to the block later does not change what is published.
    state.pending[format] = BytesOf(data);
    auto [it, inserted] = state.blocks.try_emplace(format, data);
    // Setting a format twice frees the earlier block, but not when it is the same handle, which
    // would leave a dead one in the map.
    if (!inserted && it->second != data) {
        GlobalFree(it->second);
        it->second = data;
    }
    return data;
}

BOOL CloseClipboard() {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.open) return 0;
    state.open = false;
    state.owner = nullptr;
    // An open and close that changed nothing must not publish, as that would needlessly replace
    // the desktop's entry.
    if (!state.emptied && state.pending.empty()) return 1;
    std::map<UINT, Bytes> entry;
    if (!state.emptied) {
        // Formats added without emptying join what the clipboard holds.
        for (auto& [format, bytes] : state.contents) entry[format] = bytes;
        if (QClipboard* clipboard = DesktopClipboard())
            if (const QMimeData* data = clipboard->mimeData())
                for (const QString& type : data->formats())
                    if (UINT format = FormatOfMimeType(forms::FromQString(type)); format != 0) {
                        QByteArray raw = data->data(type);
                        entry[format].assign(raw.begin(), raw.end());
                    }
    }
    // Pending formats are merged last, so they win over an old format of the same number.
    for (auto& [format, bytes] : state.pending) entry[format] = std::move(bytes);
    state.pending.clear();
    Publish(state, std::move(entry));
    return 1;
}

// The returned block stays the clipboard's: the caller reads it but must not free it. Formats set
// since the open are found before the published ones.
HGLOBAL GetClipboardData(UINT format) {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.open) return nullptr;
    Bytes bytes;
    auto pending = state.pending.find(format);
    if (pending != state.pending.end()) bytes = pending->second;
    else if (!ReadEntry(state, format, bytes)) return nullptr;
    auto it = state.blocks.find(format);
    if (it != state.blocks.end()) {
        // Unchanged bytes return the same handle, so asking repeatedly does not invalidate a block
        // that the caller still holds. Changed bytes free the old block first.
        if (BytesOf(it->second) == bytes) return it->second;
        GlobalFree(it->second);
        state.blocks.erase(it);
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (block == nullptr) return nullptr;
    if (!bytes.empty()) {
        void* memory = GlobalLock(block);
        std::memcpy(memory, bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    state.blocks[format] = block;
    return block;
}

// Works without an open clipboard and looks at the published entry, so a format that is still
// pending does not count.
BOOL IsClipboardFormatAvailable(UINT format) {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    Bytes bytes;
    return ReadEntry(state, format, bytes) ? 1 : 0;
}

// Registered names are kept, so their numbers stay valid. Pending formats are dropped without
// being published.
void FinalizeClipbrdUnit() {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    FreeBlocks(state);
    state.contents.clear();
    state.pending.clear();
    state.open = false;
}

// ---------------------------------------------------------------- the clipboard object

TClipboard& Clipboard() {
    static TClipboard clipboard;
    return clipboard;
}

void TClipboard::Open() {
    // Opens may be nested: the outermost one opens the clipboard and the matching last Close
    // publishes. Everything set in between lands in one entry.
    if (openCount_++ == 0) {
        OpenClipboard(nullptr);
        emptied_ = false;
    }
}

void TClipboard::Close() {
    if (openCount_ == 0) return;
    if (--openCount_ == 0) CloseClipboard();
}

// Setting `emptied_` lets a later SetAsHandle inside the same outer Open add its format without
// emptying again.
void TClipboard::Clear() {
    Open();
    EmptyClipboard();
    emptied_ = true;
    Close();
}

bool TClipboard::HasFormat(UINT format) const { return IsClipboardFormatAvailable(format) != 0; }

void TClipboard::SetAsHandle(UINT format, HGLOBAL data) {
    Open();
    // The first format set after the outermost Open empties the clipboard and later ones join it.
    // Called without an outer Open, each call replaces the whole entry.
    if (!emptied_) {
        EmptyClipboard();
        emptied_ = true;
    }
    SetClipboardData(format, data);
    Close();
}

HGLOBAL TClipboard::GetAsHandle(UINT format) {
    Open();
    HGLOBAL data = GetClipboardData(format);
    Close();
    return data;
}
