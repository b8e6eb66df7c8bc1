// Writes the hand-built TIFF files of the tests.

#include "TiffBuilder.h"

#include <cstddef>

namespace {
// Assembles small TIFF files byte by byte in either byte order. Chained calls collect directory
// entries, strips and trailing bytes, and Build lays them out in one pass. Numbers are encoded as
// soon as an entry is added, but offsets are settled in Build, because one more entry moves the
// data behind the directory by 12 bytes. A field type outside the size table is written four bytes
// wide.
uint32_t SizeOfType(uint16_t type) {
    static const uint8_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < sizeof(sizes) ? sizes[type] : 4;
}
}  // namespace

void TiffBuilder::Put16(Bytes& out, uint64_t v) const {
    if (big_) out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
    else out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
}

void TiffBuilder::Put32(Bytes& out, uint64_t v) const {
    if (big_) out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    else out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

void TiffBuilder::PutNumber(Bytes& out, uint16_t type, uint64_t v) const {
    switch (SizeOfType(type)) {
        case 1: out.push_back(uint8_t(v)); break;
        case 2: Put16(out, v); break;
        case 8:
            // Put32 keeps the low 32 bits of its argument, so the two halves are passed in file
            // order: high half first for big-endian, low half first otherwise.
            Put32(out, big_ ? v >> 32 : v);
            Put32(out, big_ ? v : v >> 32);
            break;
        default: Put32(out, v); break;
    }
}

TiffBuilder& TiffBuilder::Tag(uint16_t tag, uint16_t type, std::vector<uint64_t> values) {
    Entry entry{tag, type, 0, {}, false, 0};
    const bool rational = type == 5 || type == 10;
    if (rational) {
        // Numbers are taken in pairs of 32-bit halves; an unpaired last number is neither written
        // nor counted, so three values give a Count of 1.
        for (size_t i = 0; i + 1 < values.size(); i += 2) {
            Put32(entry.Values, values[i]);
            Put32(entry.Values, values[i + 1]);
        }
        entry.Count = uint32_t(values.size() / 2);
    } else {
        for (uint64_t v : values) PutNumber(entry.Values, type, v);
        entry.Count = uint32_t(values.size());
    }
    entries_.push_back(std::move(entry));
    return *this;
}

// The field goes to the file as one 32-bit number in the file's byte order, with no check against
// count or file size, so a test can point it anywhere.
TiffBuilder& TiffBuilder::RawTag(uint16_t tag, uint16_t type, uint32_t count, uint32_t field) {
    entries_.push_back(Entry{tag, type, count, {}, true, field});
    return *this;
}

// The bytes are stored unswapped, so the caller must supply them in the file's byte order.
TiffBuilder& TiffBuilder::BytesTag(uint16_t tag, uint16_t type, uint32_t count, Bytes values) {
    entries_.push_back(Entry{tag, type, count, std::move(values), false, 0});
    return *this;
}

TiffBuilder& TiffBuilder::Strips(std::vector<Bytes> strips, bool withByteCounts) {
    strips_ = std::move(strips);
    // Kept apart from the list itself, so that an empty list of strips still produces its entries,
    // with a count of 0.
    stripsGiven_ = true;
    withByteCounts_ = withByteCounts;
    return *this;
}

TiffBuilder& TiffBuilder::Trailer(Bytes bytes) {
    trailer_ = std::move(bytes);
    return *this;
}

// Reflects the entries added so far, so ask only once the directory is complete. Eight entries
// give 8 + 2 + 96 + 4 = 110.
uint32_t TiffBuilder::DataStart() const {
    const size_t count = entries_.size() + (stripsGiven_ ? (withByteCounts_ ? 2 : 1) : 0);
    return uint32_t(8 + 2 + 12 * count + 4);
}

Bytes TiffBuilder::Build() const {
    std::vector<Entry> entries = entries_;
    const uint32_t dataStart = DataStart();
    // Strips first, right after the directory: their offsets are known now.
    Bytes data;
    std::vector<uint64_t> offsets, counts;
    for (const Bytes& strip : strips_) {
        offsets.push_back(dataStart + data.size());
        counts.push_back(strip.size());
        data.insert(data.end(), strip.begin(), strip.end());
    }
    if (stripsGiven_) {
        // A second builder of the same byte order encodes the strip entries, which leaves this one
        // unchanged and lets Build run again with the same result.
        TiffBuilder values(big_ ? BigEndian : LittleEndian);
        values.Long(273, offsets);
        if (withByteCounts_) values.Long(279, counts);
        entries.insert(entries.end(), values.entries_.begin(), values.entries_.end());
    }

    Bytes out = big_ ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    Put16(out, 42);
    Put32(out, 8);
    Put16(out, entries.size());
    Bytes area;  // values that do not fit their entries, after the strips
    for (const Entry& entry : entries) {
        Put16(out, entry.Tag);
        Put16(out, entry.Type);
        Put32(out, entry.Count);
        if (entry.Raw) {
            Put32(out, entry.Field);
        } else if (entry.Values.size() <= 4) {
            // Short values sit at the start of the field with zeros behind: a big-endian SHORT of
            // 1 becomes 00 01 00 00.
            Bytes field = entry.Values;
            field.resize(4, 0);
            out.insert(out.end(), field.begin(), field.end());
        } else {
            // The directory ends on an even offset, so the parity of strips plus area decides.
            // After 5 strip bytes one zero is added and the value starts at dataStart + 6.
            if ((data.size() + area.size()) % 2) area.push_back(0);
            Put32(out, dataStart + data.size() + area.size());
            area.insert(area.end(), entry.Values.begin(), entry.Values.end());
        }
    }
    Put32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), area.begin(), area.end());
    out.insert(out.end(), trailer_.begin(), trailer_.end());
    return out;
}

Bytes SimpleTiff(uint32_t width, uint32_t height, uint16_t photometric, uint16_t samples, const Bytes& pixels,
                 TiffBuilder::Order order) {
    TiffBuilder file(order);
    file.Long(256, {width}).Long(257, {height}).Short(258, std::vector<uint64_t>(samples, 8));
    file.Short(262, {photometric}).Short(277, {samples}).Long(278, {height});
    file.Strips({pixels});
    return file.Build();
}

TMemoryStream StreamOf(const Bytes& bytes, int64_t position) {
    TMemoryStream stream;
    // An empty vector may have a null data pointer, so nothing is written for it.
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(position);
    return stream;
}
