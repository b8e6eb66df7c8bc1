// The strips of a TIFF picture: read (or decompressed) one after the other,
// un-predicted, and converted row by row straight into the bitmap.
//
// Leniencies, because writers produce them:
// - Rows per strip larger than the rows left (many writers put a large
//   number for "all rows"), or 0, mean the rows left.
// - A compressed strip without a byte count runs to the next strip (the
//   nearest larger offset) or to the end of the stream; a byte count that
//   reaches past either is cut there, as no strip overlaps another.
// - Strip data beyond the end of the stream reads as zeros; a decoder is
//   told how many bytes were actually there.
// - A strip's rows are converted only as far as its data reaches; the rows
//   after, and rows that no strip reaches, keep what the new bitmap holds
//   (zeros). So a small file that claims a huge picture costs what its data
//   costs: buffers hold what the packed bytes can give, never the claim.
// The packed bytes read over one load are bounded by the stream's size plus
// eight times the picture's stored size, so that strips pointing at the same
// large data again and again cannot make a small file cost without end.

#include <algorithm>
#include <cstring>

#include "CCITTDecoder.h"
#include "CheckedSize.h"
#include "FieldReader.h"
#include "GraphicStrings.h"
#include "TIFFGraphic.h"
#include "TIFFJPEGDecoder.h"

using namespace GraphicStrings;

namespace {

// Uncompressed strips are read in pieces of about this many bytes, so that
// a picture stored in one strip needs no buffer of its size, and each piece
// is still in the cache when its rows are converted.
constexpr uint64_t StoredPieceBytes = 64 << 10;
// The largest decompressed strip (of all its planes) one load may hold.
constexpr uint64_t LargestStripBytes = 2 * uint64_t(MaxBitmapBytes);

template <unsigned Distance>
void UndoByteDifferences(uint8_t* row, size_t bytes) {
    for (size_t i = Distance; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - Distance]);
}

void UndoByteDifferencesAt(uint8_t* row, size_t bytes, unsigned distance) {
    switch (distance) {
        case 1: UndoByteDifferences<1>(row, bytes); break;
        case 2: UndoByteDifferences<2>(row, bytes); break;
        case 3: UndoByteDifferences<3>(row, bytes); break;
        case 4: UndoByteDifferences<4>(row, bytes); break;
        default:
            for (size_t i = distance; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - distance]);
    }
}

// 16-bit samples are summed as words in the file's byte order.
void UndoWordDifferences(uint8_t* row, size_t words, unsigned distance, TByteOrder order) {
    for (size_t i = distance; i < words; ++i) {
        const auto sum = static_cast<uint16_t>(LoadU16(row + 2 * i, order) + LoadU16(row + 2 * (i - distance), order));
        row[2 * i] = static_cast<uint8_t>(order == TByteOrder::BigEndian ? sum >> 8 : sum);
        row[2 * i + 1] = static_cast<uint8_t>(order == TByteOrder::BigEndian ? sum : sum >> 8);
    }
}

// Moves the first sample of each pixel of `stride` samples to the front of
// the row, in place, as one sample per pixel.
void KeepFirstSamples(uint8_t* row, uint32_t width, unsigned bits, unsigned stride) {
    if (bits == 8) {
        for (uint32_t x = 1; x < width; ++x) row[x] = row[size_t(x) * stride];
    } else if (bits == 16) {
        for (uint32_t x = 1; x < width; ++x) std::memcpy(row + 2 * size_t(x), row + 2 * size_t(x) * stride, 2);
    } else {
        // The field of pixel x is never behind where it goes, so front to back is safe.
        for (uint32_t x = 1; x < width; ++x)
            for (unsigned b = 0; b < bits; ++b) {
                const uint64_t from = uint64_t(x) * stride * bits + b, to = uint64_t(x) * bits + b;
                const unsigned bit = (row[from / 8] >> (7 - from % 8)) & 1u;
                row[to / 8] = uint8_t((row[to / 8] & ~(0x80u >> (to % 8))) | (bit << (7 - to % 8)));
            }
    }
}

}  // namespace

