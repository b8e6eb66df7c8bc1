// The PNG reader: signature, chunks and their CRCs, the header and the
// ancillary chunks that change how the picture is shown.

#include "PNGGraphic.h"

#include <cstring>
#include <libdeflate.h>

#include "FieldReader.h"
#include "GraphicCompression.h"
#include "GraphicStrings.h"

using namespace GraphicStrings;

namespace {
constexpr uint8_t Signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// The PNG standard keeps every chunk length and both picture sides below 2^31.
constexpr uint32_t LargestChunk = 0x7FFFFFFF;
constexpr uint32_t LargestSide = 0x7FFFFFFF;
}  // namespace

GRAPHIC_CLASS_IMPLEMENTATION(TPNGGraphic, TFormatGraphic)

void TPNGGraphic::PaletteDeleter::operator()(GdiObject* palette) const { DeleteObject(palette); }

TPNGGraphic::TPNGGraphic() = default;
TPNGGraphic::~TPNGGraphic() = default;

bool TPNGGraphic::RecognizeStream(TStream& stream) const {
    const int64_t start = stream.Position();
    uint8_t bytes[8];
    const bool result = stream.Size() - start > 8 && stream.Read(bytes, 8) == 8 &&
                        std::memcmp(bytes, Signature, 8) == 0;
    stream.SetPosition(start);
    return result;
}

// ---------------------------------------------------------------- chunks

bool TPNGGraphic::ChunkIs(const char* type) const {
    for (int i = 0; i < 4; ++i)
        if (((chunkType_[i] ^ static_cast<uint8_t>(type[i])) & 0xDF) != 0) return false;
    return true;
}

uint32_t TPNGGraphic::NextChunk() {
    uint8_t bytes[8];
    sourceStream_->ReadBuffer(bytes, 8);
    chunkLength_ = LoadU32BE(bytes);
    std::memcpy(chunkType_.data(), bytes + 4, 4);
    return libdeflate_crc32(0, chunkType_.data(), 4);
}

void TPNGGraphic::LoadChunkBody() {
    CheckChunkLength();
    chunkData_.resize(chunkLength_);
    ReadChunkBody(chunkData_.data());
}

// A length beyond what the stream still holds would fail the read anyway;
// failing before the allocation keeps a lying header from claiming memory.
void TPNGGraphic::CheckChunkLength() const {
    const int64_t remaining = sourceStream_->Size() - sourceStream_->Position();
    if (chunkLength_ > LargestChunk || int64_t(chunkLength_) + 4 > remaining)
        throw EReadError(platform_messages::ReadError);
}

void TPNGGraphic::ReadChunkBody(uint8_t* data) {
    CheckChunkLength();
    if (chunkLength_ > 0) sourceStream_->ReadBuffer(data, chunkLength_);
    uint8_t stored[4];
    sourceStream_->ReadBuffer(stored, 4);
    // The CRC-32 of zlib's crc32, computed several bytes at a time.
    runningCRC_ = libdeflate_crc32(runningCRC_, data, chunkLength_);
    if (runningCRC_ != LoadU32BE(stored)) RaiseGraphicErrorFmt(InvalidCRC, {FormatPNG});
}

void TPNGGraphic::SkipChunk() { sourceStream_->Seek(int64_t(chunkLength_) + 4, TSeekOrigin::soCurrent); }

TPNGGraphic::Header TPNGGraphic::TakeHeader() const {
    const uint8_t* p = chunkData_.data();
    return Header{LoadU32BE(p), LoadU32BE(p + 4), p[8], p[9], p[10], p[11], p[12]};
}

// ---------------------------------------------------------------- header

bool TPNGGraphic::ReadHeader(TStream& stream, uint32_t pictureIndex) {
    TFormatGraphic::ReadHeader(stream, pictureIndex);
    sourceStream_ = &stream;
    uint8_t bytes[8];
    if (stream.Read(bytes, 8) != 8 || std::memcmp(bytes, Signature, 8) != 0) return false;
    runningCRC_ = NextChunk();
    if (!ChunkIs("IHDR") || chunkLength_ != 13) return false;
    properties_.Flags |= imBigEndian;
    LoadChunkBody();
    const Header header = TakeHeader();
    if (header.Width == 0 || header.Height == 0 || header.Width > LargestSide || header.Height > LargestSide)
        return false;

    TImageProperties& p = properties_;
    p.Width = header.Width;
    p.Height = header.Height;
    p.CompressionScheme = header.Compression == 0 ? ckDeflate : ckUnknown;
    p.BitsPerSample = header.BitDepth;
    switch (header.ColorType) {
        case 0: p.ColorModel = TColorModel::cmGray; p.SamplesPerPixel = 1; break;
        case 2: p.ColorModel = TColorModel::cmRGB; p.SamplesPerPixel = 3; break;
        case 3: p.ColorModel = TColorModel::cmIndexed; p.SamplesPerPixel = 1; break;
        case 4: p.ColorModel = TColorModel::cmGrayAlpha; p.SamplesPerPixel = 1; break;
        case 6: p.ColorModel = TColorModel::cmRGBA; p.SamplesPerPixel = 4; break;
        default: p.ColorModel = TColorModel::cmNone; p.SamplesPerPixel = 1; break;
    }
    p.PixelBits = static_cast<uint8_t>(p.SamplesPerPixel * p.BitsPerSample);
    p.FilterMethod = header.Filter;
    p.IsInterlaced = header.Interlace != 0;
    p.AlphaPresent = p.ColorModel == TColorModel::cmGrayAlpha || p.ColorModel == TColorModel::cmRGBA ||
                     p.ColorModel == TColorModel::cmBGRA;

    // The gamma, when there is one, may stand anywhere before IEND.
    for (;;) {
        runningCRC_ = NextChunk();
        if (ChunkIs("gAMA")) {
            LoadChunkBody();
            if (chunkLength_ >= 4) p.Gamma = static_cast<float>(LoadU32BE(chunkData_.data()) / 100000.0);
            return true;
        }
        if (ChunkIs("IEND")) return true;
        SkipChunk();
    }
}

