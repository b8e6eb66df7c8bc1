// File masks and the file list.

#include <QApplication>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "FileCtrl.h"
#include "Paths.h"
#include "QtBridge.h"

namespace fs = std::filesystem;

namespace {

// tolower is undefined for negative values, which a plain char can have for bytes of accented
// letters, hence the cast.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// * matches any run of characters, ? any one; letter case is ignored.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
    // n and p walk the name and the pattern. starP remembers the last star and starN the place in
    // the name up to which that star has matched.
    size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the last star takes one more character and matching resumes after it.
            // For "aab" against "*ab" the star first takes nothing, "b" then fails against the
            // second "a", and with the star taking one "a" the rest fits.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up, so only trailing stars may be left in the pattern.
    return p == pattern.size();
}

}  // namespace

// The mask is a list separated by semicolons, and one fitting pattern is enough. Blanks around a
// pattern are trimmed, so "*.txt; *.doc" takes both kinds. Empty patterns match nothing.
bool MatchesMask(const std::string& fileName, const std::string& mask) {
    std::string_view rest = mask;
    while (true) {
        size_t end = rest.find(';');
        std::string pattern = Trim(rest.substr(0, end));
        // "*.*" takes names without a dot too, as on the original platform.
        if (pattern == "*.*" || (!pattern.empty() && MatchesPattern(fileName, pattern))) return true;
        if (end == std::string_view::npos) return false;
        rest.remove_prefix(end + 1);
    }
}

namespace forms {

std::string JoinPath(const std::string& folder, const std::string& name) {
    // Avoids a doubled slash below the root: "/" and "usr" give "/usr".
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// An absolute folder without "." or ".." parts or a trailing "/" (but "/").
std::string NormalFolder(const std::string& folder) {
    std::error_code error;
    fs::path path = fs::absolute(fs::path(folder), error);
    if (error) return folder;
    // Works on the text alone and does not resolve symbolic links: "/a/b/../c/" becomes "/a/c/",
    // and the loop below removes the last slash. Callers compare the result with the stored folder
    // to detect a change.
    std::string normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

std::string CurrentFolder() {
    std::error_code error;
    fs::path path = fs::current_path(error);
    // The current folder can be unavailable, for example after it was deleted; the root then takes
    // its place.
    return error ? std::string("/") : path.string();
}

bool NameBefore(const std::string& a, const std::string& b) {
    int order = CompareText(a, b);
    // Names that CompareText finds equal, such as "README" and "Readme", are ordered by their
    // bytes, so the sorted order does not depend on the order in which the directory yields them.
    return order != 0 ? order < 0 : a < b;
}

}  // namespace forms

TFileListBox::TFileListBox(TComponent* owner) : TListBox(owner), directory_(forms::CurrentFolder()) { Update(); }

void TFileListBox::SetMask(const std::string& mask) {
    mask_ = mask;
    Update();
}

// Whether the folder exists is not checked here. Update shows an empty list for one it cannot
// read.
void TFileListBox::SetDirectory(const std::string& directory) {
    std::string normal = forms::NormalFolder(directory);
    if (normal == directory_) return;
    directory_ = normal;
    Update();
}

void TFileListBox::SetShowGlyphs(bool show) {
    showGlyphs_ = show;
    Update();
}

// Gives the full path of the selected row, or an empty string without a selection. The cast is
// needed because Items() is not available on a const object.
std::string TFileListBox::FileName() const {
    int index = ItemIndex();
    if (index < 0) return "";
    return forms::JoinPath(directory_, const_cast<TFileListBox*>(this)->Items().Get(index));
}

// Reads the folder again from disk, so it also serves as a refresh. Names starting with a dot and
// entries that are not regular files are dropped before the mask is applied.
void TFileListBox::Update() {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(directory_, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.empty() || name[0] == '.' || !it->is_regular_file(typeError)) continue;
        if (MatchesMask(name, mask_)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), forms::NameBefore);
    QListWidget* list = ListWidget();
    // Keeps clearing and refilling from being reported as selection changes.
    QSignalBlocker block(list);
    list->clear();
    QIcon glyph = showGlyphs_ && qApp != nullptr ? qApp->style()->standardIcon(QStyle::SP_FileIcon) : QIcon();
    for (const std::string& name : names) {
        auto* item = new QListWidgetItem(glyph, QString());
        forms::SetItemText(item, name);
        list->addItem(item);
    }
    // The rows may have changed completely, so no selection is kept, and FileName is empty until a
    // new one is made.
    SetItemIndex(-1);
}
