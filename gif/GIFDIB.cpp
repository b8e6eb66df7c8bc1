// The device-independent bitmap reader and writer.

#include <cstring>
#include <exception>

#include "GIFDIB.h"
#include "GIFPicture.h"

TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat format) : TDIB(bitmap, format) {
    SetBitmapPixelFormat(bitmap, format);
}

// ---------------------------------------------------------------- writer

namespace {

constexpr uint32_t InfoHeaderSize = 40;

void PutWord(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void PutLong(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

// Palette entries (red, green, blue, flags) in colour-table order (blue,
// green, red, 0).
void PaletteEntriesToQuads(const PALETTEENTRY* entries, int count, uint8_t* quads) {
    for (int i = 0; i < count; ++i, quads += 4) {
        quads[0] = entries[i].peBlue;
        quads[1] = entries[i].peGreen;
        quads[2] = entries[i].peRed;
        quads[3] = 0;
    }
}

int PaletteEntryCount(HPALETTE palette) {
    WORD count = 0;
    if (!palette || GetObject(palette, sizeof count, &count) == 0) return 0;
    return count > 256 ? 256 : count;
}

// The palette's first 256 entries as colour-table quads; the count.
int PaletteToQuads(HPALETTE palette, uint8_t* quads) {
    const int count = PaletteEntryCount(palette);
    if (count == 0) return 0;
    PALETTEENTRY entries[256];
    const int read = int(GetPaletteEntries(palette, 0, UINT(count), entries));
    PaletteEntriesToQuads(entries, read, quads);
    return count;
}

// The palette of a whole 8-bit colour table.
HPALETTE PaletteOfQuads(const uint8_t* quads) {
    LOGPALETTE table{};
    table.palVersion = 0x300;
    table.palNumEntries = 256;
    for (int i = 0; i < 256; ++i, quads += 4) table.palPalEntry[i] = PALETTEENTRY{quads[2], quads[1], quads[0], 0};
    return CheckGDIHandle(CreatePalette(&table));
}

}  // namespace

HPALETTE CreateColorTablePalette(HPALETTE palette) {
    uint8_t quads[256 * 4] = {};
    PaletteToQuads(palette, quads);
    return PaletteOfQuads(quads);
}

TDIBWriter::TDIBWriter(TBitmap& bitmap, TPixelFormat format, int width, int height, HPALETTE palette)
    : TDIB(bitmap, format),
      sourcePalette_(palette),
      dibHeight_(height),
      dibWidth_(width),
      exceptionsAtCreation_(std::uncaught_exceptions()) {
    if (format != TPixelFormat::pf8bit && format != TPixelFormat::pf24bit)
        RaiseGIFError(gif_messages::UnsupportedPixelFormat);
    // A negative width has no rows to give.
    if (width <= 0 || height == 0) RaiseGIFError(gif_messages::InvalidImageDimensions);
}

TDIBWriter::~TDIBWriter() {
    if (!committed_ && std::uncaught_exceptions() == exceptionsAtCreation_) {
        try {
            CommitDIB();
        } catch (...) {
            // A destructor cannot report; the bitmap keeps what it had.
        }
    }
    ReleaseDIB();
}

void TDIBWriter::AllocateDIB() {
    ReleaseDIB();
    try {
        const bool indexed = DIBPixelFormat() == TPixelFormat::pf8bit;
        dibInfoSize_ = indexed ? InfoHeaderSize + 256 * 4 : InfoHeaderSize;
        dibInfo_.reset(new uint8_t[dibInfoSize_]());
        uint8_t* info = dibInfo_.get();
        PutLong(info, InfoHeaderSize);
        PutLong(info + 4, uint32_t(dibWidth_));
        PutLong(info + 8, uint32_t(dibHeight_));
        PutWord(info + 12, 1);
        PutWord(info + 14, uint16_t(BitCount()));
        // Compression, image size and both resolutions stay 0.
        if (indexed) {
            const int count = PaletteToQuads(sourcePalette_, info + InfoHeaderSize);
            PutLong(info + 32, 256);
            PutLong(info + 36, uint32_t(count));
        }
        const int64_t rows = dibHeight_ < 0 ? -int64_t(dibHeight_) : dibHeight_;
        const std::optional<uint64_t> bytes = BitmapBytes(uint64_t(dibWidth_), uint64_t(rows), uint64_t(BitCount()));
        if (!bytes) throw EOutOfMemory(gif_messages::DIBAllocationFailed);
        dibBitsSize_ = uint32_t(*bytes);
        dibBitsBlock_ = GlobalAlloc(GMEM_MOVEABLE, size_t(*bytes));
        if (dibBitsBlock_) dibBits_ = static_cast<uint8_t*>(GlobalLock(dibBitsBlock_));
        if (!dibBits_) throw EOutOfMemory(gif_messages::DIBAllocationFailed);
        committed_ = false;
    } catch (...) {
        ReleaseDIB();
        throw;
    }
}

void TDIBWriter::ReleaseDIB() {
    dibInfo_.reset();
    if (dibBitsBlock_) {
        if (dibBits_) GlobalUnlock(dibBitsBlock_);
        GlobalFree(dibBitsBlock_);
    }
    dibBitsBlock_ = nullptr;
    dibBits_ = nullptr;
}

void TDIBWriter::RequireDIB() {
    if (!dibBits_) AllocateDIB();
}

void* TDIBWriter::RowPointer(int row) {
    RequireDIB();
    if (!dibBits_) RaiseGIFError(gif_messages::ImageHasNoDIB);
    // The rows a top-down bitmap (negative height) has are counted too.
    const int rows = dibHeight_ < 0 ? -dibHeight_ : dibHeight_;
    if (row < 0 || row >= rows) throw EInvalidGraphicOperation("Indice ligne hors limites");
    GdiFlush();
    committed_ = false;
    // A positive height stores the bottom row first.
    const int64_t stored = dibHeight_ > 0 ? dibHeight_ - row - 1 : row;
    return dibBits_ + stored * RowSize();
}

// The bitmap takes the rows and, for 8 bits, the whole colour table, as it
// would read them from the BMP file they make; copied straight into its
// rows, since a frame is drawn from a bitmap this size.
void TDIBWriter::CommitDIB() {
    if (!dibBits_) return;
    TBitmap& bitmap = TargetBitmap();
    const bool indexed = DIBPixelFormat() == TPixelFormat::pf8bit;
    const int rows = dibHeight_ < 0 ? -dibHeight_ : dibHeight_;
    bitmap.SetHandle(nullptr);
    bitmap.SetPixelFormat(DIBPixelFormat());
    if (indexed) bitmap.SetPalette(PaletteOfQuads(dibInfo_.get() + InfoHeaderSize));
    bitmap.SetSize(dibWidth_, rows);
    const size_t rowBytes = size_t(RowSize());
    for (int y = 0; y < rows; ++y) {
        const int64_t stored = dibHeight_ > 0 ? rows - y - 1 : y;
        std::memcpy(bitmap.ScanLine(y), dibBits_ + stored * int64_t(rowBytes), rowBytes);
    }
    committed_ = true;
}