// ---------------------------------------------------------------- loading

// Releases what one load holds, on every path; never raises, so that it
// cannot hide the error that ended the load.
class TPNGGraphic::LoadCleanup {
public:
    explicit LoadCleanup(TPNGGraphic& picture) : picture_(picture) {}
    ~LoadCleanup() {
        if (picture_.inflater_) picture_.inflater_->FinishDecompression();
        picture_.inflater_.reset();
        std::vector<uint8_t>().swap(picture_.chunkData_);
        std::vector<uint8_t>().swap(picture_.rowBuffers_);
        std::vector<size_t>().swap(picture_.imageChunkEnds_);
        picture_.storedRows_ = nullptr;
        picture_.storedRowsMemory_.reset();
        picture_.compressedData_.reset();
        std::vector<uint8_t>().swap(picture_.maskBits_);
        picture_.chunkDataPos_ = picture_.chunkDataEnd_ = nullptr;
        picture_.paletteHandle_.reset();
        try {
            picture_.ReportStage(TProgressStage::psEnding, "");
        } catch (...) {
        }
    }

private:
    TPNGGraphic& picture_;
};

void TPNGGraphic::LoadFromStream(TStream& stream) {
    SetHandle(nullptr);
    // Nothing of the previous picture's transparency carries over.
    SetTransparent(false);
    SetTransparentColor(clDefault);
    startPosition_ = stream.Position();
    inflater_.reset();
    sourceStream_ = &stream;
    if (!ReadHeader(stream, 0)) RaiseGraphicErrorFmt(InvalidImage, {FormatPNG});

    stream.SetPosition(startPosition_ + 8);
    progressBand_ = Rect(0, 0, static_cast<int>(properties_.Width), 1);
    ReportStage(TProgressStage::psStarting, Preparing);

    paletteHandle_.reset();
    backgroundValue_ = clWhite;
    keyKind_ = TKeyKind::None;
    transparentEntries_.fill(false);
    conversionPrepared_ = false;
    runningCRC_ = NextChunk();
    ColorConverter().SourceFlags = {TConversionFlag::cfSwapBytes};
    // The manager outlives one load: a gamma of the previous picture must not
    // carry over to this one.
    ColorConverter().TargetFlags = {};

    LoadCleanup cleanup(*this);
    LoadChunkBody();
    const Header header = TakeHeader();
    if (properties_.CompressionScheme != ckDeflate)
        RaiseGraphicErrorFmt(UnsupportedFeature, {CompressionSchemeIs, FormatPNG});
    // The inflater that reads the image data a block at a time is set up
    // when the data is not inflated whole (DecodePass).
    RunChunkLoop(header);
}

void TPNGGraphic::RunChunkLoop(const Header& header) {
    bool imageDone = false;
    runningCRC_ = NextChunk();
    for (;;) {
        if (!imageDone) {
            if (ChunkIs("IDAT")) {
                ReportStage(TProgressStage::psEnding, "");
                DecodeImageRows(header);
                // The chunk after the image data is already announced; it
                // and every later one are only classified below.
                imageDone = true;
                continue;
            }
            if (ChunkIs("PLTE")) { TakePalette(header); runningCRC_ = NextChunk(); continue; }
            if (ChunkIs("gAMA")) { TakeGamma(); runningCRC_ = NextChunk(); continue; }
            if (ChunkIs("bKGD")) { TakeBackground(header); runningCRC_ = NextChunk(); continue; }
            if (ChunkIs("tRNS")) { TakeTransparency(header); runningCRC_ = NextChunk(); continue; }
        }
        if (ChunkIs("IEND")) break;
        if ((chunkType_[0] & 0x20) == 0) RaiseGraphicError(UnknownCriticalChunk);
        SkipChunk();
        runningCRC_ = NextChunk();
    }
    // A file without image data has no picture to show.
    if (!imageDone) RaiseGraphicErrorFmt(InvalidImage, {FormatPNG});
}