uint32_t TTIFFGraphic::RowsOfStrip(size_t stripIndex) const {
    const TCardinalArray& rowsPerStrip = properties_.RowsPerStrip;
    const uint32_t rows = stripIndex < rowsPerStrip.size() ? rowsPerStrip[stripIndex] : rowsPerStrip.back();
    const uint32_t left = properties_.Height - properties_.RowIndex;
    return rows == 0 || rows > left ? left : rows;
}

void TTIFFGraphic::UndoPrediction(uint8_t* row, uint32_t distance) const {
    const size_t samples = size_t(properties_.Width) * distance;
    if (properties_.BitsPerSample == 16) UndoWordDifferences(row, samples, distance, FileOrder());
    else UndoByteDifferencesAt(row, samples, distance);
}

void TTIFFGraphic::TransferRow(const TStripPlan& plan, std::span<uint8_t* const> planes) {
    if (plan.SampleStride > 1) KeepFirstSamples(planes[0], properties_.Width, properties_.BitsPerSample, plan.SampleStride);
    if (plan.ConvertsRows) {
        std::array<const void*, 4> pointers{};
        std::copy(planes.begin(), planes.end(), pointers.begin());
        ColorConverter().ConvertLine({pointers.data(), planes.size()}, ScanLine(static_cast<int>(properties_.RowIndex)),
                                     properties_.Width, 0xFF);
    }
    ++properties_.RowIndex;
    ReportRow(static_cast<int>(properties_.RowIndex), static_cast<int>(properties_.Height));
}

TTIFFGraphic::TStripPlan TTIFFGraphic::PlanStrips(const TTIFFLoad& load) const {
    const TSampleLayout& layout = load.Layout;
    // Planes are strips of their own: plane k of strip s is strip k * groups + s.
    TStripPlan plan;
    plan.Planes = layout.Planar ? layout.PlanesConverted : 1;
    plan.Groups = layout.Planar ? load.StripOffsets.size() / properties_.SamplesPerPixel : load.StripOffsets.size();
    plan.RowBytes = layout.StoredRowBytes;
    plan.PredictorDistance = layout.Planar ? 1 : properties_.SamplesPerPixel;
    plan.SampleStride = layout.SampleStride;
    plan.ConvertsRows = layout.ConvertsRows;
    return plan;
}

void TTIFFGraphic::ReadStrips(TStream& stream, TTIFFLoad& load) {
    TImageProperties& p = properties_;
    p.RowIndex = 0;
    p.StripIndex = 0;
    p.StripTotal = static_cast<int32_t>(std::min<size_t>(load.StripOffsets.size(), INT32_MAX));
    load.Plan = PlanStrips(load);
    const uint64_t streamBytes = uint64_t(std::max<int64_t>(stream.Size() - startPosition_, 0));
    const std::optional<uint64_t> budget = CheckedProduct(8, p.Height, load.Plan.RowBytes, load.Plan.Planes);
    const std::optional<uint64_t> total = budget ? CheckedAdd(*budget, streamBytes) : std::nullopt;
    load.PackedBudget = total.value_or(UINT64_MAX);

    if (load.Decoder) BoundByteCounts(stream, load);

    for (size_t group = 0; group < load.Plan.Groups && p.RowIndex < p.Height; ++group) {
        p.StripIndex = static_cast<int32_t>(group);
        if (load.Decoder) TransferDecodedStrip(stream, load, group);
        else TransferStoredStrip(stream, load, group);
    }
}

void TTIFFGraphic::SkipRows(uint64_t count) {
    properties_.RowIndex += static_cast<uint32_t>(count);
    OffsetRect(progressBand_, 0, static_cast<int>(count));
}

