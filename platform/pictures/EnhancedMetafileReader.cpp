// Enhanced metafiles: records of a 32-bit type and a 32-bit size in bytes,
// the first one the header with the picture's frame in hundredths of a
// millimetre and its reference device's size in pixels and millimetres.
// Offsets inside a record count from the record's start.

#include <algorithm>
#include <cmath>

#include <bit>

#include "CheckedSize.h"
#include "FieldReader.h"
#include "MetafileRecords.h"
#include "MetafileText.h"
#include "PackedDib.h"
#include "PictureMessages.h"
#include "StreamBytes.h"

namespace {

// Turns the bytes of an enhanced metafile into the list of MetaRecords that a player can run, and
// finds where such a picture ends in a stream. ReadEnhancedMetafile starts a parser on the bytes
// held in the MetafileRecords it fills. The parser reads the header first, for the picture's frame
// and size, then hands each following record to ParseRecord as a reader of its own. Data that
// contradicts itself raises the invalid error, data that stops too early the truncated one.
// EnhancedMetafileExtent makes a lighter walk over types and sizes alone, before anything is
// parsed.
constexpr uint32_t EnhancedSignature = 0x464D4520;  // " EMF"
constexpr size_t HeaderMinimumSize = 88;
constexpr size_t RecordHeaderSize = 8;

enum : uint32_t {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_SETBRUSHORGEX = 13,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ANGLEARC = 41,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_SELECTPALETTE = 48,
    EMR_CREATEPALETTE = 49,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_POLYDRAW = 56,
    EMR_SETARCDIRECTION = 57,
    EMR_SETMITERLIMIT = 58,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_FLATTENPATH = 65,
    EMR_WIDENPATH = 66,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_FILLRGN = 71,
    EMR_FRAMERGN = 72,
    EMR_INVERTRGN = 73,
    EMR_PAINTRGN = 74,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_MASKBLT = 78,
    EMR_PLGBLT = 79,
    EMR_SETDIBITSTODEVICE = 80,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_POLYDRAW16 = 92,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
    EMR_POLYTEXTOUTA = 96,
    EMR_POLYTEXTOUTW = 97,
    EMR_SMALLTEXTOUT = 108,
    EMR_ALPHABLEND = 114,
    EMR_TRANSPARENTBLT = 116,
    EMR_GRADIENTFILL = 118,
};

enum : int32_t { PS_GEOMETRIC = 0x00010000 };
enum : uint32_t { ETO_NO_RECT = 0x100, ETO_SMALL_CHARS = 0x200 };

// Marks an object number that names a stock object rather than one made by the file: 0x80000005 is
// stock object 5, plain 5 is the file's own object 5.
constexpr uint32_t StockObjectFlag = 0x80000000u;

// UTF-16 text up to its first zero; a lone surrogate becomes U+FFFD.
std::string TextFromUtf16(TFieldReader text, size_t count) {
    // The reader is taken by value, so the caller's position stays where it was. A text with no
    // zero in it is read for exactly count units.
    std::string result;
    for (size_t i = 0; i < count; ++i) {
        uint32_t unit = text.U16LE();
        if (unit == 0) break;
        // The test on i + 1 keeps a high surrogate in the last unit from reading past count; it
        // falls to the branch below and becomes U+FFFD.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count) {
            uint32_t low = text.U16LE();
            ++i;
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (low >= 0xDC00 && low < 0xE000) unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            else unit = 0xFFFD;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            unit = 0xFFFD;
        }
        AppendUtf8(result, unit);
    }
    return result;
}

class EnhancedMetafileParser {
public:
    explicit EnhancedMetafileParser(MetafileRecords& out) : out_(out) {}
    void Parse(TFieldReader file);

private:
    size_t ParseHeader(TFieldReader& file);
    void ParseRecord(uint32_t type, TFieldReader& record);
    MetaRecord& Add(MetaOp op) { return AddRecord(out_, op); }
    void ReadPoints(TFieldReader& record, size_t count, bool shortPoints, std::vector<TPoint>& points);
    void ReadPoly(MetaOp op, TFieldReader& record, bool shortPoints);
    void ReadPolyPoly(MetaOp op, TFieldReader& record, bool shortPoints);
    void ReadPolyDraw(TFieldReader& record, bool shortPoints);
    void ReadValues(MetaOp op, TFieldReader& record, int count);
    void ReadRegion(TFieldReader region, std::vector<TPoint>& points);
    void ReadRegionRecord(uint32_t type, TFieldReader& record);
    void ReadTransform(MetaRecord& out, TFieldReader& record);
    void ParseText(TFieldReader& record, bool wide);
    void ParsePolyText(TFieldReader& record, bool wide);
    void ReadText(TFieldReader& record, bool wide);
    void ParseSmallText(TFieldReader& record);
    void ParseBlit(uint32_t type, TFieldReader& record);
    void ParsePatternBrush(uint32_t type, TFieldReader& record);
    void ParseParallelogramBlit(TFieldReader& record);
    void AddMask(MetaRecord& out, TFieldReader& record);
    void ParseGradient(TFieldReader& record);
    void AddBitmap(MetaRecord& out, TFieldReader& record, uint32_t infoOffset, uint32_t infoSize,
                   uint32_t bitsOffset, uint32_t bitsSize);

