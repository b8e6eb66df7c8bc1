#include "MailMessage.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

namespace {

// CR, LF and tab fail as well as non-ASCII bytes, so a subject with a line break gets encoded
// instead of starting a new header line. Empty text passes.
bool IsPlainPrintable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F;
    });
}

std::string LowerAscii(std::string text) {
    // The cast matters: tolower is undefined for the negative values a plain char may have.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string ExtensionOf(const std::string& fileName) {
    // "a.tar.GZ" gives "gz". Without a dot the result is empty and matches no entry in the type
    // table.
    size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : LowerAscii(fileName.substr(dot + 1));
}

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates
// or values past U+10FFFF.
bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
        unsigned char lead = byte(i);
        size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((byte(i + k) & 0xC0) != 0x80) return false;
        if (length >= 3) {
            unsigned char second = byte(i + 1);
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
                (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
                return false;
        }
        i += length;
    }
    return true;
}

// RFC 2231 parameter value: the name's own bytes, every one outside the
// attribute characters percent-encoded, declared UTF-8 when they are, and
// otherwise ISO-8859-1, as mail clients read a name that is not UTF-8.
std::string EncodeParameterValue(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = IsUtf8(value) ? "UTF-8''" : "ISO-8859-1''";
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string FileNameParameters(const std::string& fileName) {
    // A quote or backslash would need escaping within the quotes, so such names take the encoded
    // form although they are printable.
    bool plain = IsPlainPrintable(fileName) && fileName.find_first_of("\"\\") == std::string::npos;
    if (plain) return "filename=\"" + fileName + "\"";
    return "filename*=" + EncodeParameterValue(fileName);
}

std::string AddressList(const std::vector<std::string>& addresses) {
    std::string out;
    for (const auto& address : addresses) {
        // The blank after the line break marks a continuation line, so the list stays one header
        // with one address per line.
        if (!out.empty()) out += ",\r\n ";
        out += address;
    }
    return out;
}

std::string FromHeader(const OutgoingMail& mail) {
    if (mail.fromName.empty()) return mail.fromAddress;
    std::string name = EncodeHeaderText(mail.fromName);
    // Unchanged text was plain and gets quoted, since a comma in a bare name would read as a
    // separator. An encoded word has to stay outside quotes, where readers decode it.
    if (name == mail.fromName) {
        std::string quoted;
        for (char c : name) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        name = "\"" + quoted + "\"";
    }
    return name + " <" + mail.fromAddress + ">";
}

// Every CR, LF or CR LF becomes CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // Skipping the LF of a pair keeps "a\r\nb" at one break; "a\n\rb" gives two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// The note text as a text part: 7bit when it is plain ASCII with short lines,
// base64 of its UTF-8 bytes otherwise.
std::string TextPart(const std::string& body) {
    std::string text = WithCrLf(body);
    bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return (u >= 0x20 && u < 0x7F) || c == '\r' || c == '\n' || c == '\t';
    });
    size_t longest = 0, run = 0;
    for (char c : text) {
        run = (c == '\n' || c == '\r') ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    std::string part = "Content-Type: text/plain; charset=UTF-8\r\n";
    // 998 is the longest line the mail format allows, its CR LF not counted; one character more
    // sends the body as base64.
    if (plain && longest <= 998) return part + "Content-Transfer-Encoding: 7bit\r\n\r\n" + text + "\r\n";
    return part + "Content-Transfer-Encoding: base64\r\n\r\n" +
           EncodeBase64(reinterpret_cast<const uint8_t*>(text.data()), text.size()) + "\r\n";
}

}  // namespace

bool IsValidMailAddress(const std::string& address) {
    // The search from the end here and the one from the front in the last line agree only when
    // there is a single '@'.
    size_t at = address.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == address.size() || address.size() > 254) return false;
    if (address[0] == '-') return false;  // never mistaken for a program option
    for (unsigned char c : address) {
        if (c <= 0x20 || c >= 0x7F) return false;
        if (std::string_view("<>()[]\\,;:\"").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return address.find('@') == at;
}

// Packs three bytes into 24 bits and writes them as four 6-bit digits. "Hi" (48 69) gives
// 0x486900, digits 18, 6 and 36, so "SGk=". A lineLength of 0 means no breaks; other values must
// be multiples of four, as the column grows by four and is compared for equality.
std::string EncodeBase64(const uint8_t* data, size_t size, size_t lineLength) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(size * 4 / 3 + size / 38 + 8);
    size_t column = 0;
    for (size_t i = 0; i < size; i += 3) {
        uint32_t chunk = uint32_t(data[i]) << 16;
        if (i + 1 < size) chunk |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < size) chunk |= data[i + 2];
        char quad[4] = {alphabet[(chunk >> 18) & 63], alphabet[(chunk >> 12) & 63],
                        i + 1 < size ? alphabet[(chunk >> 6) & 63] : '=', i + 2 < size ? alphabet[chunk & 63] : '='};
        // Breaking before a group, not after one, means the output never ends in a line break;
        // callers add their own. At 76 characters a line holds 57 input bytes.
        if (lineLength != 0 && column == lineLength) {
            out += "\r\n";
            column = 0;
        }
        out.append(quad, 4);
        column += 4;
    }
    return out;
}