void TTIFFGraphic::TransferStoredStrip(TStream& stream, TTIFFLoad& load, size_t group) {
    const TStripPlan& plan = load.Plan;
    // Read a piece at a time straight from each plane's strip, and only as
    // far as the data goes: rows beyond the end of the stream are skipped.
    const uint64_t rows = RowsOfStrip(group), rowBytes = plan.RowBytes;
    const uint64_t pieceRows = std::clamp<uint64_t>(StoredPieceBytes / (rowBytes * plan.Planes), 1, rows);
    uint8_t* buffer = load.StripBuffer.Reserve(pieceRows * rowBytes * plan.Planes);
    std::array<uint8_t*, 4> pointers{};
    uint64_t done = 0;
    while (done < rows) {
        const uint64_t count = std::min<uint64_t>(pieceRows, rows - done);
        uint64_t reached = 0;  // bytes of the piece that the longest plane filled
        for (size_t k = 0; k < plan.Planes; ++k) {
            uint8_t* piece = buffer + k * count * rowBytes;
            stream.SetPosition(startPosition_ + load.StripOffsets[k * plan.Groups + group] + int64_t(done * rowBytes));
            const auto read = uint64_t(std::max<int64_t>(stream.Read(piece, int64_t(count * rowBytes)), 0));
            std::memset(piece + read, 0, size_t(count * rowBytes - read));
            reached = std::max(reached, read);
        }
        const uint64_t filled = (reached + rowBytes - 1) / rowBytes;
        for (uint64_t r = 0; r < filled; ++r) {
            for (size_t k = 0; k < plan.Planes; ++k) pointers[k] = buffer + (k * count + r) * rowBytes;
            TransferRow(plan, {pointers.data(), plan.Planes});
        }
        done += filled;
        if (filled < count) break;
    }
    SkipRows(rows - done);
}

void TTIFFGraphic::TransferDecodedStrip(TStream& stream, TTIFFLoad& load, size_t group) {
    const TStripPlan& plan = load.Plan;
    const uint64_t rows = RowsOfStrip(group), rowBytes = plan.RowBytes;
    const uint64_t stripBytes = rows * rowBytes;
    if (stripBytes * plan.Planes > LargestStripBytes) RaiseGraphicErrorFmt(ImageTooLarge, {FormatTIFF});
    // Each plane gets room for what its packed bytes can give at most, not
    // for what the strip claims.
    std::array<uint64_t, 4> counts{}, reached{};
    uint64_t room = 0;
    for (size_t k = 0; k < plan.Planes; ++k) {
        counts[k] = PackedCount(stream, load, k * plan.Groups + group);
        room = std::max(room, DecodedRoom(counts[k], stripBytes, rowBytes));
    }
    uint8_t* buffer = load.StripBuffer.Reserve(room * plan.Planes);
    uint64_t filled = 0;  // rows that the data of some plane reached
    for (size_t k = 0; k < plan.Planes; ++k) {
        reached[k] = FillStrip(stream, load, k * plan.Groups + group, counts[k], buffer + k * room, room);
        filled = std::max(filled, (reached[k] + rowBytes - 1) / rowBytes);
    }
    // The rest of those rows, in every plane, holds nothing of an earlier strip.
    for (size_t k = 0; k < plan.Planes; ++k)
        if (reached[k] < filled * rowBytes) std::memset(buffer + k * room + reached[k], 0, size_t(filled * rowBytes - reached[k]));
    std::array<uint8_t*, 4> pointers{};
    for (uint64_t r = 0; r < filled; ++r) {
        for (size_t k = 0; k < plan.Planes; ++k) {
            uint8_t* row = buffer + k * room + r * rowBytes;
            if (PredictorApplies()) UndoPrediction(row, plan.PredictorDistance);
            pointers[k] = row;
        }
        TransferRow(plan, {pointers.data(), plan.Planes});
    }
    SkipRows(rows - filled);
}

