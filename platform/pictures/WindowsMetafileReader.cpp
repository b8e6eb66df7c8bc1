// Windows metafiles: an optional placeable header (a key, the picture's
// bounds and its units per inch), the metafile header, then records of a
// size in 16-bit words, a function number and parameters stored, for most
// drawing functions, in reverse order (y before x, bottom before top).

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CheckedSize.h"
#include "FieldReader.h"
#include "MetafileRecords.h"
#include "MetafileText.h"
#include "PackedDib.h"
#include "PictureMessages.h"
#include "StreamBytes.h"

namespace {

constexpr uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr size_t PlaceableHeaderSize = 22;
// Nine 16-bit words, the count that the header itself must give in headerWords.
constexpr size_t MetafileHeaderSize = 18;

enum : uint16_t {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_SETTEXTCHAREXTRA = 0x0108,
    META_SETPOLYFILLMODE = 0x0106,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_OFFSETCLIPRGN = 0x0220,
    META_FILLREGION = 0x0228,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_FRAMEREGION = 0x0429,
    META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B,
    META_SELECTCLIPREGION = 0x012C,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_SETDIBTODEV = 0x0D33,
    META_RESTOREDC = 0x0127,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_CREATEPALETTE = 0x00F7,
    META_SELECTPALETTE = 0x0234,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_CREATEREGION = 0x06FF,
    META_BITBLT = 0x0922,
    META_STRETCHBLT = 0x0B23,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_DIBSTRETCHBLT = 0x0B41,
    META_STRETCHDIB = 0x0F43,
};

// Either flag puts an 8-byte rectangle between the options and the string of an extended text
// record.
enum : uint16_t { ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004 };

// Assigns object slots as the format does: a new object takes the lowest
// free slot.
class ObjectSlots {
public:
    // With slots 0, 1 and 2 taken and 1 released, the next two calls give 1 and then 3.
    int Take() {
        auto free = std::find(used_.begin(), used_.end(), false);
        if (free != used_.end()) {
            *free = true;
            return static_cast<int>(free - used_.begin());
        }
        used_.push_back(true);
        return static_cast<int>(used_.size() - 1);
    }
    // A slot number from the file may never have been handed out, so one outside the list is
    // ignored.
    void Release(int slot) {
        if (slot >= 0 && slot < static_cast<int>(used_.size())) used_[slot] = false;
    }

private:
    std::vector<bool> used_;
};

class WindowsMetafileParser {
public:
    explicit WindowsMetafileParser(MetafileRecords& out) : out_(out) {}

    void Parse(TFieldReader file);
    // Without a placeable header the picture is the window that the records
    // set up first, or else the area that they draw on.
    void SetPlainFrame();

private:
    void ParseRecord(uint16_t function, TFieldReader& params);
    MetaRecord& Add(MetaOp op) { return AddRecord(out_, op); }
    // A drawing record's points, counted for the picture's bounds.
    void ReadPoints(TFieldReader& params, size_t count, std::vector<TPoint>& points);
    void Extend(int x, int y);
    void ParseBox(MetaOp op, TFieldReader& params);
    void ParseText(TFieldReader& params, bool extended);
    void ParseBlit(uint16_t function, uint16_t words, TFieldReader& params);
    void ParseDibToDevice(TFieldReader& params);
    void ParseArc(MetaOp op, TFieldReader& params);
    void ParseRegion(TFieldReader& params);
    void ParsePatternBrush(TFieldReader& params);
    // Records whose 16-bit parameters are stored last first.
    MetaRecord& ReadReversed(MetaOp op, TFieldReader& params, int count);

