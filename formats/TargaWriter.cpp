// The Truevision Targa writer: the bitmap's rows as they stand (5-6-5 words
// made 5-5-5, the only word layout the format knows), top row first, plain
// or run-length encoded.

#include <memory>
#include <vector>

#include "GraphicCompression.h"
#include "GraphicStrings.h"
#include "TargaGraphic.h"

using namespace GraphicStrings;

namespace {

// The format's width and height are 16-bit fields.
constexpr int LargestSide = 0xFFFF;

void StoreU16LE(uint8_t* p, unsigned value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

int PixelBytesOf(TPixelFormat format) {
    switch (format) {
        case TPixelFormat::pf8bit: return 1;
        case TPixelFormat::pf15bit:
        case TPixelFormat::pf16bit: return 2;
        case TPixelFormat::pf24bit: return 3;
        case TPixelFormat::pf32bit: return 4;
        default: return 0;
    }
}

// 5-6-5 words to 5-5-5: green loses its lowest bit.
void Convert565To555(const uint8_t* source, uint8_t* target, int count) {
    for (int i = 0; i < count; ++i, source += 2, target += 2) {
        const unsigned word = unsigned(source[0]) | unsigned(source[1]) << 8;
        StoreU16LE(target, ((word >> 11) << 10) | (((word >> 6) & 31) << 5) | (word & 31));
    }
}

}  // namespace

void TTargaGraphic::SaveToStream(TStream& stream) { SaveWithCompression(stream, true); }

void TTargaGraphic::SaveWithCompression(TStream& stream, bool compressed) {
    progressBand_ = Rect(0, 0, Width(), 1);
    ReportStage(TProgressStage::psStarting, Preparing);
    TPixelFormat format = PixelFormat();
    // Pixels of the display's depth: row access shows the layout they are in.
    if (format == TPixelFormat::pfDevice && !GetEmpty()) {
        ScanLine(0);
        format = PixelFormat();
    }
    if (format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit) {
        SetPixelFormat(TPixelFormat::pf8bit);
        format = TPixelFormat::pf8bit;
    }
    const int pixelBytes = PixelBytesOf(format);
    if (GetEmpty() || pixelBytes == 0) return;
    if (Width() > LargestSide || Height() > LargestSide)
        RaiseGraphicErrorFmt(PictureTooLargeToSave, {FormatTarga});

    WriteHeader(stream, pixelBytes, compressed);
    if (pixelBytes == 1) WriteColorMap(stream);
    ReportStage(TProgressStage::psEnding, "");
    ReportStage(TProgressStage::psStarting, Transfering);
    WriteRows(stream, pixelBytes, compressed, format == TPixelFormat::pf16bit);
    ReportStage(TProgressStage::psEnding, "");
}

void TTargaGraphic::WriteHeader(TStream& stream, int pixelBytes, bool compressed) {
    const bool mapped = pixelBytes == 1;
    uint8_t bytes[HeaderSize] = {};
    bytes[1] = mapped ? 1 : 0;
    bytes[2] = static_cast<uint8_t>((mapped ? 1 : 2) + (compressed ? 8 : 0));
    // The map's length and entry size are written also when no map follows.
    StoreU16LE(bytes + 5, 256);
    bytes[7] = 24;
    StoreU16LE(bytes + 12, static_cast<unsigned>(Width()));
    StoreU16LE(bytes + 14, static_cast<unsigned>(Height()));
    bytes[16] = static_cast<uint8_t>(8 * pixelBytes);
    bytes[17] = 0x20;  // top row first
    stream.WriteBuffer(bytes, HeaderSize);
}

// The palette's 256 entries as blue, green, red bytes; entries beyond the
// palette's own count are black.
void TTargaGraphic::WriteColorMap(TStream& stream) {
    PALETTEENTRY entries[256] = {};
    GetPaletteEntries(Palette(), 0, 256, entries);
    uint8_t map[3 * 256];
    for (int i = 0; i < 256; ++i) {
        map[3 * i] = entries[i].peBlue;
        map[3 * i + 1] = entries[i].peGreen;
        map[3 * i + 2] = entries[i].peRed;
    }
    stream.WriteBuffer(map, sizeof map);
}

void TTargaGraphic::WriteRows(TStream& stream, int pixelBytes, bool compressed, bool wordsAre565) {
    const int width = Width(), height = Height();
    const size_t rowBytes = size_t(width) * pixelBytes;
    std::vector<uint8_t> words(wordsAre565 ? rowBytes : 0);
    std::unique_ptr<TTargaRLEDecoder> encoder;
    std::vector<uint8_t> packed;
    if (compressed) {
        encoder = std::make_unique<TTargaRLEDecoder>(8 * pixelBytes);
        packed.resize(2 * rowBytes);
    }
    const TBitmap& bitmap = *this;
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
        if (wordsAre565) {
            Convert565To555(row, words.data(), width);
            row = words.data();
        }
        if (encoder) {
            uint32_t stored = 0;
            encoder->Compress(row, packed.data(), static_cast<uint32_t>(width), stored);
            stream.WriteBuffer(packed.data(), stored);
        } else {
            stream.WriteBuffer(row, static_cast<int64_t>(rowBytes));
        }
        Progress(this, TProgressStage::psRunning, 0, false, progressBand_, "");
        OffsetRect(progressBand_, 0, 1);
    }
}
