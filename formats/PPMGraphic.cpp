// The portable map reader: plain (text) and raw (binary) bitmaps, graymaps
// and pixmaps.
//
// What it tolerates, and why:
// - Header numbers may stand on the magic's line ("P6 2 1 255") and comments
//   may come between any two of them: netpbm and ImageMagick write and read
//   both layouts.
// - Any character that is not a digit separates numbers, as the format's
//   first readers had it.
// - Samples are scaled from the maximum value to 0..255, as every peer
//   shows them, and a sample above the maximum value shows as full
//   intensity (ImageMagick's answer; netpbm refuses such a file).
// - Each 0 or 1 of a plain bitmap is one pixel, separated or not: netpbm
//   writes rows of digits without separators.
// A kind digit of 0 or 7 to 9, and a zero side, load an empty picture
// without an error; a character after the "P" that is not a digit fails as
// the platform's StrToInt fails on it (EConvertError). Everything else that
// is not a sound portable map (a first line without "P", a maximum value of
// 0 or above 65535, a number past 32 bits, a raster larger than the bytes
// left) is refused with EInvalidGraphic.

#include "PPMGraphic.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "GraphicStrings.h"

using namespace GraphicStrings;

GRAPHIC_CLASS_IMPLEMENTATION(TPPMGraphic, TFormatGraphic)

namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsLineEnd(uint8_t c) { return c == 10 || c == 13; }

// Kinds 1 and 4 are bitmaps, 2 and 5 graymaps, 3 and 6 pixmaps.
bool IsBitmap(uint8_t kind) { return kind == 1 || kind == 4; }
bool IsPlain(uint8_t kind) { return kind <= 3; }
bool IsKnownKind(uint8_t kind) { return kind >= 1 && kind <= 6; }
uint8_t SamplesOf(uint8_t kind) { return kind == 3 || kind == 6 ? 3 : 1; }

}  // namespace

bool TPPMGraphic::RecognizeStream(TStream& stream) const {
    uint8_t head[10];
    return PeekHeader(stream, head, sizeof head) && head[0] == 'P' && head[1] >= '1' && head[1] <= '6';
}

// ---------------------------------------------------------------- characters

uint8_t TPPMGraphic::NextTextChar() {
    if (textIndex_ >= textCount_) {
        TStream& stream = *sourceStream_;
        if (stream.Position() >= stream.Size()) RaiseGraphicErrorFmt(StreamReadError, {FormatPPM});
        textCount_ = static_cast<int32_t>(stream.Read(textBuffer_.data(), TextBufferSize));
        textIndex_ = 0;
        if (textCount_ <= 0) RaiseGraphicErrorFmt(StreamReadError, {FormatPPM});
    }
    return textBuffer_[static_cast<size_t>(textIndex_++)];
}

uint8_t TPPMGraphic::PeekTextChar() const {
    return textIndex_ < textCount_ ? textBuffer_[static_cast<size_t>(textIndex_)] : 0;
}

void TPPMGraphic::SkipComment() {
    for (;;) {
        const uint8_t c = NextTextChar();
        if (c == 13 && PeekTextChar() == 10) ++textIndex_;
        if (IsLineEnd(c)) return;
    }
}

uint32_t TPPMGraphic::NextNumber() {
    uint8_t c = NextTextChar();
    while (!IsDigit(c)) {
        if (c == '#') SkipComment();
        c = NextTextChar();
    }
    uint64_t value = 0;
    // The character after the digits ends the number and is consumed; the
    // end of the file ends the last number of a raster too.
    for (;;) {
        value = value * 10 + (c - '0');
        if (value > UINT32_MAX) RaiseGraphicErrorFmt(InvalidImage, {FormatPortableMaps});
        if (textIndex_ >= textCount_ && sourceStream_->Position() >= sourceStream_->Size()) break;
        c = NextTextChar();
        if (!IsDigit(c)) break;
    }
    return static_cast<uint32_t>(value);
}

// Raw samples: what the text buffer still holds, then the stream itself.
void TPPMGraphic::ReadRawBytes(uint8_t* target, size_t count) {
    const size_t buffered = std::min<size_t>(count, size_t(std::max(textCount_ - textIndex_, 0)));
    std::memcpy(target, textBuffer_.data() + textIndex_, buffered);
    textIndex_ += static_cast<int32_t>(buffered);
    const int64_t rest = int64_t(count - buffered);
    if (rest > 0 && sourceStream_->Read(target + buffered, rest) != rest)
        RaiseGraphicErrorFmt(StreamReadError, {FormatPPM});
}

// ---------------------------------------------------------------- header

// The kind is the character after "P", read as the platform reads a number,
// so that "PX" fails as StrToInt fails on "X"; a line end or a comment right
// after the "P" leaves no character at all.
uint8_t TPPMGraphic::ReadKind() {
    const uint8_t c = NextTextChar();
    const std::string text = IsLineEnd(c) || c == '#' ? "" : std::string(1, char(c));
    return uint8_t(StrToInt(text));
}

void TPPMGraphic::ReadSizes() {
    properties_.Width = NextNumber();
    properties_.Height = NextNumber();
    maxValue_ = IsBitmap(kind_) ? 1 : NextNumber();
    if (maxValue_ == 0 || maxValue_ > 65535 || properties_.Width > INT32_MAX || properties_.Height > INT32_MAX)
        RaiseGraphicErrorFmt(InvalidImage, {FormatPortableMaps});
}

