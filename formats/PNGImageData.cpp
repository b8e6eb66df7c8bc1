// The PNG reader's image data: one inflate stream over every IDAT chunk, the
// five row filters, Adam7 and the rows' conversion into the bitmap.

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include <libdeflate.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "GraphicCompression.h"
#include "GraphicStrings.h"
#include "PNGLoad.h"

using namespace GraphicStrings;

namespace {
struct Adam7Pass {
    int StartRow, StartColumn, RowStep, ColumnStep;
    uint8_t Mask;  // the pass's columns within each group of eight
};
constexpr Adam7Pass Adam7[7] = {
    {0, 0, 8, 8, 0x80}, {0, 4, 8, 8, 0x08}, {4, 0, 8, 4, 0x88}, {0, 2, 4, 4, 0x22},
    {2, 0, 4, 2, 0xAA}, {0, 1, 2, 2, 0x55}, {1, 0, 2, 1, 0xFF},
};

// Rows are inflated into blocks of about this many bytes.
constexpr size_t InflateBlockBytes = 128 * 1024;

}  // namespace

// Bytes of one stored row of `width` pixels, with its filter byte. The row
// buffers hold at least two rows, and together stay below the bitmap ceiling.
size_t StoredRowSize(uint64_t width, int bitDepth, int samples) {
    const std::optional<uint64_t> bytes = CheckedRowBytes(width, uint64_t(bitDepth), 8);
    const std::optional<uint64_t> size = bytes ? CheckedProduct(*bytes, uint64_t(samples)) : std::nullopt;
    if (!size || *size >= uint64_t(MaxBitmapBytes) / 2) RaiseGraphicErrorFmt(ImageTooLarge, {FormatPNG});
    return static_cast<size_t>(*size + 1);
}

namespace {
// Sub, Average and Paeth for a pixel distance fixed at compile time: the left
// and upper-left pixels stay in registers instead of being read back from the
// row just written, which would chain every byte through memory.
template <int Filter, size_t Bpp>
void UnfilterPixels(uint8_t* row, const uint8_t* above, size_t length) {
    uint8_t left[Bpp] = {}, upperLeft[Bpp] = {};
    const size_t whole = length - length % Bpp;
    for (size_t i = 0; i < whole; i += Bpp)
#pragma GCC unroll 8
        for (size_t k = 0; k < Bpp; ++k) {
            const uint8_t b = above[i + k];
            uint8_t x = row[i + k];
            if constexpr (Filter == 1) x = static_cast<uint8_t>(x + left[k]);
            if constexpr (Filter == 3) x = static_cast<uint8_t>(x + ((left[k] + b) >> 1));
            if constexpr (Filter == 4) x = static_cast<uint8_t>(x + PredictPaeth(left[k], b, upperLeft[k]));
            row[i + k] = x;
            left[k] = x;
            upperLeft[k] = b;
        }
}

// Any distance, byte by byte.
void UnfilterBytes(uint8_t filterType, uint8_t* row, const uint8_t* above, size_t bpp, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
        int predictor = 0;
        if (filterType == 1) predictor = a;
        if (filterType == 3) predictor = (a + b) >> 1;
        if (filterType == 4) predictor = PredictPaeth(static_cast<uint8_t>(a), static_cast<uint8_t>(b),
                                                      static_cast<uint8_t>(c));
        row[i] = static_cast<uint8_t>(row[i] + predictor);
    }
}

template <size_t Bpp>
void UnfilterWithDistance(uint8_t filterType, uint8_t* row, const uint8_t* above, size_t length) {
    switch (filterType) {
        case 1: UnfilterPixels<1, Bpp>(row, above, length); break;
        case 3: UnfilterPixels<3, Bpp>(row, above, length); break;
        case 4: UnfilterPixels<4, Bpp>(row, above, length); break;
        default: break;
    }
    // A row whose length is not whole pixels (never, for valid headers)
    // ends byte by byte.
    const size_t whole = length - length % Bpp;
    if (whole < length) UnfilterBytes(filterType, row + whole, above + whole, Bpp, length - whole);
}
}  // namespace

void UnfilterRow(uint8_t filterType, uint8_t* row, const uint8_t* above, size_t bpp, size_t length) {
    if (filterType == 0 || filterType > 4) return;
    if (filterType == 2) {
        // No byte waits for another: sixteen at a time.
        size_t i = 0;
#ifdef __SSE2__
        for (; i + 16 <= length; i += 16) {
            const __m128i sum = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), sum);
        }
#endif
        for (; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
        return;
    }
    switch (bpp) {
        case 1: UnfilterWithDistance<1>(filterType, row, above, length); break;
        case 2: UnfilterWithDistance<2>(filterType, row, above, length); break;
        case 3: UnfilterWithDistance<3>(filterType, row, above, length); break;
        case 4: UnfilterWithDistance<4>(filterType, row, above, length); break;
        case 6: UnfilterWithDistance<6>(filterType, row, above, length); break;
        case 8: UnfilterWithDistance<8>(filterType, row, above, length); break;
        default: UnfilterBytes(filterType, row, above, bpp, length); break;
    }
}

