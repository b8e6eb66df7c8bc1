/*
 * Formats messages, converts between numbers and text, compares and trims strings, splits paths
 * and does rounded arithmetic. The functions share no state. The parsers go through Trim and
 * report bad input as an EConvertError whose message is built by Format. Case handling covers
 * ASCII letters only, so the bytes of accented UTF-8 characters pass through unchanged.
 */
#include "SysUtils.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

void Abort() { throw EAbort(platform_messages::OperationAborted); }

namespace {

// A string argument is inserted whatever the conversion letter is. For an integer, 'x' gives
// lower-case hexadecimal (255 becomes "ff"), 'u' reads the value as unsigned 64-bit, and other
// letters give signed decimal.
void AppendArg(std::string& out, const FormatArg& arg, char conversion) {
    if (const auto* text = std::get_if<std::string_view>(&arg)) {
        out += *text;
        return;
    }
    long long value = std::get<long long>(arg);
    char buffer[32];
    int base = conversion == 'x' ? 16 : 10;
    auto end = conversion == 'u' ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned long long>(value), base)
                                 : std::to_chars(buffer, buffer + sizeof buffer, value, base);
    // to_chars writes no terminating zero, so the end pointer sets the length.
    out.append(buffer, end.ptr);
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Arguments are taken in order, one for each conversion other than %%. Too few throw
// EConvertError; surplus ones are ignored.
std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(pattern.size() + 16);
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A lone '%' at the very end is copied as text.
        if (c != '%' || i + 1 == pattern.size()) {
            out += c;
            continue;
        }
        char conversion = pattern[++i];
        if (conversion == '%') {
            out += '%';
        } else if (next == args.end()) {
            throw EConvertError("Format '" + std::string(pattern) + "' incorrect ou incompatible avec l'argument");
        } else {
            AppendArg(out, *next++, conversion);
        }
    }
    return out;
}

int StrToInt(const std::string& text) {
    std::string trimmed = Trim(text);
    int value = 0;
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    // from_chars accepts a leading '-' but not '+', so the plus is skipped by hand.
    if (first != last && *first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // Refuses blank text, values outside int, and trailing characters: for "12a" parsing stops at
    // 'a', before last.
    if (first == last || ec != std::errc() || ptr != last)
        throw EConvertError(Format(platform_messages::InvalidInteger, {text}));
    return value;
}

// Only a conversion failure yields the fallback; other exceptions pass through.
int StrToIntDef(const std::string& text, int fallback) {
    try {
        return StrToInt(text);
    } catch (const EConvertError&) {
        return fallback;
    }
}

std::string IntToStr(long long value) { return std::to_string(value); }

double StrToFloat(const std::string& text) {
    std::string trimmed = Trim(text);
    double value = 0;
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    if (first != last && *first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The whole text must be consumed: "1.5" and "1e3" pass, while "1,5" stops at the comma and
    // throws.
    if (first == last || ec != std::errc() || ptr != last)
        throw EConvertError(Format(platform_messages::InvalidFloat, {text}));
    return value;
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

// The sign gives the order; the size of the result means nothing. Bytes compare as unsigned, which
// puts non-ASCII text after ASCII. When one text is a prefix of the other the shorter comes first:
// "ab" against "ABC" gives -1.
int CompareText(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int d = static_cast<unsigned char>(AsciiUpper(a[i])) - static_cast<unsigned char>(AsciiUpper(b[i]));
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

// Strips control characters such as tabs and line ends as well as spaces. The unsigned cast keeps
// UTF-8 bytes from 0x80 up from looking negative and being stripped.
std::string Trim(std::string_view text) {
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return std::string(text.substr(first, last - first));
}

std::string ExtractFileName(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Keeps the final slash, so this result followed by ExtractFileName gives the path back.
std::string ExtractFilePath(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileExt(std::string_view path) {
    // Searching the file name alone keeps a dot in a folder name from counting: "a.b/c" has no
    // extension.
    std::string name = ExtractFileName(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder, so "a.b/c" with ".txt" becomes "a.b/c.txt".
    // The new extension brings its own dot; an empty one removes the old.
    size_t cut = (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) ? path.size() : dot;
    return std::string(path.substr(0, cut)) + std::string(extension);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string out(path);
    // An empty path becomes "/", the root folder.
    if (out.empty() || out.back() != '/') out += '/';
    return out;
}

// stat follows symbolic links, so a link to a regular file counts; a folder does not.
bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// nearbyint follows the current rounding mode; under the default one 2.5 gives 2 and 3.5 gives 4.
long long Round(double value) { return static_cast<long long>(std::nearbyint(value)); }

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long product = static_cast<long long>(a) * b;
    // c is widened before it is negated, because the lowest int has no positive counterpart in 32
    // bits.
    long long half = (c < 0 ? -static_cast<long long>(c) : c) / 2;
    // Round half away from zero, as the platform's MulDiv does.
    bool negative = (product < 0) != (c < 0);
    // Division truncates towards zero, so half the divisor is added to the magnitude and the sign
    // is restored afterwards. For -7 * 1 / 2, (7 + 1) / 2 is 4 and the result is -4.
    long long magnitude = (product < 0 ? -product : product) + half;
    long long quotient = magnitude / (c < 0 ? -static_cast<long long>(c) : c);
    long long result = negative ? -quotient : quotient;
    // A result beyond 32 bits is -1, as for a zero divisor.
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return static_cast<int>(result);
}
