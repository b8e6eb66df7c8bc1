#pragma once
// Row access to device-independent bitmaps: TDIBWriter assembles an 8-bit or
// 24-bit bitmap in one block of memory and hands it to a TBitmap in one load;
// TDIBReader reads and writes the rows of an existing TBitmap in a chosen
// pixel format.

#include <cstdint>
#include <memory>

#include "GIFStrings.h"
#include "Graphics.h"

// The palette that an 8-bit bitmap of `palette`'s colours carries: its
// first 256 entries, black beyond them, 256 in all (as CommitDIB gives it).
HPALETTE CreateColorTablePalette(HPALETTE palette);

class TDIB : public TObject {
public:
    TDIB(TBitmap& bitmap, TPixelFormat format) : targetBitmap_(bitmap), dibPixelFormat_(format) {}
    std::string ClassName() const override { return "TDIB"; }

    // The first byte of pixel row `row`, 0 being the top row.
    virtual void* RowPointer(int row) = 0;

    TBitmap& TargetBitmap() const { return targetBitmap_; }
    TPixelFormat DIBPixelFormat() const { return dibPixelFormat_; }

private:
    TBitmap& targetBitmap_;  // not owned
    TPixelFormat dibPixelFormat_;
};

// Converts the bitmap to the format when created; rows are the bitmap's own.
class TDIBReader : public TDIB {
public:
    TDIBReader(TBitmap& bitmap, TPixelFormat format);
    std::string ClassName() const override { return "TDIBReader"; }
    void* RowPointer(int row) override { return TargetBitmap().ScanLine(row); }
};

// Allocates on the first row asked for. CommitDIB hands the picture to the
// bitmap: it ends up with exactly these rows and, for 8 bits, the palette's
// colours (black beyond them). Freeing the writer commits rows that were not
// committed yet, unless an exception is passing; a failure there leaves the
// bitmap as it was, so callers that must know call CommitDIB themselves.
class TDIBWriter : public TDIB {
public:
    // `format` pf8bit or pf24bit; width and height non-zero (a negative
    // height stores the rows top-down). `palette` (not owned) gives the
    // colours of an 8-bit bitmap.
    TDIBWriter(TBitmap& bitmap, TPixelFormat format, int width, int height, HPALETTE palette);
    ~TDIBWriter() override;
    TDIBWriter(const TDIBWriter&) = delete;
    TDIBWriter& operator=(const TDIBWriter&) = delete;
    std::string ClassName() const override { return "TDIBWriter"; }

    void* RowPointer(int row) override;
    void AllocateDIB();
    void ReleaseDIB();
    void RequireDIB();
    void CommitDIB();

    // The information header and, for 8 bits, the colour table; none until
    // the rows are allocated.
    const uint8_t* DIBInfo() const { return dibInfo_.get(); }
    uint32_t DIBInfoSize() const { return dibInfoSize_; }
    uint32_t DIBBitsSize() const { return dibBitsSize_; }
    int DIBWidth() const { return dibWidth_; }
    int DIBHeight() const { return dibHeight_; }
    int BitCount() const { return DIBPixelFormat() == TPixelFormat::pf8bit ? 8 : 24; }
    // Bytes of one padded row.
    int64_t RowSize() const { return AlignedRowSize(dibWidth_, BitCount(), 32); }

private:
    std::unique_ptr<uint8_t[]> dibInfo_;  // information header, then the colour table
    HGLOBAL dibBitsBlock_ = nullptr;      // the pixel rows, bottom row first for a positive height
    uint8_t* dibBits_ = nullptr;          // the locked block
    uint32_t dibInfoSize_ = 0;
    uint32_t dibBitsSize_ = 0;
    HPALETTE sourcePalette_;
    int dibHeight_;
    int dibWidth_;
    bool committed_ = false;
    int exceptionsAtCreation_;
};
