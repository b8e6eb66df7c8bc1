// The colour table of the device-independent bitmap selected into a context.

#include <algorithm>

#include "GdiObjects.h"

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors) {
    std::shared_ptr<DeviceContext> context = gdi::FindDC(dc);
    if (context == nullptr || colors == nullptr) return 0;
    const gdi::Surface* surface = context->Target();
    // Monochrome and display bitmaps carry no table of their own.
    if (surface == nullptr || !surface->Indexed() || surface->monochrome || surface->device) return 0;
    size_t available = surface->colors.size();
    if (start >= available) return 0;
    UINT copied = static_cast<UINT>(std::min<size_t>(count, available - start));
    std::copy_n(surface->colors.begin() + start, copied, colors);
    return copied;
}