    MetafileRecords& out_;
    // Set by ParseHeader and used at the end of Parse, to tell a file that merely lacks its end
    // record from one that was cut off.
    uint32_t declaredBytes_ = 0;
};

float ReadFloat(TFieldReader& record) { return std::bit_cast<float>(record.U32LE()); }

}  // namespace

// Palette entries of red, green, blue and flags, as colours.
void ReadPaletteEntries(TFieldReader& record, size_t count, std::vector<int32_t>& colours) {
    if (count > record.Remaining() / 4) InvalidMetafile();
    colours.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t red = record.U8(), green = record.U8(), blue = record.U8();
        record.Skip(1);
        colours.push_back(static_cast<int32_t>(RGB(red, green, blue)));
    }
}

namespace {

// Reads count points of two 16-bit or two 32-bit coordinates, from the reader's current position
// on.
void EnhancedMetafileParser::ReadPoints(TFieldReader& record, size_t count, bool shortPoints,
                                        std::vector<TPoint>& points) {
    // Checked before the reserve, so a huge count cannot ask for memory the record could never
    // fill. Dividing what remains, rather than multiplying count, cannot overflow: 20 bytes left
    // allow 5 short points or 2 long ones.
    if (count > record.Remaining() / (shortPoints ? 4 : 8)) InvalidMetafile();
    points.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        int x = shortPoints ? record.S16LE() : record.S32LE();
        int y = shortPoints ? record.S16LE() : record.S32LE();
        points.push_back(TPoint{x, y});
    }
}

void EnhancedMetafileParser::ReadPoly(MetaOp op, TFieldReader& record, bool shortPoints) {
    MetaRecord& out = Add(op);
    record.Skip(16);  // bounds
    ReadPoints(record, record.U32LE(), shortPoints, out.points);
}

void EnhancedMetafileParser::ReadPolyPoly(MetaOp op, TFieldReader& record, bool shortPoints) {
    MetaRecord& out = Add(op);
    record.Skip(16);
    uint32_t polygons = record.U32LE();
    uint32_t total = record.U32LE();
    if (polygons > record.Remaining() / 4) InvalidMetafile();
    uint64_t sum = 0;
    for (uint32_t i = 0; i < polygons; ++i) {
        out.counts.push_back(static_cast<int32_t>(record.U32LE()));
        sum += static_cast<uint32_t>(out.counts.back());
    }
    if (sum != total) InvalidMetafile();
    ReadPoints(record, total, shortPoints, out.points);
}

// The points, then one type byte for each.
void EnhancedMetafileParser::ReadPolyDraw(TFieldReader& record, bool shortPoints) {
    MetaRecord& out = Add(MetaOp::PolyDraw);
    record.Skip(16);
    uint32_t count = record.U32LE();
    ReadPoints(record, count, shortPoints, out.points);
    const uint8_t* types = record.Span(count);
    out.counts.assign(types, types + count);
}

void EnhancedMetafileParser::ReadValues(MetaOp op, TFieldReader& record, int count) {
    MetaRecord& out = Add(op);
    for (int i = 0; i < count; ++i) out.v[i] = record.S32LE();
}

// Region data: a header of 32 bytes giving the count of rectangles, then
// the rectangles.
void EnhancedMetafileParser::ReadRegion(TFieldReader region, std::vector<TPoint>& points) {
    if (region.Size() < 32) return;
    region.Skip(8);  // header size, type
    uint32_t count = region.U32LE();
    region.Seek(32);
    if (count > region.Remaining() / 16) InvalidMetafile();
    points.reserve(2 * size_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        int left = region.S32LE(), top = region.S32LE(), right = region.S32LE(), bottom = region.S32LE();
        points.push_back(TPoint{left, top});
        points.push_back(TPoint{right, bottom});
    }
}

void EnhancedMetafileParser::ReadRegionRecord(uint32_t type, TFieldReader& record) {
    static const MetaOp ops[] = {MetaOp::FillRegion, MetaOp::FrameRegion, MetaOp::InvertRegion,
                                 MetaOp::PaintRegion};
    MetaRecord& out = Add(ops[type - EMR_FILLRGN]);
    out.v[1] = -1;
    record.Skip(16);  // bounds
    uint32_t size = record.U32LE();
    if (type == EMR_FILLRGN || type == EMR_FRAMERGN) out.v[0] = record.S32LE();
    if (type == EMR_FRAMERGN) {
        out.v[2] = record.S32LE();
        out.v[3] = record.S32LE();
    }
    ReadRegion(record.Sub(record.Position(), size), out.points);
}

