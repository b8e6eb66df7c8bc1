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
#include "ZeroedMemory.h"

enum class MetaOp : uint8_t {
    // Coordinates
    SetMapMode,           // v0 mode
    SetWindowOrg,         // v0 x, v1 y
    SetWindowExt,         // v0 x, v1 y
    SetViewportOrg,       // v0 x, v1 y
    SetViewportExt,       // v0 x, v1 y
    OffsetWindowOrg,      // v0 x, v1 y
    OffsetViewportOrg,    // v0 x, v1 y
    ScaleWindowExt,       // v0 x numerator, v1 x denominator, v2 y numerator, v3 y denominator
    ScaleViewportExt,     // as ScaleWindowExt
    SetWorldTransform,    // f0..f5 the transform
    ModifyWorldTransform, // f0..f5 the transform, v0 how
    SaveDC,
    RestoreDC,            // v0 relative (negative) or absolute level
    // Modes and colours
    SetBkColor,           // v0 colour
    SetBkMode,            // v0 mode
    SetTextColor,         // v0 colour
    SetTextAlign,         // v0 alignment
    SetTextCharExtra,     // v0 logical units added after each character
    SetPolyFillMode,      // v0 mode
    SetRop2,              // v0 operation
    SetArcDirection,      // v0 direction
    SetMiterLimit,        // v0 the longest miter, in pen widths
    SetStretchBltMode,    // v0 mode
    SetBrushOrg,          // v0 x, v1 y: where pattern brushes' cells start, in device units
    // Lines and shapes; in a path they add to the path
    MoveTo,               // v0 x, v1 y
    LineTo,               // v0 x, v1 y
    Rectangle,            // v0..v3 left, top, right, bottom
    RoundRect,            // v0..v3 box, v4 corner width, v5 corner height
    Ellipse,              // v0..v3 box
    Arc,                  // v0..v3 box, v4, v5 start point, v6, v7 end point
    ArcTo,                // as Arc
    Chord,                // as Arc
    Pie,                  // as Arc
    AngleArc,             // v0, v1 centre, v2 radius, f0 start angle, f1 sweep, in degrees
    Polygon,              // points
    Polyline,             // points
    PolylineTo,           // points
    PolyBezier,           // points: the start, then three for each piece
    PolyBezierTo,         // points: three for each piece
    PolyPolygon,          // points, counts
    PolyPolyline,         // points, counts
    PolyDraw,             // points, counts: each point's type
    SetPixel,             // v0 x, v1 y, v2 colour
    Text,                 // v0 x, v1 y, v2 options, v3..v6 rectangle, counts: advances, text (UTF-8)
    // Paths
    BeginPath,
    EndPath,
    CloseFigure,
    AbortPath,
    FillPath,
    StrokePath,
    StrokeAndFillPath,
    WidenPath,
    SelectClipPath,       // v0 mode
    // Clipping and regions. Rectangles of regions are pairs of points: in
    // device units of the reference device for enhanced metafiles, logical
    // units for Windows metafiles, or none, taking the region object v1.
    IntersectClip,        // v0..v3 rectangle
    ExcludeClip,          // v0..v3 rectangle
    OffsetClip,           // v0 x, v1 y
    SelectClipRegion,     // v0 mode, v1 region slot, points
    FillRegion,           // v0 brush slot, v1 region slot, points
    FrameRegion,          // v0 brush slot, v1 region slot, v2 width, v3 height, points
    InvertRegion,         // v1 region slot, points
    PaintRegion,          // v1 region slot, points
    // Objects
    CreatePen,            // v0 slot, v1 style, v2 width, v3 colour, counts: dashes of a user style
    CreateBrush,          // v0 slot, v1 style, v2 colour, v3 hatch
    CreatePatternBrush,   // v0 slot, v1 monochrome, dib
    CreateFont,           // v0 slot, v1 height, v2 weight, v3 italic, v4 underline, v5 strike-out,
                          // v6 escapement, v7 width, text face
    CreateRegion,         // v0 slot, points
    CreatePalette,        // v0 slot, counts: the entries' colours
    SelectPalette,        // v0 slot
    CreateOther,          // v0 slot: an object this player does not draw with
    SelectObject,         // v0 slot
    SelectStock,          // v0 stock object number
    DeleteObject,         // v0 slot
    // Bitmaps
    StretchDIB,           // v0..v3 destination x, y, width, height; v4..v7 source; v8 raster op; dib;
                          // mask: a monochrome bitmap, at v9 x, y in `points`, where 1 bits draw
    KeyedBitmap,          // as StretchDIB, v8 the colour left out
    ParallelogramBitmap,  // as StretchDIB, the destination the parallelogram of the last three points
                          // (upper left, upper right, lower left); a mask's place before them
    AlphaBlend,           // as StretchDIB, v8 the blend function
    PatBlt,               // v0..v3 x, y, width, height; v8 raster op
    GradientFill,         // v0 mode; points: vertices; counts: their colours, then the shapes' vertex numbers
};

struct MetaRecord {
    MetaOp op{};
    int32_t v[10]{};
    float f[6]{};
    std::vector<TPoint> points;
    std::vector<int32_t> counts;
    std::string text;
    // A packed device-independent bitmap: its header, colours and bits.
    std::vector<uint8_t> dib, mask;
};

// What one loaded metafile holds.
struct MetafileRecords {
    bool enhanced = false;
    // A Windows metafile whose header gives its box: that box, not the
    // window its records set, is what is shown.
    bool placeable = false;
    TZeroedBytes file;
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

// Reads `count` palette entries (red, green, blue, flags) as colours.
class TFieldReader;
void ReadPaletteEntries(TFieldReader& record, size_t count, std::vector<int32_t>& colours);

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
