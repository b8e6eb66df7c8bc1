// System colours and rectangle helpers.

#include <algorithm>

#include "Graphics.h"

TColor ColorToRGB(TColor color) {
    if ((static_cast<uint32_t>(color) & 0xFF000000u) != 0xFF000000u) return color;
    // The platform's classic scheme, by system colour index.
    static constexpr TColor kSystemColors[] = {
        0xC0C0C0,  // scroll bar
        0x808000,  // desktop background
        0x800000,  // active caption
        0x808080,  // inactive caption
        0xC0C0C0,  // menu
        0xFFFFFF,  // window
        0x000000,  // window frame
        0x000000,  // menu text
        0x000000,  // window text
        0xFFFFFF,  // caption text
        0xC0C0C0,  // active border
        0xC0C0C0,  // inactive border
        0x808080,  // application workspace
        0x800000,  // highlight
        0xFFFFFF,  // highlight text
        0xC0C0C0,  // button face
        0x808080,  // button shadow
        0x808080,  // grey text
        0x000000,  // button text
        0xC0C0C0,  // inactive caption text
        0xFFFFFF,  // button highlight
        0x000000,  // 3-D dark shadow
        0xC0C0C0,  // 3-D light
        0x000000,  // tooltip text
        0xE1FFFF,  // tooltip background
    };
    uint32_t index = static_cast<uint32_t>(color) & 0xFFu;
    if (index >= std::size(kSystemColors)) return clBlack;
    return kSystemColors[index];
}

bool IsRectEmpty(const TRect& rect) { return rect.Right <= rect.Left || rect.Bottom <= rect.Top; }

bool IntersectRect(TRect& result, const TRect& a, const TRect& b) {
    result = TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                   std::min(a.Bottom, b.Bottom)};
    if (IsRectEmpty(result)) {
        result = TRect{};
        return false;
    }
    return true;
}

bool UnionRect(TRect& result, const TRect& a, const TRect& b) {
    if (IsRectEmpty(a)) result = b;
    else if (IsRectEmpty(b)) result = a;
    else
        result = TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                       std::max(a.Bottom, b.Bottom)};
    if (IsRectEmpty(result)) {
        result = TRect{};
        return false;
    }
    return true;
}

bool PtInRect(const TRect& rect, const TPoint& point) {
    return point.X >= rect.Left && point.X < rect.Right && point.Y >= rect.Top && point.Y < rect.Bottom;
}

void OffsetRect(TRect& rect, int dx, int dy) {
    rect.Left += dx;
    rect.Right += dx;
    rect.Top += dy;
    rect.Bottom += dy;
}