void EnhancedMetafileParser::ReadTransform(MetaRecord& out, TFieldReader& record) {
    for (float& value : out.f) value = ReadFloat(record);
}

void EnhancedMetafileParser::ParseText(TFieldReader& record, bool wide) {
    record.Skip(16 + 12);  // bounds, graphics mode, scales
    ReadText(record, wide);
}

// Several texts of one font, each of its own place.
void EnhancedMetafileParser::ParsePolyText(TFieldReader& record, bool wide) {
    record.Skip(16 + 12);
    uint32_t count = record.U32LE();
    if (count > record.Remaining() / 40) InvalidMetafile();
    for (uint32_t i = 0; i < count; ++i) ReadText(record, wide);
}

// One text's place, characters, options, rectangle and advances; offsets
// count from the record's start.
void EnhancedMetafileParser::ReadText(TFieldReader& record, bool wide) {
    MetaRecord& out = Add(MetaOp::Text);
    out.v[0] = record.S32LE();
    out.v[1] = record.S32LE();
    uint32_t count = record.U32LE();
    uint32_t offset = record.U32LE();
    out.v[2] = record.S32LE();
    for (int i = 3; i < 7; ++i) out.v[i] = record.S32LE();
    uint32_t advancesOffset = record.U32LE();
    size_t bytes = size_t(count) * (wide ? 2 : 1);
    TFieldReader text = record.Sub(offset, bytes);
    if (wide) {
        out.text = TextFromUtf16(text, count);
    } else {
        const uint8_t* bytes = text.Data();  // up to the first zero, as the wide text
        out.text = AnsiToUtf8(bytes, static_cast<size_t>(std::find(bytes, bytes + count, 0) - bytes));
    }
    // The advances, one for each character, when they are all there.
    if (advancesOffset != 0 && advancesOffset <= record.Size() && (record.Size() - advancesOffset) / 4 >= count) {
        TFieldReader advances = record.Sub(advancesOffset, size_t(count) * 4);
        out.counts.reserve(count);
        for (uint32_t i = 0; i < count; ++i) out.counts.push_back(advances.S32LE());
    }
}

void EnhancedMetafileParser::ParseSmallText(TFieldReader& record) {
    MetaRecord& out = Add(MetaOp::Text);
    out.v[0] = record.S32LE();
    out.v[1] = record.S32LE();
    uint32_t count = record.U32LE();
    uint32_t options = record.U32LE();
    record.Skip(12);  // graphics mode, scales
    out.v[2] = static_cast<int32_t>(options & ~(ETO_NO_RECT | ETO_SMALL_CHARS));
    if (!(options & ETO_NO_RECT))
        for (int i = 3; i < 7; ++i) out.v[i] = record.S32LE();
    if (options & ETO_SMALL_CHARS) {
        const uint8_t* bytes = record.Span(count);
        out.text = AnsiToUtf8(bytes, count);
    } else {
        out.text = TextFromUtf16(record.Sub(record.Position(), size_t(count) * 2), count);
    }
}

// The bitmap of a record, as a header with colours and the bits at two
// offsets, joined into one packed bitmap; the record is dropped when they do
// not make one.
void EnhancedMetafileParser::AddBitmap(MetaRecord& out, TFieldReader& record, uint32_t infoOffset,
                                       uint32_t infoSize, uint32_t bitsOffset, uint32_t bitsSize) {
    TFieldReader info = record.Sub(infoOffset, infoSize);
    TFieldReader bits = record.Sub(bitsOffset, bitsSize);
    out.dib.reserve(size_t(infoSize) + bitsSize);
    out.dib.assign(info.Data(), info.Data() + info.Size());
    out.dib.insert(out.dib.end(), bits.Data(), bits.Data() + bits.Size());
    PackedDib dib;
    if (!ParsePackedDib(out.dib, dib)) out_.records.pop_back();
}

