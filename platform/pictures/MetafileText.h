#pragma once
// Text records of metafiles: their fonts and their drawing.

#include <string>

#include "Windows.h"

// A font of `height` device pixels (negative: character height, as in the
// files) with the record's weight, italic, underline and strike-out.
HFONT CreateMetafileFont(int height, int weight, bool italic, bool underline, bool strikeOut,
                         const std::string& face);
// Draws UTF-8 text at a device point with the selected font and colours.
void PlayMetafileText(HDC dc, int x, int y, const std::string& text);