bool TPPMGraphic::ReadHeader(TStream& stream, uint32_t pictureIndex) {
    TFormatGraphic::ReadHeader(stream, pictureIndex);
    sourceStream_ = &stream;
    textIndex_ = textCount_ = 0;
    kind_ = 0;
    properties_.CompressionScheme = ckNone;
    // An empty first line, or one that does not begin with "P", is no
    // portable map.
    if (NextTextChar() != 'P') return false;
    kind_ = ReadKind();
    // Kinds 0 and 7 to 9 have no header to read: a picture of no sides,
    // which loads empty.
    if (!IsKnownKind(kind_)) return true;
    ReadSizes();
    TImageProperties& p = properties_;
    p.BitsPerSample = IsBitmap(kind_) ? 1 : 8;
    p.SamplesPerPixel = SamplesOf(kind_);
    p.ColorModel = SamplesOf(kind_) == 3 ? TColorModel::cmRGB : TColorModel::cmIndexed;
    p.PixelBits = uint8_t(p.BitsPerSample * p.SamplesPerPixel);
    return true;
}

// A raster larger than the bytes left cannot be complete: it is refused
// before its bitmap is made. Plain samples take at least one character each.
// The header is read once: the raster begins right after it.
void TPPMGraphic::CheckRasterFits() {
    const TImageProperties& p = properties_;
    const uint64_t sampleBytes = IsPlain(kind_) || maxValue_ <= 255 ? 1 : 2;
    const uint64_t rowBytes = kind_ == 4 ? (uint64_t(p.Width) + 7) / 8 : uint64_t(p.Width) * SamplesOf(kind_) * sampleBytes;
    const uint64_t left = uint64_t(sourceStream_->Size() - sourceStream_->Position()) + uint64_t(textCount_ - textIndex_);
    if (rowBytes > left / p.Height) RaiseGraphicErrorFmt(StreamReadError, {FormatPPM});
}

const char* TPPMGraphic::FormatName() const { return FormatPortableMaps; }

const char* TPPMGraphic::FirstStage() const { return Transfering; }

// The rows are written by the reader itself; the colour manager serves for
// the grey palettes only.
TConversion TPPMGraphic::Conversion() const {
    TConversion c;
    if (SamplesOf(kind_) == 3) return c;
    c.SourceModel = c.TargetModel = TColorModel::cmIndexed;
    c.SourceSamples = c.TargetSamples = 1;
    c.SourceBits = c.TargetBits = IsBitmap(kind_) ? 1 : 8;
    return c;
}

std::unique_ptr<TLoadContext> TPPMGraphic::BeginLoad(TStream&) {
    CheckRasterFits();
    return nullptr;
}

// Bitmaps: index 0 white, 1 black; graymaps: 256 levels from black.
HPALETTE TPPMGraphic::BitmapPalette(TStream&, TLoadContext*, const TConversion&) {
    if (SamplesOf(kind_) == 3) return nullptr;
    return ColorConverter().BuildGrayPalette(IsBitmap(kind_));
}

// ---------------------------------------------------------------- raster

// v × 255 / maxval, rounded to the nearest with halves to even.
uint8_t TPPMGraphic::ScaleSample(uint32_t value) const {
    if (value >= maxValue_) return 255;
    const uint32_t product = value * 255, quotient = product / maxValue_, twice = 2 * (product % maxValue_);
    return uint8_t(quotient + (twice > maxValue_ || (twice == maxValue_ && (quotient & 1))));
}

void TPPMGraphic::ReadPlainBitmapRow(uint8_t* row) {
    const uint32_t width = properties_.Width;
    std::memset(row, 0, (width + 7) / 8);
    for (uint32_t x = 0; x < width; ++x) {
        uint8_t c = NextTextChar();
        while (!IsDigit(c)) {
            if (c == '#') SkipComment();
            c = NextTextChar();
        }
        if (c & 1) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
}

// One row of grey or colour samples, into bitmap order (blue, green, red).
void TPPMGraphic::ReadSampleRow(uint8_t* row, uint8_t* fileRow) {
    const uint8_t samples = SamplesOf(kind_);
    const size_t count = size_t(properties_.Width) * samples;
    if (IsPlain(kind_)) {
        for (size_t i = 0; i < count; ++i) row[i] = ScaleSample(NextNumber());
    } else if (maxValue_ > 255) {
        ReadRawBytes(fileRow, 2 * count);
        for (size_t i = 0; i < count; ++i) row[i] = ScaleSample(uint32_t(fileRow[2 * i] << 8 | fileRow[2 * i + 1]));
    } else {
        ReadRawBytes(row, count);
        if (maxValue_ != 255)
            for (size_t i = 0; i < count; ++i) row[i] = ScaleSample(row[i]);
    }
    if (samples == 3)
        for (size_t i = 0; i < count; i += 3) std::swap(row[i], row[i + 2]);
}

void TPPMGraphic::TransferRows(TStream&, TLoadContext*) {
    const int height = static_cast<int>(properties_.Height);
    std::vector<uint8_t> fileRow(maxValue_ > 255 && !IsPlain(kind_) ? size_t(properties_.Width) * SamplesOf(kind_) * 2 : 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(ScanLine(y));
        if (kind_ == 1) ReadPlainBitmapRow(row);
        else if (kind_ == 4) ReadRawBytes(row, (size_t(properties_.Width) + 7) / 8);
        else ReadSampleRow(row, fileRow.data());
        ReportRow(y, height);
    }
}

