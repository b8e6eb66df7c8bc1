// The blit calls: coordinates mapped through each context, then the one
// pixel engine.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "PixelEngine.h"

using namespace gdi;

namespace {

// Saturates instead of wrapping: 2147483647 + 10 becomes 2147483647, not a negative coordinate.
int ClampToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Maps a logical rectangle (origin and signed extents) to device pixels.
void MapExtent(const Mapping& mapping, int& x, int& y, int& width, int& height) {
    // Maps both corners and subtracts, rather than scaling the extents, so neighbouring rectangles
    // still meet after rounding. Under a mapping that doubles, x 10 and width 5 become 20 and 30 -
    // 20 = 10. The far corner must be computed before x and y are overwritten, and a mirrored axis
    // gives a negative extent.
    int x2 = mapping.X(ClampToInt(int64_t(x) + width)), y2 = mapping.Y(ClampToInt(int64_t(y) + height));
    x = mapping.X(x);
    y = mapping.Y(y);
    width = x2 - x;
    height = y2 - y;
}

// A request whose destination is the logical rectangle in device pixels.
BlitRequest RequestTo(const Mapping& mapping, int x, int y, int width, int height) {
    BlitRequest request;
    request.x = x;
    request.y = y;
    request.width = width;
    request.height = height;
    MapExtent(mapping, request.x, request.y, request.width, request.height);
    return request;
}

// The shared path of the four blit calls below that take contexts and a raster operation. It
// returns 0 with the last error set when a needed handle or the mask is unusable, and otherwise
// passes on the engine's result.
BOOL DoBlit(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
            int sourceHeight, HBITMAP mask, int maskX, int maskY, DWORD foreRop, DWORD backRop) {
    auto destDC = FindDC(dest);
    if (!destDC) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    BlitRequest request = RequestTo(destDC->state.mapping, x, y, width, height);
    request.foreRop = foreRop;
    request.backRop = backRop;
    // The request holds only raw pointers, so these owners live out here to keep the source
    // context and mask alive until Blit returns.
    std::shared_ptr<DeviceContext> sourceDC;
    std::shared_ptr<Surface> maskSurface;
    // The source handle is looked up only if an operation reads it, which lets PatBlt pass null.
    // The background operation counts only when a mask can select it.
    if (RopUsesSource(foreRop) || (mask != nullptr && RopUsesSource(backRop))) {
        sourceDC = FindDC(source);
        if (!sourceDC) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        // A screen has no pixels to read.
        if (sourceDC->Target() == nullptr) return 1;
        request.source = sourceDC->Target();
        request.sourceBkColor = ResolveColor(*sourceDC, sourceDC->state.bkColor);
        request.sourceX = sourceX;
        request.sourceY = sourceY;
        request.sourceWidth = sourceWidth;
        request.sourceHeight = sourceHeight;
        // The source rectangle goes through the source context's mapping, which may differ from
        // the destination's.
        MapExtent(sourceDC->state.mapping, request.sourceX, request.sourceY, request.sourceWidth,
                  request.sourceHeight);
    }
    if (mask != nullptr) {
        maskSurface = SurfaceOf(mask);
        // Only a bitmap of one bit per pixel can serve as the mask.
        if (!maskSurface || maskSurface->bits != 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        request.mask = maskSurface.get();
        // Mask offsets are used as given; neither context's mapping applies to them.
        request.maskX = maskX;
        request.maskY = maskY;
    }
    return Blit(*destDC, request) ? 1 : 0;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    // Source and destination share the same logical extents, but differing mappings can still make
    // this a stretch.
    return DoBlit(dest, x, y, width, height, source, sourceX, sourceY, width, height, nullptr, 0, 0, rop, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) {
    return DoBlit(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, nullptr, 0, 0, rop,
                  rop);
}

BOOL MaskBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, HBITMAP mask,
             int maskX, int maskY, DWORD rop4) {
    // For 0xAACC0020 the foreground is 0x00CC0020 and the background 0x00AA0000: the top byte
    // moves down to the place of the index byte, and the low word stays zero.
    DWORD fore = rop4 & 0x00FFFFFFu;
    // The background operation's index byte sits in the top byte.
    DWORD back = ((rop4 >> 8) & 0x00FF0000u);
    // Without a mask one operation covers the whole rectangle, so the top byte of rop4 is ignored.
    if (mask == nullptr) back = fore;
    return DoBlit(dest, x, y, width, height, source, sourceX, sourceY, width, height, mask, maskX, maskY, fore, back);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    // There is no source here, so an operation that needs one is refused as a bad parameter before
    // DoBlit could report a bad handle.
    if (RopUsesSource(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return DoBlit(dc, x, y, width, height, nullptr, 0, 0, width, height, nullptr, 0, 0, rop, rop);
}

namespace {

// The pixel layout of an uncompressed device-independent bitmap, or pfCustom.
TPixelFormat DibFormat(const BITMAPINFO& info) {
    const BITMAPINFOHEADER& header = info.bmiHeader;
    DWORD masks[3];
    // With BI_BITFIELDS, three DWORD channel masks stand where the colour table would begin. They
    // mean nothing for the other compressions, whose branches do not consult them.
    std::memcpy(masks, info.bmiColors, sizeof masks);
    switch (header.biBitCount) {
        case 1: case 4: case 8: case 24:
            return header.biCompression == BI_RGB ? FormatOfBits(header.biBitCount) : TPixelFormat::pfCustom;
        case 16:
            // Without masks, 16-bit pixels have five bits per channel; the layout with six green
            // bits is recognised only by its masks.
            if (header.biCompression == BI_RGB) return TPixelFormat::pf15bit;
            if (header.biCompression != BI_BITFIELDS) return TPixelFormat::pfCustom;
            if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) return TPixelFormat::pf15bit;
            if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) return TPixelFormat::pf16bit;
            return TPixelFormat::pfCustom;
        case 32:
            if (header.biCompression == BI_RGB) return TPixelFormat::pf32bit;
            if (header.biCompression == BI_BITFIELDS && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)
                return TPixelFormat::pf32bit;
            return TPixelFormat::pfCustom;
        default: return TPixelFormat::pfCustom;
    }
}

}  // namespace

// Copies the caller's bitmap into a temporary top-down surface and blits from that. The result is
// the number of source rows requested, or 0 on failure.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    auto destDC = FindDC(dc);
    // Null bits are accepted when the operation does not read the source.
    if (!destDC || info == nullptr || (bits == nullptr && RopUsesSource(rop))) return 0;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    TPixelFormat format = DibFormat(*info);
    // INT32_MIN is refused because its negation, needed below for the row count, does not fit in
    // an int.
    if (format == TPixelFormat::pfCustom || header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN)
        return 0;
    int rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    auto surface = TryNewSurface(header.biWidth, rows, format);
    if (!surface) return 0;
    if (surface->Indexed()) {
        // A biClrUsed of zero means a full colour table, and a larger count is cut to what the
        // surface holds, so the loop cannot write past its colours.
        size_t count = header.biClrUsed != 0 ? std::min<size_t>(header.biClrUsed, surface->colors.size())
                                             : surface->colors.size();
        surface->usedColors = std::max<size_t>(count, 1);
        for (size_t i = 0; i < count; ++i) {
            if (usage == DIB_PAL_COLORS) {
                WORD index;
                // With DIB_PAL_COLORS the table holds packed 16-bit palette indices instead of
                // colours, so entry 3 is read at byte 6. They are resolved through the destination
                // context.
                std::memcpy(&index, reinterpret_cast<const uint8_t*>(info->bmiColors) + 2 * i, sizeof index);
                COLORREF color = ResolveColor(*destDC, PALETTEINDEX(index));
                // RGBQUAD stores blue first, the reverse of the order in a COLORREF.
                surface->colors[i] = RGBQUAD{GetBValue(color), GetGValue(color), GetRValue(color), 0};
            } else {
                surface->colors[i] = info->bmiColors[i];
                surface->colors[i].rgbReserved = 0;
            }
        }
    }
    if (bits != nullptr) {
        const auto* source = static_cast<const uint8_t*>(bits);
        for (int row = 0; row < rows; ++row) {
            // Positive heights store the bottom row first.
            int top = header.biHeight > 0 ? rows - 1 - row : row;
            // The caller's rows must have the same stride as the surface. In a bottom-up bitmap of
            // 3 rows, stored row 0 lands in surface row 2.
            std::memcpy(surface->Row(top), source + surface->stride * row, static_cast<size_t>(surface->stride));
        }
    }
    BlitRequest request = RequestTo(destDC->state.mapping, x, y, width, height);
    request.source = surface.get();
    // The source rectangle is in bitmap pixels and is not mapped. For a bottom-up bitmap of 100
    // rows, sourceY 10 and height 20 give 100 - 10 - 20 = 70, the top of the same band in the
    // top-down surface.
    request.sourceX = sourceX;
    // Source rows of a bottom-up bitmap count from its bottom.
    request.sourceY = header.biHeight > 0 ? ClampToInt(int64_t(rows) - sourceY - sourceHeight) : sourceY;
    request.sourceWidth = sourceWidth;
    request.sourceHeight = sourceHeight;
    request.foreRop = request.backRop = rop;
    if (!Blit(*destDC, request)) return 0;
    // A negative height mirrors the picture but still counts its rows. The 64-bit step lets
    // INT32_MIN be negated, after which the result is clamped to INT32_MAX.
    return ClampToInt(std::abs(int64_t(sourceHeight)));
}
