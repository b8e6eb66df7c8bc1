/*
 * Keeps a combo box's recent entries, newest first, as numbered registry values. Saving puts the
 * current text through AddToHistory before writing the list, and loading reads the values back in
 * the same order. With an empty key, neither does anything.
 */
#include "Hstcbo.h"

#include "Registry.h"

namespace {

HKEY RegistryRoot(TRootKey root) {
    switch (root) {
        case hkClassesRoot: return HKEY_CLASSES_ROOT;
        case hkCurrentConfig: return HKEY_CURRENT_CONFIG;
        case hkCurrentUser: return HKEY_CURRENT_USER;
        case hkDynData: return HKEY_DYN_DATA;
        case hkLocalMachine: return HKEY_LOCAL_MACHINE;
        case hkUsers: return HKEY_USERS;
    }
    return HKEY_CURRENT_USER;
}

std::string HistoryValueName(int position) { return "H" + IntToStr(position); }

}  // namespace

void THistoryComboBox::LoadHistory() {
    if (key_.empty()) return;
    // Cleared before the key is opened, so a missing key leaves an empty box.
    SetText("");
    Items().Clear();
    TRegistry registry(RegistryRoot(rootKey_));
    if (!registry.OpenKey("\\" + key_, false)) return;
    for (int i = 0; i < maxHistoryLength_; ++i) {
        std::string entry = registry.ReadString(HistoryValueName(i));
        if (entry.empty()) break;
        Items().Add(entry);
    }
}

void THistoryComboBox::SaveHistory() {
    if (key_.empty()) return;
    TRegistry registry(RegistryRoot(rootKey_));
    // Removes old values first; after a shorter list, leftover higher numbers would be loaded
    // again.
    registry.DeleteKey(key_);
    AddToHistory(Text());
    // A key that cannot be made leaves the history unsaved, without a message.
    if (!registry.OpenKey("\\" + key_, true)) return;
    TStrings& items = Items();
    for (int i = 0; i < items.Count(); ++i) registry.WriteString(HistoryValueName(i), items.Strings(i));
}

void THistoryComboBox::AddToHistory(const std::string& text) {
    if (text.empty()) return;
    TStrings& items = Items();
    items.Insert(0, text);
    // Upward, so that dropping a copy lets a later entry move under the limit.
    for (int i = 1; i < items.Count();) {
        // With a limit of 3, adding b to a, b, c gives b, a, b, c; the second b goes and c moves
        // to index 2, within the limit. Index 0 is not tested, so the new entry stays even with a
        // limit of 0.
        if (i >= maxHistoryLength_ || items.Strings(i) == text)
            items.Delete(i);
        else
            ++i;
    }
    SetText(items.Strings(0));
}