    MetafileRecords& out_;
    ObjectSlots slots_;
    // Flags of their own, because 0 is also a valid value for the numbers below.
    bool hasWindowExt_ = false, hasWindowOrg_ = false, hasBounds_ = false;
    int windowOrgX_ = 0, windowOrgY_ = 0, windowExtX_ = 0, windowExtY_ = 0;
    int minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
};

void WindowsMetafileParser::Extend(int x, int y) {
    // The first point sets the box; growing it from the zeros would always take in the origin.
    // After (100, 50) and (300, 20) it spans 100 to 300 and 20 to 50.
    if (!hasBounds_) {
        minX_ = maxX_ = x;
        minY_ = maxY_ = y;
        hasBounds_ = true;
        return;
    }
    minX_ = std::min(minX_, x);
    maxX_ = std::max(maxX_, x);
    minY_ = std::min(minY_, y);
    maxY_ = std::max(maxY_, y);
}

void WindowsMetafileParser::ReadPoints(TFieldReader& params, size_t count, std::vector<TPoint>& points) {
    // A point takes four bytes, so a count that the record cannot hold is refused before memory is
    // reserved for it.
    if (count > params.Remaining() / 4) InvalidMetafile();
    points.reserve(points.size() + count);
    for (size_t i = 0; i < count; ++i) {
        // Point lists store x first, unlike the other drawing records here.
        int x = params.S16LE();
        int y = params.S16LE();
        points.push_back(TPoint{x, y});
        Extend(x, y);
    }
}

void WindowsMetafileParser::ParseBox(MetaOp op, TFieldReader& params) {
    MetaRecord& record = Add(op);
    // Reading backwards leaves left, top, right and bottom in v[0] to v[3]. A rounded rectangle
    // has its corner height and width in front of these, kept in v[5] and v[4].
    if (op == MetaOp::RoundRect) {
        record.v[5] = params.S16LE();
        record.v[4] = params.S16LE();
    }
    record.v[3] = params.S16LE();
    record.v[2] = params.S16LE();
    record.v[1] = params.S16LE();
    record.v[0] = params.S16LE();
    // A clip rectangle paints nothing and may be far larger than the picture, so it must not widen
    // the bounds.
    if (op != MetaOp::IntersectClip) {
        Extend(record.v[0], record.v[1]);
        Extend(record.v[2], record.v[3]);
    }
}

void WindowsMetafileParser::ParseText(TFieldReader& params, bool extended) {
    MetaRecord& record = Add(MetaOp::Text);
    if (!extended) {
        int16_t count = params.S16LE();
        if (count < 0) InvalidMetafile();
        const uint8_t* bytes = params.Span(static_cast<size_t>(count));
        if (count & 1) params.Skip(1);
        record.v[1] = params.S16LE();
        record.v[0] = params.S16LE();
        record.text = AnsiToUtf8(bytes, static_cast<size_t>(count));
    } else {
        record.v[1] = params.S16LE();
        record.v[0] = params.S16LE();
        int16_t count = params.S16LE();
        uint16_t options = params.U16LE();
        if (count < 0) InvalidMetafile();
        record.v[2] = options;
        if (options & (ETO_OPAQUE | ETO_CLIPPED))
            for (int i = 3; i < 7; ++i) record.v[i] = params.S16LE();
        record.text = AnsiToUtf8(params.Span(static_cast<size_t>(count)), static_cast<size_t>(count));
        if (count & 1) params.Skip(std::min<size_t>(1, params.Remaining()));
        // The advances, one for each character, when they are all there.
        if (params.Remaining() >= size_t(count) * 2)
            for (int i = 0; i < count; ++i) record.counts.push_back(params.S16LE());
    }
    Extend(record.v[0], record.v[1]);
}

// An old device bitmap (a header of type, width, height, bytes a row, planes
// and bits a pixel; rows top down, each a whole number of 16-bit words) as a
// packed device-independent bitmap. Monochrome ones take black and white.
std::vector<uint8_t> PackedFromDeviceBitmap(TFieldReader& params) {
    params.Skip(2);  // type
    const int width = params.S16LE(), height = params.S16LE(), rowBytes = params.S16LE();
    const int planes = params.U8(), bits = params.U8();
    if (width <= 0 || height <= 0 || planes != 1 || (bits != 1 && bits != 24 && bits != 32) ||
        rowBytes < (width * bits + 7) / 8)
        return {};
    if (size_t(rowBytes) * size_t(height) > params.Remaining()) InvalidMetafile();
    const uint8_t* rows = params.Span(size_t(rowBytes) * size_t(height));
    const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    std::vector<uint8_t> packed(40 + (bits == 1 ? 8 : 0) + stride * size_t(height), 0);
    const int32_t header[] = {40, width, height};
    std::memcpy(packed.data(), header, sizeof header);
    packed[12] = 1;
    packed[14] = uint8_t(bits);
    uint8_t* out = packed.data() + 40;
    if (bits == 1) {
        const uint8_t table[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        std::memcpy(out, table, 8);
        out += 8;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(out + stride * size_t(height - 1 - y), rows + size_t(rowBytes) * size_t(y),
                    std::min<size_t>(stride, size_t(rowBytes)));
    return packed;
}

// The blits store the raster operation first, then the source and
// destination in reverse order, then the bitmap: packed for the DIB ones,
// an old device bitmap for the others; a record without a bitmap paints
// with the brush.
void WindowsMetafileParser::ParseBlit(uint16_t function, uint16_t words, TFieldReader& params) {
    uint32_t rop = params.U32LE();
    // The function number's high byte is the parameter count of the form
    // without a bitmap.
    bool hasBitmap = function == META_STRETCHDIB || words != (function >> 8);
    // Colours given as palette indexes need the recording device's palette.
    bool paletteColors = function == META_STRETCHDIB && params.U16LE() != DIB_RGB_COLORS;
    int sourceHeight = 0, sourceWidth = 0;
    const bool plain = function == META_DIBBITBLT || function == META_BITBLT;
    if (!plain) {
        sourceHeight = params.S16LE();
        sourceWidth = params.S16LE();
    }
    int sourceY = params.S16LE();
    int sourceX = params.S16LE();
    if (!hasBitmap) params.Skip(2);
    int height = params.S16LE();
    int width = params.S16LE();
    int y = params.S16LE();
    int x = params.S16LE();
    if (plain) {
        sourceWidth = width;
        sourceHeight = height;
    }
    if (paletteColors) return;
    MetaRecord& record = Add(hasBitmap ? MetaOp::StretchDIB : MetaOp::PatBlt);
    record.v[0] = x;
    record.v[1] = y;
    record.v[2] = width;
    record.v[3] = height;
    record.v[4] = sourceX;
    record.v[5] = sourceY;
    record.v[6] = sourceWidth;
    record.v[7] = sourceHeight;
    record.v[8] = static_cast<int32_t>(rop);
    if (hasBitmap) {
        if (function == META_BITBLT || function == META_STRETCHBLT) {
            record.dib = PackedFromDeviceBitmap(params);
        } else {
            size_t count = params.Remaining();
            const uint8_t* bytes = params.Span(count);
            record.dib.assign(bytes, bytes + count);
        }
        PackedDib dib;
        if (record.dib.empty() || !ParsePackedDib(record.dib, dib)) out_.records.pop_back();
    }
    Extend(x, y);
    Extend(x + width, y + height);
}

MetaRecord& WindowsMetafileParser::ReadReversed(MetaOp op, TFieldReader& params, int count) {
    MetaRecord& record = Add(op);
    for (int i = count - 1; i >= 0; --i) record.v[i] = params.S16LE();
    return record;
}

void WindowsMetafileParser::ParseArc(MetaOp op, TFieldReader& params) {
    MetaRecord& record = Add(op);
    // End point, start point, then the box bottom first.
    record.v[7] = params.S16LE();
    record.v[6] = params.S16LE();
    record.v[5] = params.S16LE();
    record.v[4] = params.S16LE();
    for (int i = 3; i >= 0; --i) record.v[i] = params.S16LE();
    Extend(record.v[0], record.v[1]);
    Extend(record.v[2], record.v[3]);
}

// A region object: a header of 22 bytes, then scans of a count of
// coordinates, a top, a bottom, the left and right edges and the count again.
void WindowsMetafileParser::ParseRegion(TFieldReader& params) {
    MetaRecord& record = Add(MetaOp::CreateRegion);
    record.v[0] = slots_.Take();
    if (params.Remaining() < 22) return;
    params.Skip(10);
    int scans = params.S16LE();
    params.Skip(10);  // largest scan, bounds
    for (int i = 0; i < scans && params.Remaining() >= 6; ++i) {
        int count = params.U16LE();
        int top = params.S16LE(), bottom = params.S16LE();
        if (size_t(count) * 2 + 2 > params.Remaining()) InvalidMetafile();
        for (int j = 0; j + 1 < count; j += 2) {
            int left = params.S16LE(), right = params.S16LE();
            record.points.push_back(TPoint{left, top});
            record.points.push_back(TPoint{right, bottom});
        }
        if (count & 1) params.Skip(2);
        params.Skip(2);
    }
}

// A pattern brush of a packed bitmap; one of another kind keeps its slot and
// paints nothing.
void WindowsMetafileParser::ParsePatternBrush(TFieldReader& params) {
    MetaRecord& record = Add(MetaOp::CreatePatternBrush);
    record.v[0] = slots_.Take();
    const int32_t slot = record.v[0];
    uint16_t style = params.U16LE();
    uint16_t usage = params.U16LE();
    const size_t count = params.Remaining();
    const uint8_t* bytes = params.Span(count);
    record.dib.assign(bytes, bytes + count);
    PackedDib dib;
    if (style == BS_HATCHED || usage != DIB_RGB_COLORS || !ParsePackedDib(record.dib, dib)) {
        out_.records.pop_back();
        Add(MetaOp::CreateOther).v[0] = slot;
    }
}

// A bitmap drawn one pixel for one: the colour use, the scan lines given,
// the source and destination in reverse order, then the packed bitmap.
void WindowsMetafileParser::ParseDibToDevice(TFieldReader& params) {
    uint16_t usage = params.U16LE();
    params.Skip(4);  // scan count, start scan
    int sourceY = params.S16LE(), sourceX = params.S16LE();
    int height = params.S16LE(), width = params.S16LE();
    int y = params.S16LE(), x = params.S16LE();
    if (usage != DIB_RGB_COLORS) return;
    MetaRecord& record = Add(MetaOp::StretchDIB);
    const int32_t values[9] = {x, y, width, height, sourceX, sourceY, width, height, int32_t(SRCCOPY)};
    std::copy(values, values + 9, record.v);
    const size_t count = params.Remaining();
    const uint8_t* bytes = params.Span(count);
    record.dib.assign(bytes, bytes + count);
    PackedDib dib;
    if (!ParsePackedDib(record.dib, dib)) out_.records.pop_back();
    Extend(x, y);
    Extend(x + width, y + height);
}

void WindowsMetafileParser::ParseRecord(uint16_t function, TFieldReader& params) {
    switch (function) {
        case META_SETROP2: Add(MetaOp::SetRop2).v[0] = params.U16LE(); break;
        case META_SETSTRETCHBLTMODE: Add(MetaOp::SetStretchBltMode).v[0] = params.U16LE(); break;
        case META_SETTEXTCHAREXTRA: Add(MetaOp::SetTextCharExtra).v[0] = params.S16LE(); break;
        case META_OFFSETWINDOWORG: ReadReversed(MetaOp::OffsetWindowOrg, params, 2); break;
        case META_OFFSETVIEWPORTORG: ReadReversed(MetaOp::OffsetViewportOrg, params, 2); break;
        case META_OFFSETCLIPRGN: ReadReversed(MetaOp::OffsetClip, params, 2); break;
        case META_SCALEWINDOWEXT: ReadReversed(MetaOp::ScaleWindowExt, params, 4); break;
        case META_SCALEVIEWPORTEXT: ReadReversed(MetaOp::ScaleViewportExt, params, 4); break;
        case META_EXCLUDECLIPRECT: ReadReversed(MetaOp::ExcludeClip, params, 4); break;
        case META_ARC: ParseArc(MetaOp::Arc, params); break;
        case META_PIE: ParseArc(MetaOp::Pie, params); break;
        case META_CHORD: ParseArc(MetaOp::Chord, params); break;
        case META_SELECTCLIPREGION: {
            MetaRecord& record = Add(MetaOp::SelectClipRegion);
            record.v[0] = 5;  // the region replaces the clip
            record.v[1] = params.U16LE();
            break;
        }
        case META_FILLREGION: {
            MetaRecord& record = Add(MetaOp::FillRegion);
            record.v[1] = params.U16LE();
            record.v[0] = params.U16LE();
            break;
        }
        case META_FRAMEREGION: {
            MetaRecord& record = Add(MetaOp::FrameRegion);
            record.v[1] = params.U16LE();
            record.v[0] = params.U16LE();
            record.v[3] = params.S16LE();
            record.v[2] = params.S16LE();
            break;
        }
        case META_INVERTREGION: Add(MetaOp::InvertRegion).v[1] = params.U16LE(); break;
        case META_PAINTREGION: Add(MetaOp::PaintRegion).v[1] = params.U16LE(); break;
        case META_SETDIBTODEV: ParseDibToDevice(params); break;
        case META_CREATEREGION: ParseRegion(params); break;
        case META_DIBCREATEPATTERNBRUSH: ParsePatternBrush(params); break;
        case META_SAVEDC: Add(MetaOp::SaveDC); break;
        case META_RESTOREDC: Add(MetaOp::RestoreDC).v[0] = params.S16LE(); break;
        case META_SETBKMODE: Add(MetaOp::SetBkMode).v[0] = params.U16LE(); break;
        case META_SETMAPMODE: Add(MetaOp::SetMapMode).v[0] = params.U16LE(); break;
        case META_SETPOLYFILLMODE: Add(MetaOp::SetPolyFillMode).v[0] = params.U16LE(); break;
        case META_SETTEXTALIGN: Add(MetaOp::SetTextAlign).v[0] = params.U16LE(); break;
        case META_SETBKCOLOR: Add(MetaOp::SetBkColor).v[0] = static_cast<int32_t>(params.U32LE()); break;
        case META_SETTEXTCOLOR: Add(MetaOp::SetTextColor).v[0] = static_cast<int32_t>(params.U32LE()); break;
        case META_SELECTOBJECT: Add(MetaOp::SelectObject).v[0] = params.U16LE(); break;
        case META_DELETEOBJECT: {
            int slot = params.U16LE();
            slots_.Release(slot);
            Add(MetaOp::DeleteObject).v[0] = slot;
            break;
        }
        case META_SETWINDOWORG:
        case META_SETWINDOWEXT:
        case META_SETVIEWPORTORG:
        case META_SETVIEWPORTEXT:
        case META_MOVETO:
        case META_LINETO: {
            static const MetaOp ops[] = {MetaOp::SetWindowOrg, MetaOp::SetWindowExt, MetaOp::SetViewportOrg,
                                         MetaOp::SetViewportExt};
            MetaOp op = function == META_MOVETO  ? MetaOp::MoveTo
                        : function == META_LINETO ? MetaOp::LineTo
                                                  : ops[function - META_SETWINDOWORG];
            MetaRecord& record = Add(op);
            record.v[1] = params.S16LE();
            record.v[0] = params.S16LE();
            if (op == MetaOp::MoveTo || op == MetaOp::LineTo) Extend(record.v[0], record.v[1]);
            if (op == MetaOp::SetWindowOrg && !hasWindowOrg_) {
                hasWindowOrg_ = true;
                windowOrgX_ = record.v[0];
                windowOrgY_ = record.v[1];
            }
            if (op == MetaOp::SetWindowExt && !hasWindowExt_) {
                hasWindowExt_ = true;
                windowExtX_ = record.v[0];
                windowExtY_ = record.v[1];
            }
            break;
        }
        case META_RECTANGLE: ParseBox(MetaOp::Rectangle, params); break;
        case META_ELLIPSE: ParseBox(MetaOp::Ellipse, params); break;
        case META_ROUNDRECT: ParseBox(MetaOp::RoundRect, params); break;
        case META_INTERSECTCLIPRECT: ParseBox(MetaOp::IntersectClip, params); break;
        case META_SETPIXEL: {
            MetaRecord& record = Add(MetaOp::SetPixel);
            record.v[2] = static_cast<int32_t>(params.U32LE());
            record.v[1] = params.S16LE();
            record.v[0] = params.S16LE();
            Extend(record.v[0], record.v[1]);
            break;
        }
        case META_POLYGON:
        case META_POLYLINE: {
            MetaRecord& record = Add(function == META_POLYGON ? MetaOp::Polygon : MetaOp::Polyline);
            int16_t count = params.S16LE();
            if (count < 0) InvalidMetafile();
            ReadPoints(params, static_cast<size_t>(count), record.points);
            break;
        }
        case META_POLYPOLYGON: {
            MetaRecord& record = Add(MetaOp::PolyPolygon);
            uint16_t polygons = params.U16LE();
            if (polygons > params.Remaining() / 2) InvalidMetafile();
            size_t total = 0;
            for (uint16_t i = 0; i < polygons; ++i) {
                record.counts.push_back(params.U16LE());
                total += record.counts.back();
            }
            ReadPoints(params, total, record.points);
            break;
        }
        case META_TEXTOUT: ParseText(params, false); break;
        case META_EXTTEXTOUT: ParseText(params, true); break;
        case META_CREATEPENINDIRECT: {
            MetaRecord& record = Add(MetaOp::CreatePen);
            record.v[1] = params.U16LE();
            record.v[2] = params.S16LE();
            params.Skip(2);
            record.v[3] = static_cast<int32_t>(params.U32LE());
            record.v[0] = slots_.Take();
            break;
        }
        case META_CREATEBRUSHINDIRECT: {
            MetaRecord& record = Add(MetaOp::CreateBrush);
            record.v[1] = params.U16LE();
            record.v[2] = static_cast<int32_t>(params.U32LE());
            record.v[3] = params.U16LE();
            record.v[0] = slots_.Take();
            break;
        }
        case META_CREATEFONTINDIRECT: {
            MetaRecord& record = Add(MetaOp::CreateFont);
            record.v[1] = params.S16LE();
            record.v[7] = params.S16LE();
            record.v[6] = params.S16LE();
            params.Skip(2);  // orientation
            record.v[2] = params.S16LE();
            record.v[3] = params.U8();
            record.v[4] = params.U8();
            record.v[5] = params.U8();
            params.Skip(5);
            size_t length = std::min<size_t>(params.Remaining(), 32);
            const uint8_t* face = params.Span(length);
            record.text = AnsiToUtf8(face, static_cast<size_t>(std::find(face, face + length, 0) - face));
            record.v[0] = slots_.Take();
            break;
        }
        case META_CREATEPALETTE: {
            MetaRecord& record = Add(MetaOp::CreatePalette);
            record.v[0] = slots_.Take();
            params.Skip(2);  // start
            ReadPaletteEntries(params, params.U16LE(), record.counts);
            break;
        }
        case META_SELECTPALETTE: Add(MetaOp::SelectPalette).v[0] = params.U16LE(); break;
        case META_CREATEPATTERNBRUSH: Add(MetaOp::CreateOther).v[0] = slots_.Take(); break;
        case META_PATBLT: {
            MetaRecord& record = Add(MetaOp::PatBlt);
            record.v[8] = static_cast<int32_t>(params.U32LE());
            record.v[3] = params.S16LE();
            record.v[2] = params.S16LE();
            record.v[1] = params.S16LE();
            record.v[0] = params.S16LE();
            Extend(record.v[0], record.v[1]);
            Extend(record.v[0] + record.v[2], record.v[1] + record.v[3]);
            break;
        }
        case META_BITBLT:
        case META_STRETCHBLT:
        case META_DIBBITBLT:
        case META_DIBSTRETCHBLT:
        case META_STRETCHDIB: ParseBlit(function, static_cast<uint16_t>(params.Size() / 2), params); break;
        default: break;  // records that draw nothing this player shows
    }
}

void WindowsMetafileParser::SetPlainFrame() {
    // A window extent wins over the drawn bounds. An extent of -400 by 300 keeps its sign in the
    // frame, while width and height become 400 and 300.
    if (hasWindowExt_) {
        out_.frameLeft = hasWindowOrg_ ? windowOrgX_ : 0;
        out_.frameTop = hasWindowOrg_ ? windowOrgY_ : 0;
        out_.frameWidth = windowExtX_;
        out_.frameHeight = windowExtY_;
    } else if (hasBounds_) {
        out_.frameLeft = minX_;
        out_.frameTop = minY_;
        out_.frameWidth = maxX_ - minX_;
        out_.frameHeight = maxY_ - minY_;
    }
    out_.width = static_cast<int>(std::abs(out_.frameWidth));
    out_.height = static_cast<int>(std::abs(out_.frameHeight));
}

void WindowsMetafileParser::Parse(TFieldReader file) {
    if (file.Size() < MetafileHeaderSize) TruncatedMetafile();
    uint16_t type = file.U16LE();
    uint16_t headerWords = file.U16LE();
    uint16_t version = file.U16LE();
    if ((type != 1 && type != 2) || headerWords != MetafileHeaderSize / 2 || (version != 0x100 && version != 0x300))
        InvalidMetafile();
    // Sizes are in words; doubling in 64 bits keeps 0x80000000 from wrapping to 0.
    uint64_t declaredBytes = uint64_t(file.U32LE()) * 2;
    file.Seek(MetafileHeaderSize);
    bool ended = false;
    while (!ended && file.Remaining() > 0) {
        if (file.Remaining() < 6) TruncatedMetafile();
        uint64_t bytes = uint64_t(file.U32LE()) * 2;
        uint16_t function = file.U16LE();
        // A record shorter than its own header would never move the reader on.
        if (bytes < 6) InvalidMetafile();
        if (bytes - 6 > file.Remaining()) TruncatedMetafile();
        // A reader limited to this record keeps its parameters from running into the next one, and
        // the main reader moves on whatever ParseRecord consumes.
        TFieldReader params = file.Sub(file.Position(), static_cast<size_t>(bytes - 6));
        file.Skip(static_cast<size_t>(bytes - 6));
        ended = function == META_EOF;
        if (!ended) ParseRecord(function, params);
    }
    // Records may end without their end record, but not before the size
    // that the header gives.
    if (!ended && declaredBytes > file.Size()) TruncatedMetafile();
}

}  // namespace

void ReadWindowsMetafile(MetafileRecords& records) {
    const TZeroedBytes& data = records.file;
    TFieldReader file(data.data(), data.size(), picture_messages::InvalidMetafile);
    WindowsMetafileParser parser(records);
    bool placeable = data.size() >= 4 && file.U32LE() == PlaceableKey;
    if (!placeable) {
        file.Seek(0);
        parser.Parse(file);
        parser.SetPlainFrame();
        return;
    }
    if (data.size() < PlaceableHeaderSize) TruncatedMetafile();
    file.Skip(2);  // handle
    int left = file.S16LE(), top = file.S16LE(), right = file.S16LE(), bottom = file.S16LE();
    int unitsPerInch = file.U16LE();
    if (unitsPerInch == 0) InvalidMetafile();
    parser.Parse(file.Sub(PlaceableHeaderSize, data.size() - PlaceableHeaderSize));
    records.placeable = true;
    records.frameLeft = left;
    records.frameTop = top;
    records.frameWidth = right - left;
    records.frameHeight = bottom - top;
    records.width = std::abs(MulDiv(right - left, ScreenPixelsPerInch, unitsPerInch));
    records.height = std::abs(MulDiv(bottom - top, ScreenPixelsPerInch, unitsPerInch));
}

// Walks the record headers to find where the metafile ends, reading on as the records require, and
// returns the length from the start position. A stream that ends early gives the bytes read, so
// that Parse meets and reports the fault itself.
size_t WindowsMetafileExtent(TStreamBytes& file) {
    size_t at = file.Reach(0, 4) && LoadU32LE(file.Data()) == PlaceableKey ? PlaceableHeaderSize : 0;
    if (!file.Reach(at, MetafileHeaderSize)) return file.Size();
    const uint8_t* header = file.Data() + at;
    const uint16_t type = LoadU16LE(header), headerWords = LoadU16LE(header + 2), version = LoadU16LE(header + 4);
    at += MetafileHeaderSize;
    // The reader refuses this header from the bytes it has.
    if ((type != 1 && type != 2) || headerWords != MetafileHeaderSize / 2 || (version != 0x100 && version != 0x300))
        return at;
    for (;;) {
        if (!file.Reach(at, 6)) return file.Size();
        const uint64_t bytes = uint64_t(LoadU32LE(file.Data() + at)) * 2;
        const uint16_t function = LoadU16LE(file.Data() + at + 4);
        // Includes the bad record's header, so that the reader sees and refuses it.
        if (bytes < 6) return at + 6;
        // Reach is also false beyond the ceiling, so a record that cannot fit is refused here
        // rather than taken for the end of the stream.
        if (bytes > uint64_t(MaxBitmapBytes) - at) InvalidMetafile();
        if (!file.Reach(at, size_t(bytes))) return file.Size();
        at += size_t(bytes);
        if (function == META_EOF) return at;
    }
}
