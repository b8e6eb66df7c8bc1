// The Truevision Targa reader: header, colour map and pixel rows.
//
// Leniencies, each because common writers or damaged files need it:
// - A colour-map type other than 0 and 1 counts as "no map" (the format
//   reserves those values), and a colour-mapped picture without a map keeps
//   the bitmap's default palette.
// - Map entries go to the palette from the map's first entry index on, and
//   those placed at index 256 or beyond are dropped: the bitmap holds 256
//   colours at most. 15- and 16-bit entries widen their 5-bit samples with
//   their high bits, so that white is white.
// - A grey file's colour map is passed unread: the pixels follow it.
// - 16-bit grey pixels are grey and alpha bytes; the bitmap keeps the grey.
// - Descriptor bit 4 stores each row from its right end.
// - Run-length packets may run from one row into the next, as the packets of
//   the format are not bound to rows; run-length data that ends early leaves
//   the pixels it does not reach black.
// - The image ID is skipped unread; bit 15 of 15- and 16-bit pixels, the
//   descriptor's attribute bits and the origin are not used.
// Plain rows are not lenient: a file too short for them raises the stream's
// read error before the bitmap is made. An image type the reader does not
// know holds no pixels it can read: the bitmap gets the header's size and
// format and stays black. Map entries of a size other than 24 and 32 bits
// are read as 16-bit words.

#include "TargaGraphic.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "CheckedSize.h"
#include "FieldReader.h"
#include "GraphicCompression.h"
#include "GraphicStrings.h"

using namespace GraphicStrings;

namespace {

constexpr uint8_t DescriptorRightToLeft = 0x10;
constexpr uint8_t DescriptorTopFirst = 0x20;

bool IsKnownImageType(uint8_t type) {
    return type <= 3 || (type >= 9 && type <= 11);
}
bool IsPlainType(uint8_t type) { return type >= 1 && type <= 3; }
bool IsGreyType(uint8_t type) { return type == 3 || type == 11; }
bool IsRunLengthType(uint8_t type) { return type >= 9 && type <= 11; }
bool IsKnownEntrySize(uint8_t bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// How a pixel depth is stored, and the bits of a bitmap pixel for it.
struct TSampleLayout {
    TColorModel Model;
    uint8_t BitsPerSample, SamplesPerPixel;
    int BitmapBits;
};

TSampleLayout SampleLayoutOf(uint8_t depth, bool grey) {
    switch (depth) {
        case 8: return {grey ? TColorModel::cmGray : TColorModel::cmIndexed, 8, 1, 8};
        case 15:
        case 16:
            // Grey and alpha bytes, as every writer of grey with alpha stores them.
            if (grey && depth == 16) return {TColorModel::cmGrayAlpha, 8, 2, 8};
            return {TColorModel::cmRGB, 5, 3, 16};
        case 24: return {TColorModel::cmRGB, 8, 3, 24};
        case 32: return {TColorModel::cmRGBA, 8, 4, 32};
        // No samples: the colour manager refuses the picture when it loads.
        default: return {TColorModel::cmNone, 8, 0, 0};
    }
}

TTargaGraphic::THeader ParseHeader(const uint8_t* bytes) {
    TFieldReader fields(bytes, TTargaGraphic::HeaderSize);
    TTargaGraphic::THeader header;
    header.IDLength = fields.U8();
    header.ColorMapType = fields.U8();
    header.ImageType = fields.U8();
    header.FirstEntryIndex = fields.U16();
    header.ColorMapLength = fields.U16();
    header.ColorMapEntrySize = fields.U8();
    header.XOrigin = fields.U16();
    header.YOrigin = fields.U16();
    header.Width = fields.U16();
    header.Height = fields.U16();
    header.PixelDepth = fields.U8();
    header.Descriptor = fields.U8();
    return header;
}

// A 5-bit sample widened to 8 bits with its high bits repeated, so that 31
// gives 255, as the bitmap widens its own 5-5-5 pixels.
uint8_t Widen5(unsigned value) { return static_cast<uint8_t>((value << 3) | (value >> 2)); }

// Reverses the order of `count` pixels of `pixelBytes` each, in place.
void MirrorPixels(uint8_t* row, int count, int pixelBytes) {
    uint8_t* left = row;
    uint8_t* right = row + size_t(count - 1) * pixelBytes;
    for (; left < right; left += pixelBytes, right -= pixelBytes)
        std::swap_ranges(left, left + pixelBytes, right);
}

}  // namespace

GRAPHIC_CLASS_IMPLEMENTATION(TTargaGraphic, TFormatGraphic)

TTargaGraphic::TTargaGraphic() = default;
TTargaGraphic::~TTargaGraphic() = default;

struct TTargaGraphic::TRowLayout {
    int Width;
    int Height;
    int PixelBytes;       // of one stored pixel
    size_t RowBytes;      // of one stored row, without padding
    bool GreyWithAlpha;   // stored grey, alpha pairs; the bitmap keeps the grey
    bool TopFirst;        // the first stored row is the top one
    bool RightToLeft;     // each stored row begins at its right end