std::string EncodeHeaderText(const std::string& text) {
    // Plain text containing "=?" is encoded too, or a reader might take it for an encoded word.
    if (IsPlainPrintable(text) && text.find("=?") == std::string::npos) return text;
    // Encoded words of at most 45 bytes each keep every line under 76 characters.
    std::string out;
    for (size_t start = 0; start < text.size();) {
        // 45 bytes make 60 base64 characters, 72 with the wrapping. A cut inside a UTF-8 character
        // moves back to its first byte, because each encoded word must decode by itself: for a
        // character in bytes 44 and 45, end drops from 45 to 44.
        size_t end = std::min(text.size(), start + 45);
        while (end < text.size() && end > start && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        // Readers drop the white space between neighbouring encoded words, so the pieces join
        // without a gap.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" +
               EncodeBase64(reinterpret_cast<const uint8_t*>(text.data() + start), end - start, 0) + "?=";
        start = end;
    }
    return out;
}

std::string ContentTypeForFile(const std::string& fileName) {
    static const std::pair<const char*, const char*> types[] = {
        {"gif", "image/gif"},   {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"},
        {"jfif", "image/jpeg"}, {"png", "image/png"},       {"bmp", "image/bmp"},   {"dib", "image/bmp"},
        {"tif", "image/tiff"},  {"tiff", "image/tiff"},     {"pcx", "image/x-pcx"}, {"tga", "image/x-tga"},
        {"psd", "image/vnd.adobe.photoshop"},               {"ico", "image/vnd.microsoft.icon"},
        {"wmf", "image/wmf"},   {"emf", "image/emf"},       {"pcd", "image/x-photo-cd"},
        {"txt", "text/plain"},  {"pdf", "application/pdf"},
    };
    // The extension arrives in lower case, so table entries must be lower case to match.
    std::string extension = ExtensionOf(fileName);
    for (const auto& [ext, type] : types)
        if (extension == ext) return type;
    return "application/octet-stream";
}

std::string BuildMimeMessage(const OutgoingMail& mail, const std::string& date, const std::string& messageId,
                             const std::string& boundary, bool withBcc) {
    std::string out;
    if (!mail.fromAddress.empty()) out += "From: " + FromHeader(mail) + "\r\n";
    if (!mail.to.empty()) out += "To: " + AddressList(mail.to) + "\r\n";
    if (!mail.cc.empty()) out += "Cc: " + AddressList(mail.cc) + "\r\n";
    if (withBcc && !mail.bcc.empty()) out += "Bcc: " + AddressList(mail.bcc) + "\r\n";
    if (!mail.subject.empty()) out += "Subject: " + EncodeHeaderText(mail.subject) + "\r\n";
    out += "Date: " + date + "\r\n";
    out += "Message-ID: " + messageId + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    // The quotes are needed for a boundary that contains '='. The empty line ends the headers.
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "This is a multi-part message in MIME format.\r\n";
    out += "--" + boundary + "\r\n" + TextPart(mail.body);
    for (const auto& attachment : mail.attachments) {
        std::string type = ContentTypeForFile(attachment.fileName);
        std::string parameters = FileNameParameters(attachment.fileName);
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " + type + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; " + parameters + "\r\n\r\n";
        // An empty file adds no base64 text but still gets its part. The closing CR LF counts as
        // part of the boundary line that follows.
        out += EncodeBase64(attachment.bytes.data(), attachment.bytes.size()) + "\r\n";
    }
    // The two trailing dashes mark the end of the last part.
    out += "--" + boundary + "--\r\n";
    return out;
}

std::string CurrentMailDate() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    // UTC goes with the fixed +0000 below. The names come from tables because mail dates are in
    // English whatever the locale.
    gmtime_r(&now, &utc);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buffer;
}

std::string RandomToken() {
    std::random_device device;
    std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device());
    char buffer[64];
    auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    // The clock in hex, a dot and 16 random digits: two tokens from the same tick still differ by
    // the random half. At most 33 characters, so a boundary with its 11-character prefix stays
    // below MIME's limit of 70.
    std::snprintf(buffer, sizeof buffer, "%llx.%016llx", static_cast<unsigned long long>(ticks),
                  static_cast<unsigned long long>(random()));
    return buffer;
}

std::string NewMessageId(const std::string& domain) {
    return "<" + RandomToken() + "@" + (domain.empty() ? "localhost" : domain) + ">";
}