void EnhancedMetafileParser::ParseBlit(uint32_t type, TFieldReader& record) {
    record.Skip(16);  // bounds
    int32_t v[9] = {};
    uint32_t usage = 0, bitmapInfoOffset = 0, bitmapInfoSize = 0, bitsOffset = 0, bitsSize = 0;
    if (type == EMR_STRETCHDIBITS || type == EMR_SETDIBITSTODEVICE) {
        v[0] = record.S32LE();
        v[1] = record.S32LE();
        for (int i = 4; i < 8; ++i) v[i] = record.S32LE();
        bitmapInfoOffset = record.U32LE();
        bitmapInfoSize = record.U32LE();
        bitsOffset = record.U32LE();
        bitsSize = record.U32LE();
        usage = record.U32LE();
        if (type == EMR_STRETCHDIBITS) {
            v[8] = record.S32LE();
            v[2] = record.S32LE();
            v[3] = record.S32LE();
        } else {
            // Drawn one pixel for one; the scan lines given are the bitmap's.
            v[8] = static_cast<int32_t>(SRCCOPY);
            v[2] = v[6];
            v[3] = v[7];
        }
    } else {
        for (int i = 0; i < 4; ++i) v[i] = record.S32LE();
        v[8] = record.S32LE();
        v[4] = record.S32LE();
        v[5] = record.S32LE();
        record.Skip(24 + 4);  // source transform, background colour
        usage = record.U32LE();
        bitmapInfoOffset = record.U32LE();
        bitmapInfoSize = record.U32LE();
        bitsOffset = record.U32LE();
        bitsSize = record.U32LE();
        if (type == EMR_STRETCHBLT || type == EMR_ALPHABLEND || type == EMR_TRANSPARENTBLT) {
            v[6] = record.S32LE();
            v[7] = record.S32LE();
        } else {
            v[6] = v[2];
            v[7] = v[3];
        }
        // A masked blit draws its source through the foreground operation.
        if (type == EMR_MASKBLT) v[8] &= 0x00FFFFFF;
    }

    bool hasBitmap = bitmapInfoSize != 0;
    // Colours given as palette indexes need the recording device's palette.
    if (hasBitmap && usage != DIB_RGB_COLORS) return;
    if (!hasBitmap && (type == EMR_ALPHABLEND || type == EMR_TRANSPARENTBLT)) return;
    MetaOp op = !hasBitmap                         ? MetaOp::PatBlt
                : type == EMR_ALPHABLEND          ? MetaOp::AlphaBlend
                : type == EMR_TRANSPARENTBLT      ? MetaOp::KeyedBitmap
                                                  : MetaOp::StretchDIB;
    MetaRecord& out = Add(op);
    std::copy(v, v + 9, out.v);
    if (type == EMR_MASKBLT && hasBitmap) AddMask(out, record);
    if (hasBitmap) AddBitmap(out, record, bitmapInfoOffset, bitmapInfoSize, bitsOffset, bitsSize);
}

// A blit's mask: its place in the source, its colour use (it is monochrome)
// and its bitmap at two offsets. A damaged mask is refused; one of a kind
// not drawn leaves the blit unmasked.
void EnhancedMetafileParser::AddMask(MetaRecord& out, TFieldReader& record) {
    TPoint at{};
    at.X = record.S32LE();
    at.Y = record.S32LE();
    record.Skip(4);
    uint32_t infoOffset = record.U32LE(), infoSize = record.U32LE();
    uint32_t bitsOffset = record.U32LE(), bitsSize = record.U32LE();
    if (infoSize == 0) return;
    TFieldReader info = record.Sub(infoOffset, infoSize);
    TFieldReader bits = record.Sub(bitsOffset, bitsSize);
    out.mask.assign(info.Data(), info.Data() + info.Size());
    out.mask.insert(out.mask.end(), bits.Data(), bits.Data() + bits.Size());
    out.points.insert(out.points.begin(), at);
    PackedDib mask;
    if (!ParsePackedDib(out.mask, mask)) {
        out.mask.clear();
        out.points.erase(out.points.begin());
    }
}

// A bitmap onto a parallelogram: its upper left, upper right and lower left
// corners, the source, the bitmap and a mask.
void EnhancedMetafileParser::ParseParallelogramBlit(TFieldReader& record) {
    record.Skip(16);  // bounds
    MetaRecord& out = Add(MetaOp::ParallelogramBitmap);
    ReadPoints(record, 3, false, out.points);
    for (int i = 4; i < 8; ++i) out.v[i] = record.S32LE();
    record.Skip(24 + 4);  // source transform, background colour
    uint32_t usage = record.U32LE();
    uint32_t infoOffset = record.U32LE(), infoSize = record.U32LE();
    uint32_t bitsOffset = record.U32LE(), bitsSize = record.U32LE();
    out.v[8] = static_cast<int32_t>(SRCCOPY);
    if (infoSize == 0 || usage != DIB_RGB_COLORS) {
        out_.records.pop_back();
        return;
    }
    AddMask(out, record);
    AddBitmap(out, record, infoOffset, infoSize, bitsOffset, bitsSize);
}

void EnhancedMetafileParser::ParsePatternBrush(uint32_t type, TFieldReader& record) {
    MetaRecord& out = Add(MetaOp::CreatePatternBrush);
    out.v[0] = record.S32LE();
    uint32_t usage = record.U32LE();
    uint32_t infoOffset = record.U32LE(), infoSize = record.U32LE();
    uint32_t bitsOffset = record.U32LE(), bitsSize = record.U32LE();
    out.v[1] = type == EMR_CREATEMONOBRUSH;
    // Without its colours the brush is kept as an object that paints nothing.
    if (usage != DIB_RGB_COLORS && type != EMR_CREATEMONOBRUSH) {
        out.op = MetaOp::CreateOther;
        return;
    }
    const int32_t slot = out.v[0];
    AddBitmap(out, record, infoOffset, infoSize, bitsOffset, bitsSize);
    if (out_.records.empty() || out_.records.back().op != MetaOp::CreatePatternBrush)
        Add(MetaOp::CreateOther).v[0] = slot;
}

