#pragma once
// Both metafile kinds read into one list of drawing records in the file's
// logical coordinates, which the player maps onto the target rectangle.

#include <cstdint>
#include <string>
#include <vector>

#include "CheckedSize.h"
#include "Graphics.h"
#include "Metafile.h"
#include "PictureMessages.h"
#include "SysUtils.h"

enum class MetaOp : uint8_t {
    SetMapMode,      // v0 mode
    SetWindowOrg,    // v0 x, v1 y
    SetWindowExt,    // v0 x, v1 y
    SetViewportOrg,  // v0 x, v1 y
    SetViewportExt,  // v0 x, v1 y
    SetBkColor,      // v0 colour
    SetBkMode,       // v0 mode
    SetTextColor,    // v0 colour
    SetTextAlign,    // v0 alignment
    SetPolyFillMode, // v0 mode
    MoveTo,          // v0 x, v1 y
    LineTo,          // v0 x, v1 y
    Rectangle,       // v0..v3 left, top, right, bottom
    RoundRect,       // v0..v3 box, v4 corner width, v5 corner height
    Ellipse,         // v0..v3 box
    Polygon,         // points
    Polyline,        // points
    PolyPolygon,     // points, counts
    SetPixel,        // v0 x, v1 y, v2 colour
    Text,            // v0 x, v1 y, text (UTF-8)
    IntersectClip,   // v0..v3 rectangle
    SaveDC,
    RestoreDC,       // v0 relative (negative) or absolute level
    CreatePen,       // v0 slot, v1 style, v2 width, v3 colour
    CreateBrush,     // v0 slot, v1 style, v2 colour, v3 hatch
    CreateFont,      // v0 slot, v1 height, v2 weight, v3 italic, v4 underline, v5 strike-out, text face
    CreateOther,     // v0 slot: an object this player does not draw with
    SelectObject,    // v0 slot
    SelectStock,     // v0 stock object number
    DeleteObject,    // v0 slot
    StretchDIB,      // v0..v3 destination x, y, width, height; v4..v7 source; v8 raster op; dib
    PatBlt,          // v0..v3 x, y, width, height; v8 raster op
};

struct MetaRecord {
    MetaOp op{};
    int32_t v[9]{};
    std::vector<TPoint> points;
    std::vector<int32_t> counts;
    std::string text;
    // A packed device-independent bitmap: its header, colours and bits.
    std::vector<uint8_t> dib;
};

// What one loaded metafile holds.
struct MetafileRecords {
    bool enhanced = false;
    std::vector<uint8_t> file;
    std::vector<MetaRecord> records;
    // The picture's area: for a Windows metafile in its logical units, for an
    // enhanced one in the pixels of its reference device.
    double frameLeft = 0, frameTop = 0, frameWidth = 0, frameHeight = 0;
    // The reference device's pixels per millimetre (enhanced metafiles).
    double pixelsPerMmX = 96 / 25.4, pixelsPerMmY = 96 / 25.4;
    // The size in screen pixels.
    int width = 0, height = 0;
};

// The readers' two errors: a damaged record, and a file that ends inside one.
[[noreturn]] inline void InvalidMetafile() { throw EInvalidGraphic(picture_messages::InvalidMetafile); }
[[noreturn]] inline void TruncatedMetafile() { throw EReadError(platform_messages::ReadError); }

// More records than this would take more memory than one bitmap may.
inline constexpr size_t MaxRecordCount = size_t(MaxBitmapBytes) / sizeof(MetaRecord);

inline MetaRecord& AddRecord(MetafileRecords& records, MetaOp op) {
    if (records.records.size() >= MaxRecordCount) InvalidMetafile();
    records.records.emplace_back();
    records.records.back().op = op;
    return records.records.back();
}

// The readers fill `records` from `records.file`; damaged records raise
// EInvalidGraphic, a file that ends inside a record EReadError.
void ReadWindowsMetafile(MetafileRecords& records);
void ReadEnhancedMetafile(MetafileRecords& records);
bool IsEnhancedMetafile(const uint8_t* data, size_t size);

// How many bytes from the start belong to the metafile: its header and its
// records, each by its own size, up to the end record or the end of the
// stream. A header that the reader refuses ends the walk with the bytes that
// show it; records passing the bitmap ceiling raise EInvalidGraphic.
class TStreamBytes;
size_t WindowsMetafileExtent(TStreamBytes& file);
size_t EnhancedMetafileExtent(TStreamBytes& file);

// Plays the records into `rect` of the canvas.
void PlayMetafile(const MetafileRecords& records, TCanvas& canvas, const TRect& rect);

// The screen's logical inch, in which metafile sizes become pixels.
inline constexpr int ScreenPixelsPerInch = 96;
