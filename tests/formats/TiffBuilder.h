#pragma once
// Hand-built TIFF files for the reader's tests: an 8-byte header, one
// directory at offset 8 with the entries in the order given, then the strips
// and the values that do not fit their entries.
//
//   TiffBuilder file(TiffBuilder::BigEndian);
//   file.Short(256, {4}).Short(257, {2}).Short(258, {8}).Short(262, {1});
//   file.Strips({{1, 2, 3, 4}, {5, 6, 7, 8}});  // adds 273 and 279 (LONG)
//   Bytes bytes = file.Build();

#include <cstdint>
#include <vector>

#include "Classes.h"

using Bytes = std::vector<uint8_t>;

class TiffBuilder {
public:
    enum Order { LittleEndian, BigEndian };
    explicit TiffBuilder(Order order = LittleEndian) : big_(order == BigEndian) {}

    // An entry of `type` whose values are the numbers given (for RATIONAL
    // and SRATIONAL, numerator and denominator one after the other).
    TiffBuilder& Tag(uint16_t tag, uint16_t type, std::vector<uint64_t> values);
    TiffBuilder& Byte(uint16_t tag, std::vector<uint64_t> values) { return Tag(tag, 1, std::move(values)); }
    TiffBuilder& Short(uint16_t tag, std::vector<uint64_t> values) { return Tag(tag, 3, std::move(values)); }
    TiffBuilder& Long(uint16_t tag, std::vector<uint64_t> values) { return Tag(tag, 4, std::move(values)); }
    TiffBuilder& Rational(uint16_t tag, uint32_t numerator, uint32_t denominator) {
        return Tag(tag, 5, {numerator, denominator});
    }
    // An entry exactly as stored: its count and value field as given.
    TiffBuilder& RawTag(uint16_t tag, uint16_t type, uint32_t count, uint32_t field);
    // An entry with raw bytes for its values (its count given apart).
    TiffBuilder& BytesTag(uint16_t tag, uint16_t type, uint32_t count, Bytes values);

    // Strip data: entries 273 and 279 are added at the end of the directory
    // (leave out the byte counts with withByteCounts false).
    TiffBuilder& Strips(std::vector<Bytes> strips, bool withByteCounts = true);
    // Bytes appended after everything else (beyond the strips and values).
    TiffBuilder& Trailer(Bytes bytes);
    // Offset of the first byte after the directory: where the strips begin.
    uint32_t DataStart() const;

    Bytes Build() const;

private:
    struct Entry {
        uint16_t Tag, Type;
        uint32_t Count;
        Bytes Values;  // in the file's order
        bool Raw;
        uint32_t Field;
    };
    void Put16(Bytes& out, uint64_t v) const;
    void Put32(Bytes& out, uint64_t v) const;
    void PutNumber(Bytes& out, uint16_t type, uint64_t v) const;

    bool big_;
    std::vector<Entry> entries_;
    std::vector<Bytes> strips_;
    bool stripsGiven_ = false;
    bool withByteCounts_ = true;
    Bytes trailer_;
};

// A small uncompressed 8-bit picture: width x height grey (or samples per
// pixel of `photometric`), one strip of `pixels`.
Bytes SimpleTiff(uint32_t width, uint32_t height, uint16_t photometric, uint16_t samples, const Bytes& pixels,
                 TiffBuilder::Order order = TiffBuilder::LittleEndian);

// A memory stream holding `bytes`, at `position`.
TMemoryStream StreamOf(const Bytes& bytes, int64_t position = 0);
