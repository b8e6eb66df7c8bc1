#pragma once
// Small rules shared by the painter's files.

#include "GIFPicture.h"

// The disposal method a painter applies: 0 none specified, 1 do not dispose,
// 2 restore to the background, 3 restore to what was there before. The
// undefined values 4 to 7 are treated as 1, so such a frame is still shown.
inline int PainterDisposal(int method) {
    return method >= TGIFGraphicControlExtension::DisposalNone && method <= TGIFGraphicControlExtension::DisposalPrevious ? method : TGIFGraphicControlExtension::DisposalKeep;
}

// Calls visit(tile) for each tile of `frame` when the picture is repeated at
// its own size (imageWidth x imageHeight) over `area`: the first tile at the
// area's corner plus the frame's position, column by column, while a tile's
// left edge is left of area.Right and its top edge above area.Bottom.
template <class Visit>
void ForEachFrameTile(const TRect& area, const TGIFSubImage& frame, int imageWidth, int imageHeight, Visit visit) {
    if (imageWidth <= 0 || imageHeight <= 0) return;
    for (int64_t x = int64_t(area.Left) + frame.Left(); x < area.Right; x += imageWidth)
        for (int64_t y = int64_t(area.Top) + frame.Top(); y < area.Bottom; y += imageHeight)
            visit(Bounds(int(x), int(y), frame.VisibleWidth(), frame.VisibleHeight()));
}