void TPNGGraphic::TakePalette(const Header& header) {
    if (chunkLength_ % 3 != 0) RaiseGraphicErrorFmt(InvalidPalette, {FormatPNG});
    LoadChunkBody();
    if (header.ColorType != 3) return;
    pixelBytes_ = PrepareConversion(header.ColorType, header.BitDepth);
    paletteHandle_.reset(ColorConverter().BuildColorPalette({chunkData_.data()}, TPaletteSource::psTriple8,
                                                            chunkLength_ / 3, false));
}

void TPNGGraphic::TakeGamma() {
    LoadChunkBody();
    if (chunkLength_ < 4) return;
    ColorConverter().AdjustGamma(static_cast<float>(LoadU32BE(chunkData_.data()) / 100000.0), 2.2f);
    ColorConverter().TargetFlags.Include(TConversionFlag::cfGamma);
    properties_.Flags |= imGammaApplied;
}

void TPNGGraphic::TakeBackground(const Header& header) {
    LoadChunkBody();
    const uint8_t* p = chunkData_.data();
    auto narrow = [&](uint16_t v) -> uint8_t {
        if (header.BitDepth == 16) return static_cast<uint8_t>(ScaleWord(v, 255, 65535));
        return static_cast<uint8_t>(v);
    };
    switch (header.ColorType) {
        case 0:
        case 4:
            if (chunkLength_ < 2) return;
            if (header.BitDepth == 2)
                backgroundValue_ = ScaleWord(LoadU16BE(p), 15, 3);
            else
                backgroundValue_ = narrow(LoadU16BE(p));
            break;
        case 2:
        case 6:
            if (chunkLength_ < 6) return;
            backgroundValue_ = static_cast<TColor>(
                RGB(narrow(LoadU16BE(p)), narrow(LoadU16BE(p + 2)), narrow(LoadU16BE(p + 4))));
            break;
        default:
            if (chunkLength_ < 1) return;
            backgroundValue_ = p[0];
            break;
    }
}

int TPNGGraphic::PrepareConversion(uint8_t colorType, uint8_t bitDepth) {
    TColorManager& manager = ColorConverter();
    auto depthIn = [bitDepth](std::initializer_list<int> depths) {
        for (int depth : depths)
            if (depth == bitDepth) return true;
        return false;
    };
    auto sides = [&](TColorModel source, uint8_t sourceCount, TColorModel target, uint8_t targetCount,
                     uint8_t targetBits) {
        manager.SetSourceModel(source);
        manager.SetSourceSampleCount(sourceCount);
        manager.SetSourceSampleBits(bitDepth);
        manager.SetTargetModel(target);
        manager.SetTargetSampleCount(targetCount);
        manager.SetTargetSampleBits(targetBits);
    };
    int pixelBytes = 0;
    switch (colorType) {
        case 0:
            if (!depthIn({1, 2, 4, 8, 16})) break;
            sides(TColorModel::cmGray, 1, TColorModel::cmGray, 1,
                  bitDepth == 2 ? 4 : (bitDepth == 16 ? 8 : bitDepth));
            targetFormat_ = manager.PixelFormatOf(1);
            paletteHandle_.reset(manager.BuildGrayPalette(false));
            pixelBytes = (bitDepth + 7) / 8;
            break;
        case 2:
            if (!depthIn({8, 16})) break;
            sides(TColorModel::cmRGB, 3, TColorModel::cmBGR, 3, 8);
            targetFormat_ = TPixelFormat::pf24bit;
            pixelBytes = 3 * bitDepth / 8;
            break;
        case 3:
            if (!depthIn({1, 2, 4, 8})) break;
            sides(TColorModel::cmIndexed, 1, TColorModel::cmIndexed, 1, bitDepth == 2 ? 4 : bitDepth);
            targetFormat_ = manager.PixelFormatOf(1);
            pixelBytes = 1;
            break;
        case 4:
            if (!depthIn({8, 16})) break;
            sides(TColorModel::cmGrayAlpha, 1, TColorModel::cmIndexed, 1, 8);
            targetFormat_ = TPixelFormat::pf8bit;
            paletteHandle_.reset(manager.BuildGrayPalette(false));
            pixelBytes = 2 * bitDepth / 8;
            break;
        case 6:
            if (!depthIn({8, 16})) break;
            sides(TColorModel::cmRGBA, 4, TColorModel::cmBGRA, 4, 8);
            targetFormat_ = TPixelFormat::pf32bit;
            pixelBytes = 4 * bitDepth / 8;
            break;
        default:
            break;
    }
    if (pixelBytes == 0) RaiseGraphicErrorFmt(InvalidColorFormat, {FormatPNG});
    SetPixelFormat(targetFormat_);
    conversionPrepared_ = true;
    return pixelBytes;
}