namespace {
// Inflating the image data in one call needs all of it and all of the rows
// in memory; beyond this much the rows are inflated a block at a time.
constexpr uint64_t LargestWholeInflate = uint64_t(MaxBitmapBytes) / 2;

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// One per thread, kept: setting one up costs more than a small picture.
libdeflate_decompressor* Decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor) throw EOutOfMemory(platform_messages::OutOfMemory);
    return decompressor.get();
}
}  // namespace

std::optional<uint64_t> TPNGGraphic::TLoad::StoredImageSize() const {
    const int samples = Header.RowSamples();
    auto passSize = [&](int startRow, int startColumn, int rowStep, int columnStep) -> std::optional<uint64_t> {
        if (uint32_t(startColumn) >= Header.Width || uint32_t(startRow) >= Header.Height) return 0;
        const uint64_t width = (uint64_t(Header.Width) + columnStep - 1 - startColumn) / columnStep;
        const uint64_t rows = (uint64_t(Header.Height) + rowStep - 1 - startRow) / rowStep;
        return CheckedMultiply(StoredRowSize(width, Header.BitDepth, samples), rows);
    };
    std::optional<uint64_t> total = 0;
    if (!Header.Interlaced()) {
        total = passSize(0, 0, 1, 1);
    } else {
        for (const Adam7Pass& p : Adam7) {
            const std::optional<uint64_t> pass = passSize(p.StartRow, p.StartColumn, p.RowStep, p.ColumnStep);
            total = total && pass ? CheckedAdd(*total, *pass) : std::nullopt;
        }
    }
    if (!total || *total > LargestWholeInflate) return std::nullopt;
    return total;
}

void TPNGGraphic::DecodeImageRows(TLoad& load) {
    const TPNGHeader& header = load.Header;
    const std::optional<uint64_t> storedSize = load.StoredImageSize();

    // The whole image data inflates in one call into rows of exactly the
    // header's size; a stream that does not fit them exactly is inflated
    // again a block at a time, which tells what is wrong with it.
    if (storedSize) {
        load.CollectImageData();
        load.InflateWhole(static_cast<size_t>(*storedSize));
    }
    // Rows that are all there and not interlaced cover every pixel: the
    // background would not show anywhere.
    if (load.StoredRows == nullptr || header.Interlaced()) FillBackground(load.Background);
    load.StartTransparency();

    if (!header.Interlaced()) {
        DecodePass(load, 0, 0, 1, 1, 0xFF, true);
    } else {
        for (int pass = 0; pass < 7; ++pass) {
            const Adam7Pass& p = Adam7[pass];
            if (uint32_t(p.StartColumn) >= header.Width) continue;
            DecodePass(load, p.StartRow, p.StartColumn, p.RowStep, p.ColumnStep, p.Mask, pass == 6);
        }
    }
    FinishTransparency(load);
    // Image data beyond the picture is still read and checked.
    while (load.Chunks.Is("IDAT")) {
        load.Chunks.LoadBody();
        load.Chunks.Next();
    }
}

void TPNGGraphic::TLoad::CollectImageData() {
    compressedData_.emplace(TPNGWorkMemoryLease::TUse::CompressedData);
    TPNGWorkMemory& memory = **compressedData_;
    // The rest of the stream bounds the image data; pages that it does not
    // fill are never touched.
    TStream& stream = Chunks.Stream();
    const int64_t remaining = std::max<int64_t>(stream.Size() - stream.Position(), 0);
    memory.Reserve(static_cast<size_t>(std::min<uint64_t>(uint64_t(remaining), LargestWholeInflate)));
    while (Chunks.Is("IDAT")) {
        uint8_t* data = memory.Reserve(imageDataSize_ + Chunks.Length(), imageDataSize_) + imageDataSize_;
        Chunks.ReadBody(data);
        imageDataSize_ += Chunks.Length();
        imageChunkEnds_.push_back(imageDataSize_);
        Chunks.Next();
    }
    nextImageChunk_ = 0;
}

bool TPNGGraphic::TLoad::InflateWhole(size_t size) {
    storedRowsMemory_.emplace(TPNGWorkMemoryLease::TUse::StoredRows);
    // Not cleared first: a call that succeeds writes every byte.
    uint8_t* rows = (*storedRowsMemory_)->Reserve(size);
    const uint8_t* data = (*compressedData_)->Data();
    size_t consumed = 0, produced = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress_ex(Decompressor(), data, imageDataSize_, rows, size, &consumed, &produced);
    if (result != LIBDEFLATE_SUCCESS || produced != size || consumed != imageDataSize_) return false;
    StoredRows = rows;
    return true;
}

bool TPNGGraphic::TLoad::NextImageChunk() {
    if (compressedData_) {
        if (nextImageChunk_ == imageChunkEnds_.size()) return false;
        const uint8_t* data = (*compressedData_)->Data();
        const size_t begin = nextImageChunk_ == 0 ? 0 : imageChunkEnds_[nextImageChunk_ - 1];
        chunkDataPos_ = data + begin;
        chunkDataEnd_ = data + imageChunkEnds_[nextImageChunk_];
        ++nextImageChunk_;
        return true;
    }
    if (!Chunks.Is("IDAT")) return false;
    Chunks.LoadBody();
    chunkDataPos_ = Chunks.Data().data();
    chunkDataEnd_ = chunkDataPos_ + Chunks.Length();
    Chunks.Next();
    return true;
}