void TTIFFGraphic::BoundByteCounts(TStream& stream, TTIFFLoad& load) const {
    std::vector<uint32_t> starts(load.StripOffsets);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    const uint64_t end = uint64_t(std::max<int64_t>(stream.Size() - startPosition_, 0));
    load.StripByteCounts.resize(load.StripOffsets.size(), UINT32_MAX);
    for (size_t i = 0; i < load.StripOffsets.size(); ++i) {
        const uint32_t offset = load.StripOffsets[i];
        const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
        const uint64_t limit = next != starts.end() ? *next : std::max<uint64_t>(end, offset);
        load.StripByteCounts[i] = uint32_t(std::min<uint64_t>(load.StripByteCounts[i], limit - offset));
    }
}

uint64_t TTIFFGraphic::PackedCount(TStream& stream, const TTIFFLoad& load, size_t stripIndex) const {
    const int64_t position = startPosition_ + load.StripOffsets[stripIndex];
    const uint64_t inStream = uint64_t(std::max<int64_t>(stream.Size() - position, 0));
    return std::min<uint64_t>({load.StripByteCounts[stripIndex], inStream, load.PackedBudget});
}

// The most that `count` packed bytes decode to, in whole rows and at most
// the strip: deflate gives at most 1032 bytes a byte, PackBits 64 (a
// two-byte run of 128), ThunderScan a row a byte, the fax decoders a row a
// bit. JPEG has no such bound; its decoder stops where the data ends, and
// the rows it does not reach are never touched.
uint64_t TTIFFGraphic::DecodedRoom(uint64_t count, uint64_t stripBytes, uint64_t rowBytes) const {
    std::optional<uint64_t> room;
    switch (properties_.CompressionScheme) {
        case ckDeflate: room = CheckedProduct(count + 1, 1032); break;
        case ckPackBits: room = CheckedProduct(count + 1, 64); break;
        case ckThunderScan: room = CheckedProduct(count + 1, (uint64_t(properties_.Width) + 1) / 2); break;
        case ckFax3:
        case ckModifiedHuffman:
        case ckWordRunLength: room = CheckedProduct(8 * count + 1, rowBytes); break;
        default: return stripBytes;
    }
    if (!room || *room >= stripBytes) return stripBytes;
    return (*room + rowBytes - 1) / rowBytes * rowBytes;
}

uint64_t TTIFFGraphic::FillStrip(TStream& stream, TTIFFLoad& load, size_t stripIndex, uint64_t count, uint8_t* target,
                                 uint64_t room) {
    load.PackedBudget -= count;
    if (load.PackedBuffer.size() < count) load.PackedBuffer.resize(count);
    stream.SetPosition(startPosition_ + load.StripOffsets[stripIndex]);
    const int64_t read = count > 0 ? std::max<int64_t>(stream.Read(load.PackedBuffer.data(), int64_t(count)), 0) : 0;

    const TCompressionKind kind = properties_.CompressionScheme;
    // These two write what the data gives and tell nothing of how far they
    // came: their room, small by its bound, is cleared first.
    if (kind == ckPackBits || kind == ckThunderScan) std::memset(target, 0, size_t(room));
    void* source = load.PackedBuffer.data();
    void* dest = target;
    load.Decoder->Decompress(source, dest, read, int64_t(room));
    if (const auto* fax = dynamic_cast<const TCCITTDecoder*>(load.Decoder.get())) {
        if (fax->MetUncompressedMode()) RaiseGraphicErrorFmt(UnsupportedFeature, {CompressionSchemeIs, FormatTIFF});
        return std::min(room, fax->RowsDecoded() * fax->OutputRowBytes());
    }
    if (const auto* jpeg = dynamic_cast<const TTIFFJPEGDecoder*>(load.Decoder.get()))
        return std::min(room, jpeg->LinesDecoded() * uint64_t(properties_.RowBytes));
    if (kind == ckDeflate) return uint64_t(static_cast<uint8_t*>(dest) - target);  // it moves dest past its output
    return room;
}