// Vertices of 16 bytes (point, then 16-bit red, green, blue, alpha), then
// rectangles of two vertex numbers or triangles of three.
void EnhancedMetafileParser::ParseGradient(TFieldReader& record) {
    record.Skip(16);
    uint32_t vertices = record.U32LE(), shapes = record.U32LE(), mode = record.U32LE();
    if (vertices > record.Remaining() / 16) InvalidMetafile();
    size_t perShape = mode == 2 ? 3 : 2;
    if (shapes > record.Remaining() / 4 / perShape) InvalidMetafile();
    MetaRecord& out = Add(MetaOp::GradientFill);
    out.v[0] = static_cast<int32_t>(mode);
    out.points.reserve(vertices);
    out.counts.reserve(vertices + shapes * perShape);
    for (uint32_t i = 0; i < vertices; ++i) {
        int x = record.S32LE(), y = record.S32LE();
        int red = record.U16LE() >> 8, green = record.U16LE() >> 8, blue = record.U16LE() >> 8;
        record.Skip(2);
        out.points.push_back(TPoint{x, y});
        out.counts.push_back(static_cast<int32_t>(RGB(red, green, blue)));
    }
    if (record.Remaining() < shapes * perShape * 4) InvalidMetafile();
    for (size_t i = 0; i < shapes * perShape; ++i) {
        uint32_t index = record.U32LE();
        out.counts.push_back(index < vertices ? static_cast<int32_t>(index) : 0);
    }
}

