// Enhanced metafiles: records of a 32-bit type and a 32-bit size in bytes,
// the first one the header with the picture's frame in hundredths of a
// millimetre and its reference device's size in pixels and millimetres.
// Offsets inside a record count from the record's start.

#include <algorithm>
#include <cmath>

#include "FieldReader.h"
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
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_MOVETOEX = 27,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_CREATEPALETTE = 49,
    EMR_LINETO = 54,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYPOLYGON16 = 91,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
};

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

// Serves one parse: it fills the MetafileRecords it was given, by reference, which must outlive
// it. When Parse throws, the records added up to then are still there.
class EnhancedMetafileParser {
public:
    explicit EnhancedMetafileParser(MetafileRecords& out) : out_(out) {}
    void Parse(TFieldReader file);

private:
    size_t ParseHeader(TFieldReader& file);
    void ParseRecord(uint32_t type, TFieldReader& record);
    MetaRecord& Add(MetaOp op) { return AddRecord(out_, op); }
    void ReadPoints(TFieldReader& record, size_t count, bool shortPoints, std::vector<TPoint>& points);
    void ReadPair(MetaOp op, TFieldReader& record);
    void ReadBox(MetaOp op, TFieldReader& record);
    void ParseText(TFieldReader& record, bool wide);
    void ParseBlit(uint32_t type, TFieldReader& record);

    MetafileRecords& out_;
    // Set by ParseHeader and used at the end of Parse, to tell a file that merely lacks its end
    // record from one that was cut off.
    uint32_t declaredBytes_ = 0;
};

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

void EnhancedMetafileParser::ReadPair(MetaOp op, TFieldReader& record) {
    MetaRecord& out = Add(op);
    out.v[0] = record.S32LE();
    out.v[1] = record.S32LE();
}

// A box is left, top, right and bottom; a rounded rectangle has the width and height of its corner
// ellipse after them, hence six values.
void EnhancedMetafileParser::ReadBox(MetaOp op, TFieldReader& record) {
    MetaRecord& out = Add(op);
    for (int i = 0; i < (op == MetaOp::RoundRect ? 6 : 4); ++i) out.v[i] = record.S32LE();
}

void EnhancedMetafileParser::ParseText(TFieldReader& record, bool wide) {
    // With the 8 bytes of type and size already passed, this leads to offset 36, where the
    // reference point starts.
    record.Skip(16 + 12);  // bounds, graphics mode, scales
    MetaRecord& out = Add(MetaOp::Text);
    out.v[0] = record.S32LE();
    out.v[1] = record.S32LE();
    uint32_t count = record.U32LE();
    uint32_t offset = record.U32LE();
    // Widened before the multiplication: in 32 bits a count of 0x80000001 would double to 2 and
    // pass for a short text.
    size_t bytes = size_t(count) * (wide ? 2 : 1);
    // The offset counts from the record's type field, which is where this reader's range begins,
    // so it is used as it stands.
    TFieldReader text = record.Sub(offset, bytes);
    if (wide) {
        out.text = TextFromUtf16(text, count);
    } else {
        const uint8_t* bytes = text.Data();  // up to the first zero, as the wide text
        // When there is no zero, find returns the end of the range and the length is the full
        // count.
        out.text = Latin1ToUtf8(bytes, static_cast<size_t>(std::find(bytes, bytes + count, 0) - bytes));
    }
}

