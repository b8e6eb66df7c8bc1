// The structure of a TIFF file: the file header, the chain of directories,
// the entries and their values, and the header facts of one picture.
//
// Leniencies, each because writers in the wild rely on it:
// - A byte-order word other than "MM" is read as little-endian.
// - A rational with a zero denominator reads as 0 instead of failing the
//   picture (some writers store 0/0 for an unknown resolution).
// - An absent Compression or PlanarConfiguration tag means 1, the TIFF
//   default; a YCbCrSubSampling tag with fewer than two values means the
//   default 2, 2.
// - An array whose values lie partly beyond the end of the stream keeps only
//   the values the stream holds; a stored count never sizes an allocation
//   larger than the bytes left.
// - Entries with the same tag keep their file order, so the first one is
//   found, as other readers do.
// Values are always assembled from bytes in the file's order, whatever this
// machine's order.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "FieldReader.h"
#include "TIFFGraphic.h"

namespace {

constexpr uint16_t TIFFVersion = 42;
constexpr size_t EntryBytes = 12;

// Bytes of one value of each data type. The baseline types are 1 to 9;
// SRATIONAL (10), FLOAT (11) and DOUBLE (12) are known as well so that their
// values can be read whole. Other types have no size and no values.
uint32_t TypeSize(uint16_t type) {
    static constexpr uint8_t Sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < std::size(Sizes) ? Sizes[type] : 0;
}

bool IsRational(uint16_t type) { return type == 5 || type == 10; }

double Quotient(uint32_t numerator, uint32_t denominator) {
    return denominator == 0 ? 0.0 : double(numerator) / double(denominator);
}

// A number of the array getters as a cardinal: fractions are cut, values
// outside 0 .. 2^32 - 1 (and NaN) held at the nearest end.
uint32_t ToCardinal(double value) {
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

TCompressionKind CompressionKindOf(uint16_t code) {
    switch (code) {
        case 1: return ckNone;
        case 2: return ckModifiedHuffman;
        case 3: return ckFax3;
        case 4: return ckFax4;
        case 5: return ckLZW;
        case 6: return ckOldJPEG;
        case 7: return ckJPEG;
        case 8:
        case 32946: return ckDeflate;
        case 32766: return ckNeXT;
        case 32771: return ckWordRunLength;
        case 32773: return ckPackBits;
        case 32809: return ckThunderScan;
        case 32895: return ckIT8CTPad;
        case 32896: return ckIT8LW;
        case 32897: return ckIT8MP;
        case 32898: return ckIT8BL;
        case 32908: return ckPixarFilm;
        case 32909: return ckPixarLog;
        case 32947: return ckKodakDCS;
        case 34661: return ckJBIG;
        default: return ckUnknown;
    }
}

TColorModel ColorModelOf(uint8_t photometric, uint8_t samplesPerPixel) {
    switch (photometric) {
        case 0:
        case 1: return TColorModel::cmGray;
        case 2: return samplesPerPixel < 4 ? TColorModel::cmRGB : TColorModel::cmRGBA;
        case 3: return TColorModel::cmIndexed;
        case 5: return TColorModel::cmCMYK;
        case 6: return TColorModel::cmYCbCr;
        case 8: return TColorModel::cmCIELab;
        default: return TColorModel::cmNone;  // 4 (mask), 7 and 9 on
    }
}

// One entry from its 12 bytes. Values of at most four bytes are packed into
// Offset with the first value lowest, each assembled in its own width.
TIFDEntry DecodeEntry(const uint8_t* p, TByteOrder order) {
    TIFDEntry entry;
    entry.Tag = LoadU16(p, order);
    entry.DataType = LoadU16(p + 2, order);
    entry.DataCount = LoadU32(p + 4, order);
    const uint8_t* field = p + 8;
    const uint64_t size = TypeSize(entry.DataType);
    const uint64_t bytes = size * entry.DataCount;
    if (entry.DataType > 9 || bytes == 0 || bytes > 4) {
        entry.Offset = LoadU32(field, order);
        return entry;
    }
    uint32_t packed = 0;
    for (uint32_t k = 0; k < entry.DataCount; ++k) {
        const uint8_t* at = field + size * k;
        const uint32_t value = size == 1 ? *at : size == 2 ? LoadU16(at, order) : LoadU32(at, order);
        packed |= value << (8 * size * k);
    }
    entry.Offset = packed;
    return entry;
}

// One value of `type` stored at p in the file's order, as a number.
double NumberAt(const uint8_t* p, uint16_t type, TByteOrder order) {
    switch (TypeSize(type)) {
        case 1: return *p;
        case 2: return LoadU16(p, order);
        case 4: {
            const uint32_t bits = LoadU32(p, order);
            return type == 11 ? double(std::bit_cast<float>(bits)) : double(bits);
        }
        default: {
            const uint32_t first = LoadU32(p, order), second = LoadU32(p + 4, order);
            if (IsRational(type)) return Quotient(first, second);
            // A double: its two halves in the file's order.
            const uint64_t high = order == TByteOrder::BigEndian ? first : second;
            const uint64_t low = order == TByteOrder::BigEndian ? second : first;
            return std::bit_cast<double>(high << 32 | low);
        }
    }
}

}  // namespace

GRAPHIC_CLASS_IMPLEMENTATION(TTIFFGraphic, TFormatGraphic)

TTIFFGraphic::TTIFFGraphic() = default;
TTIFFGraphic::~TTIFFGraphic() = default;

void TTIFFGraphic::SaveToStream(TStream&) {}

TByteOrder TTIFFGraphic::FileOrder() const {
    return (properties_.Flags & imBigEndian) ? TByteOrder::BigEndian : TByteOrder::LittleEndian;
}

bool TTIFFGraphic::RecognizeStream(TStream& stream) const {
    const int64_t start = stream.Position();
    const int64_t left = stream.Size() - start;
    if (left < 9) return false;
    uint8_t header[8];
    const bool read = stream.Read(header, 8) == 8;
    stream.SetPosition(start);
    if (!read) return false;
    const bool little = header[0] == 'I' && header[1] == 'I';
    const bool big = header[0] == 'M' && header[1] == 'M';
    if (!little && !big) return false;
    const TByteOrder order = big ? TByteOrder::BigEndian : TByteOrder::LittleEndian;
    return LoadU16(header + 2, order) == TIFFVersion && int64_t(LoadU32(header + 4, order)) < left;
}

// ---------------------------------------------------------------- directory

bool TTIFFGraphic::LocateTag(uint16_t tag, size_t& index) const {
    // Signed bounds: an empty directory leaves high at -1.
    int64_t low = 0, high = int64_t(ifdEntries_.size()) - 1;
    bool found = false;
    while (high >= low) {
        const int64_t middle = (low + high) / 2;
        if (ifdEntries_[size_t(middle)].Tag < tag) {
            low = middle + 1;
        } else {
            if (ifdEntries_[size_t(middle)].Tag == tag) found = true;
            high = middle - 1;
        }
    }
    index = size_t(low);
    return found;
}

void TTIFFGraphic::ReadEntries(TStream& stream, uint16_t count) {
    std::vector<uint8_t> bytes(EntryBytes * count);
    stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    ifdEntries_.resize(count);
    for (size_t i = 0; i < count; ++i) ifdEntries_[i] = DecodeEntry(&bytes[EntryBytes * i], FileOrder());
    std::stable_sort(ifdEntries_.begin(), ifdEntries_.end(),
                     [](const TIFDEntry& a, const TIFDEntry& b) { return a.Tag < b.Tag; });
}

// ---------------------------------------------------------------- values

uint32_t TTIFFGraphic::TagValue(uint16_t tag, uint32_t defaultValue) const {
    size_t index;
    if (!LocateTag(tag, index)) return defaultValue;
    const TIFDEntry& entry = ifdEntries_[index];
    if (entry.DataCount != 1) return entry.Offset;
    switch (entry.DataType) {
        case 1: return entry.Offset & 0xFF;
        case 3:
        case 8: return entry.Offset & 0xFFFF;
        case 4:
        case 9: return entry.Offset;
        default: return defaultValue;
    }
}

uint32_t TTIFFGraphic::TagValueAndCount(uint16_t tag, uint32_t& count, uint32_t defaultValue) const {
    size_t index;
    count = LocateTag(tag, index) ? ifdEntries_[index].DataCount : 0;
    return TagValue(tag, defaultValue);
}

float TTIFFGraphic::TagFloat(TStream& stream, uint16_t tag, float defaultValue) const {
    size_t index;
    if (!LocateTag(tag, index)) return defaultValue;
    const TIFDEntry& entry = ifdEntries_[index];
    if (entry.DataCount != 1) return defaultValue;
    switch (entry.DataType) {
        case 1: return float(entry.Offset & 0xFF);
        case 3:
        case 8: return float(entry.Offset & 0xFFFF);
        case 4:
        case 9: return float(entry.Offset);
        case 5:
        case 10: {
            stream.SetPosition(startPosition_ + entry.Offset);
            TStreamFieldReader reader(stream, FileOrder());
            const uint32_t numerator = reader.U32();
            return float(Quotient(numerator, reader.U32()));
        }
        case 11: return std::bit_cast<float>(entry.Offset);  // a float fits the entry
        default: return defaultValue;
    }
}

std::vector<double> TTIFFGraphic::TagNumbers(TStream& stream, uint16_t tag) const {
    std::vector<double> numbers;
    size_t index;
    if (!LocateTag(tag, index)) return numbers;
    const TIFDEntry& entry = ifdEntries_[index];
    const uint32_t size = TypeSize(entry.DataType);
    if (size == 0 || entry.DataCount == 0) return numbers;

    if (uint64_t(size) * entry.DataCount <= 4) {
        // In the entry, already in this machine's numbers.
        numbers.resize(entry.DataCount);
        for (uint32_t k = 0; k < entry.DataCount; ++k) {
            const uint64_t mask = (uint64_t(1) << (8 * size)) - 1;
            const auto raw = static_cast<uint32_t>((entry.Offset >> (8 * size * k)) & mask);
            numbers[k] = entry.DataType == 11 ? double(std::bit_cast<float>(raw)) : double(raw);
        }
        return numbers;
    }
    // At the offset: only as many values as the stream still holds.
    const int64_t position = startPosition_ + entry.Offset;
    const int64_t available = std::max<int64_t>(stream.Size() - position, 0);
    const uint64_t count = std::min<uint64_t>(entry.DataCount, uint64_t(available) / size);
    std::vector<uint8_t> bytes(count * size);
    stream.SetPosition(position);
    if (!bytes.empty()) stream.Read(bytes.data(), int64_t(bytes.size()));
    numbers.resize(count);
    for (uint64_t k = 0; k < count; ++k) numbers[k] = NumberAt(&bytes[k * size], entry.DataType, FileOrder());
    return numbers;
}

void TTIFFGraphic::TagBytes(TStream& stream, uint16_t tag, TByteArray& values) const {
    values.clear();
    for (double number : TagNumbers(stream, tag)) values.push_back(static_cast<uint8_t>(ToCardinal(number)));
}

void TTIFFGraphic::TagCardinals(TStream& stream, uint16_t tag, TCardinalArray& values) const {
    values.clear();
    for (double number : TagNumbers(stream, tag)) values.push_back(ToCardinal(number));
}

void TTIFFGraphic::TagFloats(TStream& stream, uint16_t tag, TFloatArray& values) const {
    values.clear();
    for (double number : TagNumbers(stream, tag)) values.push_back(static_cast<float>(number));
}

// ---------------------------------------------------------------- header

bool TTIFFGraphic::ReadHeader(TStream& stream, uint32_t pictureIndex) {
    TFormatGraphic::ReadHeader(stream, pictureIndex);
    ifdEntries_.clear();
    yCbCrCoefficients_.clear();

    stream.SetPosition(startPosition_);
    uint8_t header[8];
    stream.ReadBuffer(header, 8);
    if (header[0] == 'M' && header[1] == 'M') properties_.Flags |= imBigEndian;
    properties_.FormatVersion = LoadU16(header + 2, FileOrder());
    properties_.FirstIFDOffset = LoadU32(header + 4, FileOrder());
    if (properties_.FormatVersion != TIFFVersion) return false;

    // The walk is bounded by the picture index: each step skips one directory.
    TStreamFieldReader reader(stream, FileOrder());
    uint32_t offset = properties_.FirstIFDOffset;
    for (;;) {
        stream.SetPosition(startPosition_ + offset);
        const uint16_t count = reader.U16();
        if (pictureIndex == 0) {
            ReadEntries(stream, count);
            break;
        }
        --pictureIndex;
        reader.Skip(EntryBytes * count);
        offset = reader.U32();
        if (offset == 0) return false;
    }

    properties_.Width = TagValue(256, 0);
    properties_.Height = TagValue(257, 0);
    if (properties_.Width == 0 || properties_.Height == 0) return false;
    FillProperties(stream);
    return true;
}

void TTIFFGraphic::FillProperties(TStream& stream) {
    TImageProperties& p = properties_;
    TagCardinals(stream, 278, p.RowsPerStrip);
    if (p.RowsPerStrip.empty() || p.RowsPerStrip[0] == 0xFFFFFFFF) p.RowsPerStrip = {p.Height};
    p.SamplesPerPixel = static_cast<uint8_t>(TagValue(277, 1));
    TCardinalArray bits;
    TagCardinals(stream, 258, bits);
    p.BitsPerSample = bits.empty() ? 1 : static_cast<uint8_t>(bits[0]);
    p.TileWidth = TagValue(322, 0);
    p.TileLength = TagValue(323, 0);
    if (p.TileWidth > 0 && p.TileLength > 0) p.Flags |= imTiled;
    const auto photometric = static_cast<uint8_t>(TagValue(262, 0));
    TCardinalArray extraSamples;
    TagCardinals(stream, 338, extraSamples);
    p.AlphaPresent = !extraSamples.empty() &&
                     std::none_of(extraSamples.begin(), extraSamples.end(), [](uint32_t v) { return v > 2; });
    p.PixelBits = static_cast<uint8_t>(p.BitsPerSample * p.SamplesPerPixel);
    p.CompressionScheme = CompressionKindOf(static_cast<uint16_t>(TagValue(259, 1)));

    p.ColorModel = ColorModelOf(photometric, p.SamplesPerPixel);
    if (photometric == 0) p.Flags |= imMinIsWhite;
    if (photometric == 6) {
        TagBytes(stream, 530, p.YCbCrSubSampling);
        if (p.YCbCrSubSampling.size() < 2) p.YCbCrSubSampling = {2, 2};
        TagFloats(stream, 529, yCbCrCoefficients_);
        if (yCbCrCoefficients_.empty()) yCbCrCoefficients_ = {0.299f, 0.587f, 0.114f};
    }
    p.PlanarConfiguration = TagValue(284, 1);

    p.XResolution = TagFloat(stream, 282, 0);
    p.YResolution = TagFloat(stream, 283, 0);
    if (TagValue(296, 2) == 3) {
        p.XResolution *= 2.54f;
        p.YResolution *= 2.54f;
    }
    p.Predictor = static_cast<int32_t>(TagValue(317, 0));
    if (TagValue(266, 1) == 2) p.Flags |= imReversedBits;
}
