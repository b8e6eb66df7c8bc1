/*
 * Builds fonts and UTF-8 strings for metafile text and draws it. Strings are measured in bytes
 * throughout: Latin1ToUtf8 builds them through AppendUtf8, and PlayMetafileText passes the byte
 * length on. The font handle is the caller's to delete.
 */
#include "MetafileText.h"

#include <algorithm>
#include <cstring>

HFONT CreateMetafileFont(int height, int weight, bool italic, bool underline, bool strikeOut,
                         const std::string& face) {
    LOGFONTA font{};
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfItalic = italic;
    font.lfUnderline = underline;
    font.lfStrikeOut = strikeOut;
    // The array starts zeroed and its last byte is never written, so a longer face name is cut and
    // still ends in a null.
    std::memcpy(font.lfFaceName, face.data(), std::min(face.size(), sizeof font.lfFaceName - 1));
    return CreateFontIndirectA(&font);
}

void PlayMetafileText(HDC dc, int x, int y, const std::string& text) {
    if (!text.empty()) TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

void AppendUtf8(std::string& text, uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        // For example 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Latin1ToUtf8(const uint8_t* bytes, size_t count) {
    std::string text;
    // Only a lower bound, since bytes from 0x80 up take two.
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) AppendUtf8(text, bytes[i]);
    return text;
}