void EnhancedMetafileParser::ParseRecord(uint32_t type, TFieldReader& record) {
    switch (type) {
        case EMR_POLYBEZIER: ReadPoly(MetaOp::PolyBezier, record, false); break;
        case EMR_POLYGON: ReadPoly(MetaOp::Polygon, record, false); break;
        case EMR_POLYLINE: ReadPoly(MetaOp::Polyline, record, false); break;
        case EMR_POLYBEZIERTO: ReadPoly(MetaOp::PolyBezierTo, record, false); break;
        case EMR_POLYLINETO: ReadPoly(MetaOp::PolylineTo, record, false); break;
        case EMR_POLYBEZIER16: ReadPoly(MetaOp::PolyBezier, record, true); break;
        case EMR_POLYGON16: ReadPoly(MetaOp::Polygon, record, true); break;
        case EMR_POLYLINE16: ReadPoly(MetaOp::Polyline, record, true); break;
        case EMR_POLYBEZIERTO16: ReadPoly(MetaOp::PolyBezierTo, record, true); break;
        case EMR_POLYLINETO16: ReadPoly(MetaOp::PolylineTo, record, true); break;
        case EMR_POLYPOLYLINE: ReadPolyPoly(MetaOp::PolyPolyline, record, false); break;
        case EMR_POLYPOLYGON: ReadPolyPoly(MetaOp::PolyPolygon, record, false); break;
        case EMR_POLYPOLYLINE16: ReadPolyPoly(MetaOp::PolyPolyline, record, true); break;
        case EMR_POLYPOLYGON16: ReadPolyPoly(MetaOp::PolyPolygon, record, true); break;
        case EMR_POLYDRAW: ReadPolyDraw(record, false); break;
        case EMR_POLYDRAW16: ReadPolyDraw(record, true); break;
        case EMR_SETWINDOWEXTEX: ReadValues(MetaOp::SetWindowExt, record, 2); break;
        case EMR_SETWINDOWORGEX: ReadValues(MetaOp::SetWindowOrg, record, 2); break;
        case EMR_SETVIEWPORTEXTEX: ReadValues(MetaOp::SetViewportExt, record, 2); break;
        case EMR_SETVIEWPORTORGEX: ReadValues(MetaOp::SetViewportOrg, record, 2); break;
        case EMR_SCALEVIEWPORTEXTEX: ReadValues(MetaOp::ScaleViewportExt, record, 4); break;
        case EMR_SCALEWINDOWEXTEX: ReadValues(MetaOp::ScaleWindowExt, record, 4); break;
        case EMR_SETWORLDTRANSFORM: ReadTransform(Add(MetaOp::SetWorldTransform), record); break;
        case EMR_MODIFYWORLDTRANSFORM: {
            MetaRecord& out = Add(MetaOp::ModifyWorldTransform);
            ReadTransform(out, record);
            out.v[0] = record.S32LE();
            break;
        }
        case EMR_MOVETOEX: ReadValues(MetaOp::MoveTo, record, 2); break;
        case EMR_LINETO: ReadValues(MetaOp::LineTo, record, 2); break;
        case EMR_SETPIXELV: ReadValues(MetaOp::SetPixel, record, 3); break;
        case EMR_SETMAPMODE: ReadValues(MetaOp::SetMapMode, record, 1); break;
        case EMR_SETBKMODE: ReadValues(MetaOp::SetBkMode, record, 1); break;
        case EMR_SETPOLYFILLMODE: ReadValues(MetaOp::SetPolyFillMode, record, 1); break;
        case EMR_SETROP2: ReadValues(MetaOp::SetRop2, record, 1); break;
        case EMR_SETBRUSHORGEX: ReadValues(MetaOp::SetBrushOrg, record, 2); break;
        case EMR_SETSTRETCHBLTMODE: ReadValues(MetaOp::SetStretchBltMode, record, 1); break;
        case EMR_SETARCDIRECTION: ReadValues(MetaOp::SetArcDirection, record, 1); break;
        case EMR_SETMITERLIMIT: ReadValues(MetaOp::SetMiterLimit, record, 1); break;
        case EMR_SETTEXTALIGN: ReadValues(MetaOp::SetTextAlign, record, 1); break;
        case EMR_SETTEXTCOLOR: ReadValues(MetaOp::SetTextColor, record, 1); break;
        case EMR_SETBKCOLOR: ReadValues(MetaOp::SetBkColor, record, 1); break;
        case EMR_INTERSECTCLIPRECT: ReadValues(MetaOp::IntersectClip, record, 4); break;
        case EMR_EXCLUDECLIPRECT: ReadValues(MetaOp::ExcludeClip, record, 4); break;
        case EMR_OFFSETCLIPRGN: ReadValues(MetaOp::OffsetClip, record, 2); break;
        case EMR_EXTSELECTCLIPRGN: {
            uint32_t size = record.U32LE();
            MetaRecord& out = Add(MetaOp::SelectClipRegion);
            out.v[0] = record.S32LE();
            out.v[1] = -1;
            ReadRegion(record.Sub(record.Position(), size), out.points);
            break;
        }
        case EMR_FILLRGN:
        case EMR_FRAMERGN:
        case EMR_INVERTRGN:
        case EMR_PAINTRGN: ReadRegionRecord(type, record); break;
        case EMR_RECTANGLE: ReadValues(MetaOp::Rectangle, record, 4); break;
        case EMR_ELLIPSE: ReadValues(MetaOp::Ellipse, record, 4); break;
        case EMR_ROUNDRECT: ReadValues(MetaOp::RoundRect, record, 6); break;
        case EMR_ARC: ReadValues(MetaOp::Arc, record, 8); break;
        case EMR_ARCTO: ReadValues(MetaOp::ArcTo, record, 8); break;
        case EMR_CHORD: ReadValues(MetaOp::Chord, record, 8); break;
        case EMR_PIE: ReadValues(MetaOp::Pie, record, 8); break;
        case EMR_ANGLEARC: {
            MetaRecord& out = Add(MetaOp::AngleArc);
            out.v[0] = record.S32LE();
            out.v[1] = record.S32LE();
            out.v[2] = static_cast<int32_t>(std::min<uint32_t>(record.U32LE(), INT32_MAX));
            out.f[0] = ReadFloat(record);
            out.f[1] = ReadFloat(record);
            break;
        }
        case EMR_BEGINPATH: Add(MetaOp::BeginPath); break;
        case EMR_ENDPATH: Add(MetaOp::EndPath); break;
        case EMR_CLOSEFIGURE: Add(MetaOp::CloseFigure); break;
        case EMR_ABORTPATH: Add(MetaOp::AbortPath); break;
        case EMR_FILLPATH: Add(MetaOp::FillPath); break;
        case EMR_STROKEPATH: Add(MetaOp::StrokePath); break;
        case EMR_STROKEANDFILLPATH: Add(MetaOp::StrokeAndFillPath); break;
        case EMR_WIDENPATH: Add(MetaOp::WidenPath); break;
        case EMR_FLATTENPATH: break;  // paths hold straight edges only already
        case EMR_SELECTCLIPPATH: ReadValues(MetaOp::SelectClipPath, record, 1); break;
        case EMR_SAVEDC: Add(MetaOp::SaveDC); break;
        case EMR_RESTOREDC: ReadValues(MetaOp::RestoreDC, record, 1); break;
        case EMR_SELECTOBJECT: {
            uint32_t object = record.U32LE();
            bool stock = (object & StockObjectFlag) != 0;
            Add(stock ? MetaOp::SelectStock : MetaOp::SelectObject).v[0] =
                static_cast<int32_t>(object & ~StockObjectFlag);
            break;
        }
        case EMR_DELETEOBJECT: ReadValues(MetaOp::DeleteObject, record, 1); break;
        case EMR_CREATEPEN: {
            MetaRecord& out = Add(MetaOp::CreatePen);
            out.v[0] = record.S32LE();
            out.v[1] = record.S32LE();
            out.v[2] = record.S32LE();
            record.Skip(4);  // the width's unused y
            out.v[3] = record.S32LE();
            break;
        }
        case EMR_EXTCREATEPEN: {
            MetaRecord& out = Add(MetaOp::CreatePen);
            out.v[0] = record.S32LE();
            record.Skip(16);  // pattern bitmap offsets
            out.v[1] = record.S32LE();
            out.v[2] = record.S32LE();
            uint32_t brushStyle = record.U32LE();
            out.v[3] = record.S32LE();
            record.Skip(4);  // hatch
            // The dashes of a user style, in logical units.
            uint32_t entries = record.U32LE();
            if (entries > record.Remaining() / 4) InvalidMetafile();
            for (uint32_t i = 0; i < entries; ++i) out.counts.push_back(static_cast<int32_t>(record.U32LE()));
            if (brushStyle == BS_NULL) out.v[1] = PS_NULL;
            // A cosmetic pen is one pixel wide whatever the mapping.
            if ((out.v[1] & PS_GEOMETRIC) == 0) out.v[2] = 0;
            break;
        }
        case EMR_CREATEBRUSHINDIRECT: ReadValues(MetaOp::CreateBrush, record, 4); break;
        case EMR_EXTCREATEFONTINDIRECTW: {
            MetaRecord& out = Add(MetaOp::CreateFont);
            out.v[0] = record.S32LE();
            out.v[1] = record.S32LE();
            out.v[7] = record.S32LE();
            out.v[6] = record.S32LE();
            record.Skip(4);  // orientation
            out.v[2] = record.S32LE();
            out.v[3] = record.U8();
            out.v[4] = record.U8();
            out.v[5] = record.U8();
            record.Skip(5);
            out.text = TextFromUtf16(record.Sub(record.Position(), 64), 32);
            break;
        }
        case EMR_CREATEPALETTE: {
            MetaRecord& out = Add(MetaOp::CreatePalette);
            out.v[0] = record.S32LE();
            record.Skip(2);  // version
            ReadPaletteEntries(record, record.U16LE(), out.counts);
            break;
        }
        case EMR_SELECTPALETTE: ReadValues(MetaOp::SelectPalette, record, 1); break;
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT: ParsePatternBrush(type, record); break;
        case EMR_EXTTEXTOUTA: ParseText(record, false); break;
        case EMR_EXTTEXTOUTW: ParseText(record, true); break;
        case EMR_POLYTEXTOUTA: ParsePolyText(record, false); break;
        case EMR_POLYTEXTOUTW: ParsePolyText(record, true); break;
        case EMR_SMALLTEXTOUT: ParseSmallText(record); break;
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_MASKBLT:
        case EMR_ALPHABLEND:
        case EMR_TRANSPARENTBLT:
        case EMR_SETDIBITSTODEVICE:
        case EMR_STRETCHDIBITS: ParseBlit(type, record); break;
        case EMR_PLGBLT: ParseParallelogramBlit(record); break;
        case EMR_GRADIENTFILL: ParseGradient(record); break;
        // EMF+ records ride in comments: the EMF records beside them draw.
        default: break;  // records that draw nothing this player shows
    }
}

