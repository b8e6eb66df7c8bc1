#pragma once
// What one PNG load holds, from the header read again to the last chunk:
// the chunk reader, what the chunks before the image data said, and the
// image data on its way to the rows. It lives as long as the load.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "GraphicCompression.h"
#include "PNGChunkReader.h"
#include "PNGGraphic.h"
#include "PNGWorkMemory.h"

struct TPNGHeader {
    uint32_t Width = 0, Height = 0;
    uint8_t BitDepth = 0, ColorType = 0, Compression = 0, Filter = 0, Interlace = 0;

    // The 13 bytes of IHDR.
    static TPNGHeader FromBytes(const uint8_t* p);
    bool Interlaced() const { return Interlace == 1; }
    // Bytes per complete pixel, at least 1: the filter distance.
    int PixelBytes() const;
    // Samples of one pixel as the row sizes count them.
    int RowSamples() const { return BitDepth == 16 ? PixelBytes() / 2 : PixelBytes(); }
};

// Bytes of one stored row of `width` pixels with its filter byte; a row
// whose buffers would pass the bitmap ceiling is refused as too large.
size_t StoredRowSize(uint64_t width, int bitDepth, int samples);

struct TPNGGraphic::TLoad : TLoadContext {
    explicit TLoad(TStream& stream) : Chunks(stream) {}
    ~TLoad() override;

    TPNGChunkReader Chunks;
    TPNGHeader Header;

    // ---------------------------------------------------------------- the chunks before the image data
    HPALETTE Palette = nullptr;  // owned until the bitmap takes it
    TColor Background = clWhite;
    // What tRNS makes transparent, as the file stores it: a grey or
    // red-green-blue sample value, or the palette entries of alpha 0.
    enum class TKeyKind : uint8_t { None, Gray, RGB, PaletteIndex };
    TKeyKind KeyKind = TKeyKind::None;
    std::array<uint16_t, 3> KeyValues{};
    std::array<bool, 256> TransparentEntries{};

    void TakeBackground();
    void TakeTransparency();

    // ---------------------------------------------------------------- the image data
    // Bytes of every stored row of every pass, or nullopt past what is
    // inflated whole.
    std::optional<uint64_t> StoredImageSize() const;
    // The image data read whole: every IDAT chunk from the current one on,
    // CRC-checked, one after the other, with where each one's data ends.
    void CollectImageData();
    // Inflates the collected data in one call into exactly `size` bytes,
    // which StoredRows then points to; false, with nothing decided, for any
    // stream that does not fill them exactly and end with the data.
    bool InflateWhole(size_t size);
    // Inflates the next `size` bytes of image data a block at a time.
    void InflateImageData(uint8_t* buffer, size_t size);

    // The stored rows inflated whole; the rows still to decode start here.
    // Null while the rows are inflated a block at a time.
    uint8_t* StoredRows = nullptr;
    std::vector<uint8_t> RowBuffers;

    // ---------------------------------------------------------------- transparency
    // One bit per pixel, 1 for a transparent one, the leftmost pixel in the
    // most significant bit; rows padded to 16 bits as a device mask wants.
    std::vector<uint8_t> MaskBits;
    size_t MaskStride = 0;

    void StartTransparency();
    // Marks the pixels of one stored row that the key makes transparent.
    void MarkTransparentPixels(const uint8_t* storedRow, int y, int startColumn, int columnStep, uint64_t count);

private:
    // Makes the next chunk of image data the inflater's input; false when
    // the image data has ended.
    bool NextImageChunk();

    std::unique_ptr<TLZ77Decoder> inflater_;
    const uint8_t* chunkDataPos_ = nullptr;
    const uint8_t* chunkDataEnd_ = nullptr;
    std::optional<TPNGWorkMemoryLease> compressedData_;
    size_t imageDataSize_ = 0;
    std::vector<size_t> imageChunkEnds_;
    size_t nextImageChunk_ = 0;
    std::optional<TPNGWorkMemoryLease> storedRowsMemory_;
};