// The blits carry their bitmap as a header with colours and the bits at
// two offsets; they are joined here into one packed bitmap.
void EnhancedMetafileParser::ParseBlit(uint32_t type, TFieldReader& record) {
    record.Skip(16);  // bounds
    // Both layouts below end up in the same slots: 0 and 1 the target's corner, 2 and 3 its size,
    // 4 and 5 the source's corner, 6 and 7 its size, 8 the raster operation.
    int32_t v[9] = {};
    uint32_t usage = 0, bitmapInfoOffset = 0, bitmapInfoSize = 0, bitsOffset = 0, bitsSize = 0;
    // This record stores the target's size last, after the raster operation, so the slots are not
    // filled in ascending order. The reads must follow the file's order.
    if (type == EMR_STRETCHDIBITS) {
        v[0] = record.S32LE();
        v[1] = record.S32LE();
        for (int i = 4; i < 8; ++i) v[i] = record.S32LE();
        bitmapInfoOffset = record.U32LE();
        bitmapInfoSize = record.U32LE();
        bitsOffset = record.U32LE();
        bitsSize = record.U32LE();
        usage = record.U32LE();
        v[8] = record.S32LE();
        v[2] = record.S32LE();
        v[3] = record.S32LE();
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
        if (type == EMR_STRETCHBLT) {
            v[6] = record.S32LE();
            v[7] = record.S32LE();
        } else {
            // A plain blit does not scale and stores no source size, so the source is as large as
            // the target.
            v[6] = v[2];
            v[7] = v[3];
        }
    }
    // Without a bitmap header the blit has no source, and only the raster operation and the target
    // matter: it becomes a PatBlt.
    bool hasBitmap = bitmapInfoSize != 0;
    // Colours given as palette indexes need the recording device's palette.
    if (hasBitmap && usage != DIB_RGB_COLORS) return;
    // Added only after the return above, so that a skipped blit leaves no half-filled record in
    // the list.
    MetaRecord& out = Add(hasBitmap ? MetaOp::StretchDIB : MetaOp::PatBlt);
    std::copy(v, v + 9, out.v);
    if (hasBitmap) {
        TFieldReader info = record.Sub(bitmapInfoOffset, bitmapInfoSize);
        TFieldReader bits = record.Sub(bitsOffset, bitsSize);
        out.dib.reserve(size_t(bitmapInfoSize) + bitsSize);
        out.dib.assign(info.Data(), info.Data() + info.Size());
        out.dib.insert(out.dib.end(), bits.Data(), bits.Data() + bits.Size());
        PackedDib dib;
        // A bitmap that cannot be read costs only this blit, not the picture. The record to drop
        // is the last one, as nothing was added since; out refers to it and must not be used
        // afterwards.
        if (!ParsePackedDib(out.dib, dib)) out_.records.pop_back();
    }
}

