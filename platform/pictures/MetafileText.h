#pragma once
// Text records of metafiles: their fonts and their drawing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Windows.h"

// A font of `height` device pixels (negative: character height, as in the
// files) with the record's weight, italic, underline and strike-out.
HFONT CreateMetafileFont(int height, int weight, bool italic, bool underline, bool strikeOut,
                         const std::string& face);
// Draws UTF-8 text at a device point with the selected font and colours.
void PlayMetafileText(HDC dc, int x, int y, const std::string& text);

// Appends one code point to UTF-8 text.
void AppendUtf8(std::string& text, uint32_t code);
// Single-byte text of the files' character set, taken as Latin-1.
std::string Latin1ToUtf8(const uint8_t* bytes, size_t count);