// The bitmap is cleared to the background colour before the rows are drawn.
// A solid fill is the same in every row, so the canvas fills the first row
// and the others are copies of it.
void TPNGGraphic::FillBackground(TColor background) {
    TCanvas& canvas = Canvas();
    canvas.Lock();
    struct Unlock {
        TCanvas& canvas;
        ~Unlock() { canvas.Unlock(); }
    } unlock{canvas};
    canvas.Brush().SetColor(background);
    canvas.FillRect(Rect(0, 0, Width(), 1));
    const size_t rowBytes = static_cast<size_t>(AlignedRowSize(Width(), BitsPerPixelOf(PixelFormat())));
    const void* first = ScanLine(0);
    for (int y = 1; y < Height(); ++y) std::memcpy(ScanLine(y), first, rowBytes);
}

void TPNGGraphic::DecodePass(TLoad& load, int startRow, int startColumn, int rowStep, int columnStep, uint8_t mask,
                             bool reportRows) {
    const TPNGHeader& header = load.Header;
    const int height = static_cast<int>(header.Height);
    if (startRow >= height) return;
    const int rows = (height - startRow + rowStep - 1) / rowStep;
    const uint64_t passWidth = (uint64_t(header.Width) + columnStep - 1 - startColumn) / columnStep;
    const size_t rowSize = StoredRowSize(passWidth, header.BitDepth, header.RowSamples());
    // Inflated whole, the pass's rows follow each other in place. Otherwise
    // rows are inflated a block at a time, which keeps zlib on its fast
    // path; the slot before the block holds the row above the block's first
    // row. Above the pass's first row lie zeros.
    const bool whole = load.StoredRows != nullptr;
    const size_t blockRows =
        whole ? size_t(rows) : std::clamp<size_t>(InflateBlockBytes / rowSize, 1, static_cast<size_t>(rows));
    load.RowBuffers.assign(((whole ? 0 : blockRows) + 1) * rowSize, 0);
    uint8_t* const above = load.RowBuffers.data();
    TColorManager& manager = ColorConverter();
    const uint32_t width = header.Width;
    const size_t bpp = static_cast<size_t>(header.PixelBytes());

    int y = startRow;
    for (int done = 0; done < rows;) {
        const size_t count = std::min(blockRows, static_cast<size_t>(rows - done));
        uint8_t* block = above + rowSize;
        if (whole) {
            block = load.StoredRows;
            load.StoredRows += count * rowSize;
        } else {
            load.InflateImageData(block, count * rowSize);
        }
        const uint8_t* previous = above;
        for (size_t i = 0; i < count; ++i) {
            uint8_t* row = block + i * rowSize;
            if (row[0] > 4) RaiseGraphicErrorFmt(CompressionError, {FormatPNG});
            UnfilterRow(row[0], row + 1, previous + 1, bpp, rowSize - 1);
            manager.ConvertLine({row + 1}, ScanLine(y), width, mask);
            load.MarkTransparentPixels(row + 1, y, startColumn, columnStep, passWidth);
            previous = row;
            if (!header.Interlaced()) {
                ReportRow(y, height);
                ++y;
            } else {
                y += rowStep;
                if (reportRows) ReportRow(y, height);
            }
        }
        if (!whole) std::memcpy(above, previous, rowSize);
        done += static_cast<int>(count);
    }
}

void TPNGGraphic::TLoad::InflateImageData(uint8_t* buffer, size_t size) {
    if (!inflater_) {
        inflater_ = std::make_unique<TLZ77Decoder>(1, false);
        inflater_->StartDecompression();
    }
    uint8_t* const end = buffer + size;
    uint8_t* out = buffer;
    while (out < end) {
        if (inflater_->PendingInput() == 0) {
            chunkDataPos_ = chunkDataEnd_ = nullptr;
            while (chunkDataPos_ == chunkDataEnd_) {
                // The image data ended before the picture did: a deflate
                // stream that ended has output missing, one that did not is
                // cut short.
                if (!NextImageChunk())
                    RaiseGraphicErrorFmt(inflater_->InflateStatus() == 1 ? ExtraCompressedData : CompressionError,
                                         {FormatPNG});
            }
        }
        void* source = const_cast<uint8_t*>(chunkDataPos_);
        void* dest = out;
        inflater_->Decompress(source, dest, chunkDataEnd_ - chunkDataPos_, end - out);
        chunkDataPos_ = static_cast<const uint8_t*>(source);
        out = static_cast<uint8_t*>(dest);
        const int32_t status = inflater_->InflateStatus();
        if (status == 1) {
            if (inflater_->FreeOutput() != 0 || inflater_->PendingInput() != 0)
                RaiseGraphicErrorFmt(ExtraCompressedData, {FormatPNG});
            return;
        }
        if (status != 0) RaiseGraphicErrorFmt(CompressionError, {FormatPNG});
    }
}
