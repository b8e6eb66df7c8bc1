/*
 * Keeps lists of text lines and converts them to and from text, streams and files. TStrings does
 * this through the Count, Get, Insert and Clear of the concrete list, so loading ends in SetText
 * and saving starts from Text. TStringList stores the lines in lines_ and reports modifications
 * through Changed. Its comparisons ignore ASCII case, and sorted_ decides whether Add appends or
 * searches for a place.
 */
#include "Classes.h"

#include <algorithm>

int TStrings::Add(const std::string& text) {
    Insert(Count(), text);
    return Count() - 1;
}

int TStrings::IndexOf(const std::string& text) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Get(i), text)) return i;
    return -1;
}

void TStrings::AddStrings(const TStrings& strings) {
    for (int i = 0; i < strings.Count(); ++i) Add(strings.Get(i));
}

// Each line gets a line end, the last one too: "a" and "b" give "a\r\nb\r\n". SetText reads that
// back as the same two lines.
std::string TStrings::Text() const {
    std::string out;
    for (int i = 0; i < Count(); ++i) out += Get(i) + "\r\n";
    return out;
}

// Accepts CR, LF and CRLF, mixed. "a\r\n\nb" gives "a", an empty line and "b"; a final line end
// adds no empty line.
void TStrings::SetText(const std::string& text) {
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            Add(text.substr(start));
            break;
        }
        Add(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
}

void TStrings::Assign(const TPersistent* source) {
    if (const auto* strings = dynamic_cast<const TStrings*>(source)) {
        // Without this, Clear would empty the very list that is about to be copied.
        if (strings == this) return;
        Clear();
        AddStrings(*strings);
        return;
    }
    TPersistent::Assign(source);
}

// Reads from the stream's current position, not from its start. The text is cut to the count Read
// returned, so a short read is no error.
void TStrings::LoadFromStream(TStream& stream) {
    int64_t size = stream.Size() - stream.Position();
    std::string text(static_cast<size_t>(std::max<int64_t>(0, size)), '\0');
    text.resize(static_cast<size_t>(stream.Read(text.data(), static_cast<int64_t>(text.size()))));
    SetText(text);
}

void TStrings::SaveToStream(TStream& stream) const {
    std::string text = Text();
    stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStrings::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TStrings::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

std::string TStringList::Get(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return lines_[index];
}

void TStringList::Put(int index, const std::string& text) {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    lines_[index] = text;
    Changed();
}

// An index equal to Count() is valid: that is how TStrings::Add appends.
void TStringList::Insert(int index, const std::string& text) {
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    lines_.insert(lines_.begin() + index, text);
    Changed();
}

void TStringList::Delete(int index) {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    lines_.erase(lines_.begin() + index);
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list does not fire OnChange.
    if (lines_.empty()) return;
    lines_.clear();
    Changed();
}

// In a sorted list the line goes after its equals: adding "b" to "a", "B", "c" gives index 2. The
// binary search relies on lines_ being in CompareText order. Insert reports the change.
int TStringList::Add(const std::string& text) {
    if (!sorted_) return TStrings::Add(text);
    auto at = std::upper_bound(lines_.begin(), lines_.end(), text,
                               [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    int index = static_cast<int>(at - lines_.begin());
    Insert(index, text);
    return index;
}

int TStringList::IndexOf(const std::string& text) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(lines_[i], text)) return i;
    return -1;
}

// Sorts before the flag is set, so that Add finds the order it needs. Switching off leaves the
// lines as they stand.
void TStringList::SetSorted(bool sorted) {
    if (sorted && !sorted_) Sort();
    sorted_ = sorted;
}

// Lines that differ only in case keep their relative order. sorted_ is not touched, so a later Add
// to an unsorted list still appends.
void TStringList::Sort() {
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    Changed();
}

void TStringList::Changed() {
    if (OnChange) OnChange(this);
}