// Fills in the frame, resolution and size of the picture and returns the header's own length. The
// length matters because headers may be longer than the 88 bytes read here.
size_t EnhancedMetafileParser::ParseHeader(TFieldReader& file) {
    if (file.Size() < HeaderMinimumSize) TruncatedMetafile();
    uint32_t type = file.U32LE();
    uint32_t size = file.U32LE();
    int32_t bounds[4], frame[4];
    for (int32_t& value : bounds) value = file.S32LE();
    for (int32_t& value : frame) value = file.S32LE();
    uint32_t signature = file.U32LE();
    // Identity is tested before length, so a file of another kind is reported as invalid and not
    // as truncated.
    if (type != EMR_HEADER || signature != EnhancedSignature || size < HeaderMinimumSize || size % 4 != 0) InvalidMetafile();
    if (size > file.Size()) TruncatedMetafile();
    file.Skip(4);  // version
    declaredBytes_ = file.U32LE();
    // These 20 bytes lead from offset 52 to 72, where the device's size in pixels starts.
    file.Skip(4 + 2 * 2 + 4 * 3);  // records, handles, reserved, description, palette
    int32_t devicePixelsX = file.S32LE(), devicePixelsY = file.S32LE();
    int32_t deviceMmX = file.S32LE(), deviceMmY = file.S32LE();
    // All four must be positive, as they are divided by or scale the frame; otherwise the
    // resolution already in out_ stays.
    if (devicePixelsX > 0 && devicePixelsY > 0 && deviceMmX > 0 && deviceMmY > 0) {
        out_.pixelsPerMmX = double(devicePixelsX) / deviceMmX;
        out_.pixelsPerMmY = double(devicePixelsY) / deviceMmY;
    }
    // Subtracted as doubles, because the difference of two extreme 32-bit values would overflow an
    // int.
    double frameWidth = double(frame[2]) - frame[0], frameHeight = double(frame[3]) - frame[1];
    if (frameWidth > 0 && frameHeight > 0) {
        out_.frameLeft = frame[0] / 100.0 * out_.pixelsPerMmX;
        out_.frameTop = frame[1] / 100.0 * out_.pixelsPerMmY;
        // On a device of 1920 pixels over 480 mm, 4 pixels per mm, a frame 10000 wide is 100 mm
        // and becomes 400 pixels.
        out_.frameWidth = frameWidth / 100.0 * out_.pixelsPerMmX;
        out_.frameHeight = frameHeight / 100.0 * out_.pixelsPerMmY;
    } else {
        // Bounds are inclusive device pixels.
        out_.frameLeft = bounds[0];
        out_.frameTop = bounds[1];
        // Edges 0 and 99 make 100 pixels; a right edge left of the left one gives 0 instead of a
        // negative width.
        out_.frameWidth = std::max(0.0, double(bounds[2]) - bounds[0] + 1);
        out_.frameHeight = std::max(0.0, double(bounds[3]) - bounds[1] + 1);
        // Brought back to hundredths of a millimetre so that the size below is worked out alike
        // for both cases: 100 pixels at 4 per mm are 2500.
        frameWidth = out_.frameWidth / out_.pixelsPerMmX * 100;
        frameHeight = out_.frameHeight / out_.pixelsPerMmY * 100;
    }
    // Sizes are hundredths of a millimetre: 2540 make an inch.
    out_.width = static_cast<int>(std::min(1e9, std::round(frameWidth * ScreenPixelsPerInch / 2540)));
    // The cap comes before the cast, since casting a double beyond int's range is undefined.
    out_.height = static_cast<int>(std::min(1e9, std::round(frameHeight * ScreenPixelsPerInch / 2540)));
    return size;
}

