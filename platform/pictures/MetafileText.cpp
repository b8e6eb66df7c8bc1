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
    std::memcpy(font.lfFaceName, face.data(), std::min(face.size(), sizeof font.lfFaceName - 1));
    return CreateFontIndirectA(&font);
}

void PlayMetafileText(HDC dc, int x, int y, const std::string& text) {
    if (!text.empty()) TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}
