#pragma once
// The Portable Network Graphics reader.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "PNGWorkMemory.h"
#include "ReaderBase.h"

class TLZ77Decoder;

class TPNGGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TPNGGraphic)
public:
    TPNGGraphic();
    ~TPNGGraphic() override;

    // True when more than 8 bytes remain and the next 8 are the signature.
    bool RecognizeStream(TStream& stream) const override;
    // Reads IHDR and the first gAMA; the picture index is not used.
    bool ReadHeader(TStream& stream, uint32_t pictureIndex) override;
    void LoadFromStream(TStream& stream) override;

private:
    struct Header {
        uint32_t Width = 0, Height = 0;
        uint8_t BitDepth = 0, ColorType = 0, Compression = 0, Filter = 0, Interlace = 0;
    };
    // What a tRNS chunk makes transparent, as the file stores it: a grey or
    // red-green-blue sample value, or the palette entries of alpha 0.
    enum class TKeyKind : uint8_t { None, Gray, RGB, PaletteIndex };
    struct PaletteDeleter {
        void operator()(GdiObject* palette) const;
    };
    using TPaletteHolder = std::unique_ptr<GdiObject, PaletteDeleter>;
    class LoadCleanup;

    // Chunks: header, body with its CRC check, and the type test that
    // ignores letter case.
    bool ChunkIs(const char* type) const;
    uint32_t NextChunk();
    void LoadChunkBody();
    void CheckChunkLength() const;
    // Reads the chunk's data to `data`, with the CRC check.
    void ReadChunkBody(uint8_t* data);
    void SkipChunk();
    Header TakeHeader() const;

    void RunChunkLoop(const Header& header);
    void TakePalette(const Header& header);
    void TakeGamma();
    void TakeBackground(const Header& header);
    void TakeTransparency(const Header& header);
    int PrepareConversion(uint8_t colorType, uint8_t bitDepth);

    // Image data: all IDAT chunks inflate as one stream into the rows.
    void DecodeImageRows(const Header& header);
    void DecodePass(const Header& header, int startRow, int startColumn, int rowStep, int columnStep, uint8_t mask,
                    bool reportRows);
    void InflateImageData(uint8_t* buffer, size_t size);
    std::optional<uint64_t> StoredImageSize(const Header& header) const;
    // The image data read whole: every IDAT chunk from the current one on,
    // CRC-checked, one after the other, with where each one's data ends.
    void CollectImageData();
    // Inflates the collected data in one call into exactly `size` bytes;
    // false, with nothing decided, for any stream that does not fill them
    // exactly and end with the data.
    bool InflateWhole(size_t size);
    // Makes the next chunk of image data the inflater's input; false when
    // the image data has ended.
    bool NextImageChunk();
    void FillBackground();
    // Transparency follows the stored samples or indexes of each row, before
    // gamma and conversion; the bitmap gets a mask of exactly those pixels.
    void StartTransparency(const Header& header);
    void MarkTransparentPixels(const uint8_t* storedRow, int y, int startColumn, int columnStep, uint64_t count,
                               int bitDepth);
    void FinishTransparency(const Header& header);
    TColor KeyColor(const Header& header);

    std::unique_ptr<TLZ77Decoder> inflater_;
    std::vector<uint8_t> chunkData_;
    const uint8_t* chunkDataPos_ = nullptr;
    const uint8_t* chunkDataEnd_ = nullptr;
    uint32_t chunkLength_ = 0;
    std::array<uint8_t, 4> chunkType_{};
    uint32_t runningCRC_ = 0;
    int pixelBytes_ = 1;
    bool conversionPrepared_ = false;
    TPixelFormat targetFormat_ = TPixelFormat::pfDevice;
    TPaletteHolder paletteHandle_;
    TColor backgroundValue_ = clWhite;
    TKeyKind keyKind_ = TKeyKind::None;
    std::array<uint16_t, 3> keyValues_{};
    std::array<bool, 256> transparentEntries_{};
    // One bit per pixel, 1 for a transparent one, the leftmost pixel in the
    // most significant bit; rows padded to 16 bits as a device mask wants.
    std::vector<uint8_t> maskBits_;
    size_t maskStride_ = 0;
    std::vector<uint8_t> rowBuffers_;
    // Image data read whole, and the chunk that the inflater reads next.
    std::optional<TPNGWorkMemoryLease> compressedData_;
    size_t imageDataSize_ = 0;
    std::vector<size_t> imageChunkEnds_;
    size_t nextImageChunk_ = 0;
    // The stored rows, inflated whole; the rows still to decode start at
    // `storedRows_`. Null while the rows are inflated a block at a time.
    std::optional<TPNGWorkMemoryLease> storedRowsMemory_;
    uint8_t* storedRows_ = nullptr;
};

// The Paeth predictor of the PNG standard: left, above or upper left,
// whichever is closest to left + above - upper left, ties in that order.
// Written without branches: on photographs the choice is unpredictable.
inline uint8_t PredictPaeth(uint8_t a, uint8_t b, uint8_t c) {
    int pa = b - c, pb = a - c, pc = a + b - 2 * c;
    pa = pa < 0 ? -pa : pa;
    pb = pb < 0 ? -pb : pb;
    pc = pc < 0 ? -pc : pc;
    uint8_t result = a;
    if (pb < pa) {
        pa = pb;
        result = b;
    }
    return pc < pa ? c : result;
}

// Reconstructs one filtered row in place from the row above; bpp is the
// distance of the left neighbour in bytes. Filter types above 4 are refused
// by the caller.
void UnfilterRow(uint8_t filterType, uint8_t* row, const uint8_t* above, size_t bpp, size_t length);