void EnhancedMetafileParser::Parse(TFieldReader file) {
    // Moves on by the header's stated size, not by the fields read, so that a longer header is
    // passed whole.
    file.Seek(ParseHeader(file));
    bool ended = false;
    while (!ended && file.Remaining() > 0) {
        if (file.Remaining() < RecordHeaderSize) TruncatedMetafile();
        size_t start = file.Position();
        uint32_t type = file.U32LE();
        uint32_t size = file.U32LE();
        // A record shorter than its own header would never move the reader on.
        if (size < RecordHeaderSize || size % 4 != 0) InvalidMetafile();
        // Compared by subtraction, as start + size might wrap where size_t has 32 bits.
        if (size > file.Size() - start) TruncatedMetafile();
        // The record's range includes its type and size, which keeps the offsets stored inside it
        // valid; the skip then leads to its first field.
        TFieldReader record = file.Sub(start, size);
        record.Skip(RecordHeaderSize);
        file.Seek(start + size);
        ended = type == EMR_EOF;
        if (!ended) ParseRecord(type, record);
    }
    // Records may end without their end record, but not before the size
    // that the header gives.
    if (!ended && declaredBytes_ > file.Size()) TruncatedMetafile();
}

}  // namespace

// The signature lies at offset 40, so 44 bytes are the least that can be tested; the size is
// checked before any byte is loaded.
bool IsEnhancedMetafile(const uint8_t* data, size_t size) {
    return size >= 44 && LoadU32LE(data) == EMR_HEADER && LoadU32LE(data + 40) == EnhancedSignature;
}

// Returns how many bytes belong to the picture, so that whatever follows its end record in the
// stream is left out. Where the stream ends first, the answer is all it has.
size_t EnhancedMetafileExtent(TStreamBytes& file) {
    if (!file.Reach(0, HeaderMinimumSize)) return file.Size();
    size_t at = 0;
    for (;;) {
        if (!file.Reach(at, RecordHeaderSize)) return file.Size();
        const uint32_t type = LoadU32LE(file.Data() + at), size = LoadU32LE(file.Data() + at + 4);
        // The reader refuses this record from the bytes it has (the header
        // from a whole header's worth).
        if (size < RecordHeaderSize || size % 4 != 0) return std::max(at + RecordHeaderSize, HeaderMinimumSize);
        // Cannot wrap below zero: at starts at 0 and grows only by sizes that passed this test, so
        // it stays within the ceiling.
        if (size > uint64_t(MaxBitmapBytes) - at) InvalidMetafile();
        if (!file.Reach(at, size)) return file.Size();
        at += size;
        if (type == EMR_EOF) return at;
    }
}

// Expects the whole file in records.file already, and reads from there while it adds to the other
// members; the bytes must not change meanwhile.
void ReadEnhancedMetafile(MetafileRecords& records) {
    records.enhanced = true;
    TFieldReader file(records.file.data(), records.file.size(), picture_messages::InvalidMetafile);
    EnhancedMetafileParser(records).Parse(file);
}