    int BitmapRow(int fileRow) const { return TopFirst ? fileRow : Height - 1 - fileRow; }
};

bool TTargaGraphic::RecognizeStream(TStream& stream) const {
    uint8_t bytes[HeaderSize];
    if (!PeekHeader(stream, bytes, HeaderSize)) return false;
    const THeader header = ParseHeader(bytes);
    // The entry size is judged also without a map, so a file whose entry
    // size is 0 is not taken for a Targa file.
    return IsKnownImageType(header.ImageType) && header.ColorMapType <= 1 &&
           IsKnownEntrySize(header.ColorMapEntrySize) && TargaPixelBytes(header.PixelDepth) != 0;
}

bool TTargaGraphic::ReadHeader(TStream& stream, uint32_t pictureIndex) {
    TFormatGraphic::ReadHeader(stream, pictureIndex);
    uint8_t bytes[HeaderSize];
    stream.ReadBuffer(bytes, HeaderSize);
    header_ = ParseHeader(bytes);

    TImageProperties& p = properties_;
    p.Width = header_.Width;
    p.Height = header_.Height;
    p.CompressionScheme = IsRunLengthType(header_.ImageType) ? ckRunLength : ckNone;
    const TSampleLayout layout = SampleLayoutOf(header_.PixelDepth, IsGreyType(header_.ImageType));
    p.ColorModel = layout.Model;
    p.BitsPerSample = layout.BitsPerSample;
    p.SamplesPerPixel = layout.SamplesPerPixel;
    p.PixelBits = static_cast<uint8_t>(p.BitsPerSample * p.SamplesPerPixel);

    return true;
}

const char* TTargaGraphic::FormatName() const { return FormatTarga; }

// The bitmap takes the file's own pixel layout, so the colour manager only
// decides the pixel format: 8-bit indices or grey levels, 5-5-5 words,
// blue-green-red bytes, or blue-green-red-alpha bytes with their alpha.
TConversion TTargaGraphic::Conversion() const {
    const TImageProperties& p = properties_;
    TConversion c;
    c.SourceModel = p.ColorModel;
    c.SourceBits = c.TargetBits = p.BitsPerSample;
    c.SourceSamples = p.SamplesPerPixel;
    c.TargetSamples = p.ColorModel == TColorModel::cmGrayAlpha ? 1 : p.SamplesPerPixel;
    c.TargetModel = p.SamplesPerPixel == 4 ? TColorModel::cmBGRA : TColorModel::cmBGR;
    return c;
}

// What the rows need: the colour map, read past the image ID, and the
// layout of the stored rows.
struct TTargaGraphic::TLoad : public TLoadContext {
    std::vector<uint8_t> map;  // the colour map's bytes, empty without one
    TRowLayout layout;
};

std::unique_ptr<TLoadContext> TTargaGraphic::BeginLoad(TStream& stream) {
    auto load = std::make_unique<TLoad>();
    stream.SetPosition(startPosition_ + HeaderSize + header_.IDLength);
    // A map present is always passed, by its real entry size, even where
    // the pixels do not use it.
    if (header_.ColorMapType == 1) {
        load->map.resize(size_t(header_.ColorMapLength) * MapEntryBytes());
        if (!load->map.empty()) stream.ReadBuffer(load->map.data(), static_cast<int64_t>(load->map.size()));
    }
    const int pixelBytes = TargaPixelBytes(header_.PixelDepth);
    load->layout = {header_.Width,
                    header_.Height,
                    pixelBytes,
                    size_t(header_.Width) * pixelBytes,
                    properties_.ColorModel == TColorModel::cmGrayAlpha,
                    (header_.Descriptor & DescriptorTopFirst) != 0,
                    (header_.Descriptor & DescriptorRightToLeft) != 0};
    const int64_t remaining = std::max<int64_t>(stream.Size() - stream.Position(), 0);
    if (IsPlainType(header_.ImageType) && *CheckedProduct(load->layout.RowBytes, load->layout.Height) > uint64_t(remaining))
        RaiseEndOfData();
    return load;
}

void TTargaGraphic::TransferRows(TStream& stream, TLoadContext* context) {
    const TRowLayout& layout = LoadContextAs<TLoad>(context).layout;
    // Image types 0 and the ones the reader does not know hold no pixels it
    // reads: the bitmap keeps its size and format.
    if (IsPlainType(header_.ImageType))
        ReadPlainRows(stream, layout);
    else if (IsRunLengthType(header_.ImageType))
        ReadRunLengthRows(stream, layout);
}

int TTargaGraphic::MapEntryBytes() const {
    return header_.ColorMapEntrySize == 24 ? 3 : header_.ColorMapEntrySize == 32 ? 4 : 2;
}

HPALETTE TTargaGraphic::BitmapPalette(TStream&, TLoadContext* context, const TConversion&) {
    if (IsGreyType(header_.ImageType)) return ColorConverter().BuildGrayPalette(false);
    const std::vector<uint8_t>& map = LoadContextAs<TLoad>(context).map;
    if (header_.ColorMapType != 1) return nullptr;

    // Entries go to the palette from the first entry index on, as blue,
    // green, red (and alpha for 32-bit entries) bytes; 15- and 16-bit words
    // are widened here.
    const int entryBytes = MapEntryBytes();
    const uint32_t first = std::min<uint32_t>(header_.FirstEntryIndex, 256);
    const uint32_t count = std::min<uint32_t>(first + header_.ColorMapLength, 256);
    if (count == 0) return nullptr;
    const int rawBytes = entryBytes == 4 ? 4 : 3;
    std::vector<uint8_t> raw(size_t(count) * rawBytes, 0);
    for (uint32_t i = first; i < count; ++i) {
        const uint8_t* entry = &map[size_t(i - first) * entryBytes];
        uint8_t* out = &raw[size_t(i) * rawBytes];
        if (entryBytes == 2) {
            const uint16_t word = LoadU16LE(entry);
            out[0] = Widen5(word & 31);
            out[1] = Widen5((word >> 5) & 31);
            out[2] = Widen5((word >> 10) & 31);
        } else {
            std::memcpy(out, entry, size_t(rawBytes));
        }
    }
    return ColorConverter().BuildColorPalette(
        {raw.data()}, rawBytes == 4 ? TPaletteSource::psQuad8 : TPaletteSource::psTriple8, count, true);
}

// Makes a stored row a bitmap row: the grey of grey-alpha pairs is taken, a
// right-to-left row is turned round. fileRow is the bitmap row itself unless
// the pixels are grey-alpha pairs.
void TTargaGraphic::FinishRow(const TRowLayout& layout, const uint8_t* fileRow, uint8_t* bitmapRow) const {
    if (layout.GreyWithAlpha) {
        for (int x = 0; x < layout.Width; ++x)
            bitmapRow[layout.RightToLeft ? layout.Width - 1 - x : x] = fileRow[2 * size_t(x)];
    } else if (layout.RightToLeft) {
        MirrorPixels(bitmapRow, layout.Width, layout.PixelBytes);
    }
}

void TTargaGraphic::ReadPlainRows(TStream& stream, const TRowLayout& layout) {
    std::vector<uint8_t> pairs(layout.GreyWithAlpha ? layout.RowBytes : 0);
    for (int r = 0; r < layout.Height; ++r) {
        auto* row = static_cast<uint8_t*>(ScanLine(layout.BitmapRow(r)));
        uint8_t* fileRow = layout.GreyWithAlpha ? pairs.data() : row;
        stream.ReadBuffer(fileRow, static_cast<int64_t>(layout.RowBytes));
        FinishRow(layout, fileRow, row);
        ReportRow(r, layout.Height);
    }
}

// One read of twice the row size per row (enough for the worst packing of a
// row), then the stream is put back to the first byte the row did not use.
// Rows past the end of the data are left as they are: fresh rows are black.
void TTargaGraphic::ReadRunLengthRows(TStream& stream, const TRowLayout& layout) {
    TTargaRLEDecoder decoder(header_.PixelDepth);
    std::vector<uint8_t> packed(2 * layout.RowBytes);
    std::vector<uint8_t> pairs(layout.GreyWithAlpha ? layout.RowBytes : 0);
    for (int r = 0; r < layout.Height; ++r) {
        const bool pending = decoder.PendingPixels() > 0;
        const int64_t got = stream.Read(packed.data(), static_cast<int64_t>(packed.size()));
        if (got == 0 && !pending) {
            ReportRow(r, layout.Height);
            continue;
        }
        auto* row = static_cast<uint8_t*>(ScanLine(layout.BitmapRow(r)));
        uint8_t* fileRow = row;
        if (layout.GreyWithAlpha) {
            std::fill(pairs.begin(), pairs.end(), 0);
            fileRow = pairs.data();
        }
        void* source = packed.data();
        void* dest = fileRow;
        decoder.Decompress(source, dest, got, layout.Width);
        const int64_t used = static_cast<uint8_t*>(source) - packed.data();
        if (used != got) stream.Seek(used - got, TSeekOrigin::soCurrent);
        FinishRow(layout, fileRow, row);
        ReportRow(r, layout.Height);
    }
}