// Gets a reader that stands just behind the record's type and size. A case may leave fields
// unread, because Parse has already moved the file's own reader to the next record.
void EnhancedMetafileParser::ParseRecord(uint32_t type, TFieldReader& record) {
    switch (type) {
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYGON16:
        case EMR_POLYLINE16: {
            bool polygon = type == EMR_POLYGON || type == EMR_POLYGON16;
            MetaRecord& out = Add(polygon ? MetaOp::Polygon : MetaOp::Polyline);
            record.Skip(16);
            // The count is read as an argument, thus before ReadPoints measures what remains
            // behind it.
            ReadPoints(record, record.U32LE(), type == EMR_POLYGON16 || type == EMR_POLYLINE16, out.points);
            break;
        }
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYGON16: {
            MetaRecord& out = Add(MetaOp::PolyPolygon);
            record.Skip(16);
            uint32_t polygons = record.U32LE();
            uint32_t total = record.U32LE();
            // Each polygon's count takes 4 bytes, so a number of polygons that the record cannot
            // hold is refused before the loop stores any.
            if (polygons > record.Remaining() / 4) InvalidMetafile();
            // 64 bits wide so that it cannot wrap: counts of 0xFFFFFFFF and 6 would add up to 5 in
            // 32 bits and match a total of 5.
            uint64_t sum = 0;
            for (uint32_t i = 0; i < polygons; ++i) {
                out.counts.push_back(static_cast<int32_t>(record.U32LE()));
                // Added as unsigned; as a signed value a count of 0xFFFFFFFF would take one away
                // from the sum.
                sum += static_cast<uint32_t>(out.counts.back());
            }
            // From here on the counts divide the points exactly, so walking the points by the
            // counts ends at the last one.
            if (sum != total) InvalidMetafile();
            ReadPoints(record, total, type == EMR_POLYPOLYGON16, out.points);
            break;
        }
        case EMR_SETWINDOWEXTEX: ReadPair(MetaOp::SetWindowExt, record); break;
        case EMR_SETWINDOWORGEX: ReadPair(MetaOp::SetWindowOrg, record); break;
        case EMR_SETVIEWPORTEXTEX: ReadPair(MetaOp::SetViewportExt, record); break;
        case EMR_SETVIEWPORTORGEX: ReadPair(MetaOp::SetViewportOrg, record); break;
        case EMR_MOVETOEX: ReadPair(MetaOp::MoveTo, record); break;
        case EMR_LINETO: ReadPair(MetaOp::LineTo, record); break;
        case EMR_SETPIXELV: {
            MetaRecord& out = Add(MetaOp::SetPixel);
            out.v[0] = record.S32LE();
            out.v[1] = record.S32LE();
            out.v[2] = static_cast<int32_t>(record.U32LE());
            break;
        }
        case EMR_SETMAPMODE: Add(MetaOp::SetMapMode).v[0] = record.S32LE(); break;
        case EMR_SETBKMODE: Add(MetaOp::SetBkMode).v[0] = record.S32LE(); break;
        case EMR_SETPOLYFILLMODE: Add(MetaOp::SetPolyFillMode).v[0] = record.S32LE(); break;
        case EMR_SETTEXTALIGN: Add(MetaOp::SetTextAlign).v[0] = record.S32LE(); break;
        case EMR_SETTEXTCOLOR: Add(MetaOp::SetTextColor).v[0] = record.S32LE(); break;
        case EMR_SETBKCOLOR: Add(MetaOp::SetBkColor).v[0] = record.S32LE(); break;
        case EMR_INTERSECTCLIPRECT: ReadBox(MetaOp::IntersectClip, record); break;
        case EMR_RECTANGLE: ReadBox(MetaOp::Rectangle, record); break;
        case EMR_ELLIPSE: ReadBox(MetaOp::Ellipse, record); break;
        case EMR_ROUNDRECT: ReadBox(MetaOp::RoundRect, record); break;
        case EMR_SAVEDC: Add(MetaOp::SaveDC); break;
        case EMR_RESTOREDC: Add(MetaOp::RestoreDC).v[0] = record.S32LE(); break;
        case EMR_SELECTOBJECT: {
            uint32_t object = record.U32LE();
            bool stock = (object & StockObjectFlag) != 0;
            // The flag is taken off the number, since the operation itself now tells the two kinds
            // apart.
            Add(stock ? MetaOp::SelectStock : MetaOp::SelectObject).v[0] =
                static_cast<int32_t>(object & ~StockObjectFlag);
            break;
        }
        case EMR_DELETEOBJECT: Add(MetaOp::DeleteObject).v[0] = record.S32LE(); break;
        case EMR_CREATEPEN: {
            // Slots 0 to 3 hold the object number, style, width and colour; the extended pen below
            // fills the same four, so both kinds share one operation.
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
            // A pen whose brush is null draws nothing, whatever its own style says, so it is
            // turned into a null pen.
            if (brushStyle == BS_NULL) out.v[1] = PS_NULL;
            break;
        }
        case EMR_CREATEBRUSHINDIRECT: {
            MetaRecord& out = Add(MetaOp::CreateBrush);
            for (int i = 0; i < 4; ++i) out.v[i] = record.S32LE();
            break;
        }
        case EMR_EXTCREATEFONTINDIRECTW: {
            MetaRecord& out = Add(MetaOp::CreateFont);
            out.v[0] = record.S32LE();
            out.v[1] = record.S32LE();
            record.Skip(12);  // width, escapement, orientation
            out.v[2] = record.S32LE();
            out.v[3] = record.U8();
            out.v[4] = record.U8();
            out.v[5] = record.U8();
            record.Skip(5);
            // The face name is a fixed field of 32 units, 64 bytes. A name that fills it without a
            // closing zero is accepted.
            out.text = TextFromUtf16(record.Sub(record.Position(), 64), 32);
            break;
        }
        case EMR_CREATEPALETTE:
        case EMR_CREATEMONOBRUSH:
        // Only the object number of these is kept; what they would paint with is not read.
        case EMR_CREATEDIBPATTERNBRUSHPT: Add(MetaOp::CreateOther).v[0] = record.S32LE(); break;
        case EMR_EXTTEXTOUTA: ParseText(record, false); break;
        case EMR_EXTTEXTOUTW: ParseText(record, true); break;
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_STRETCHDIBITS: ParseBlit(type, record); break;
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
