// The PNG reader: signature, header and the chunks that change how the
// picture is shown; the image data is in PNGImageData.cpp, transparency in
// PNGTransparency.cpp.

#include "PNGGraphic.h"

#include <cstring>

#include "FieldReader.h"
#include "GraphicStrings.h"
#include "PNGLoad.h"

using namespace GraphicStrings;

namespace {
constexpr uint8_t Signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// The PNG standard keeps both picture sides below 2^31.
constexpr uint32_t LargestSide = 0x7FFFFFFF;

// Colour types by the colour model ReadHeader gave them; -1 for the types
// the standard does not have.
int ColorTypeOf(TColorModel model) {
    switch (model) {
        case TColorModel::cmGray: return 0;
        case TColorModel::cmRGB: return 2;
        case TColorModel::cmIndexed: return 3;
        case TColorModel::cmGrayAlpha: return 4;
        case TColorModel::cmRGBA: return 6;
        default: return -1;
    }
}

bool IsOneOf(int value, std::initializer_list<int> values) {
    for (int v : values)
        if (v == value) return true;
    return false;
}
}  // namespace

GRAPHIC_CLASS_IMPLEMENTATION(TPNGGraphic, TFormatGraphic)

bool TPNGGraphic::RecognizeStream(TStream& stream) const {
    uint8_t bytes[8];
    return PeekHeader(stream, bytes, 8) && std::memcmp(bytes, Signature, 8) == 0;
}

TPNGHeader TPNGHeader::FromBytes(const uint8_t* p) {
    return TPNGHeader{LoadU32BE(p), LoadU32BE(p + 4), p[8], p[9], p[10], p[11], p[12]};
}

int TPNGHeader::PixelBytes() const {
    switch (ColorType) {
        case 2: return 3 * BitDepth / 8;
        case 4: return 2 * BitDepth / 8;
        case 6: return 4 * BitDepth / 8;
        default: return (BitDepth + 7) / 8;
    }
}

bool TPNGGraphic::ReadHeader(TStream& stream, uint32_t pictureIndex) {
    TFormatGraphic::ReadHeader(stream, pictureIndex);
    uint8_t bytes[8];
    if (stream.Read(bytes, 8) != 8 || std::memcmp(bytes, Signature, 8) != 0) return false;
    TPNGChunkReader chunks(stream);
    chunks.Next();
    if (!chunks.Is("IHDR") || chunks.Length() != 13) return false;
    properties_.Flags |= imBigEndian;
    chunks.LoadBody();
    const TPNGHeader header = TPNGHeader::FromBytes(chunks.Data().data());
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
        chunks.Next();
        if (chunks.Is("gAMA")) {
            chunks.LoadBody();
            if (chunks.Length() >= 4) p.Gamma = static_cast<float>(LoadU32BE(chunks.Data().data()) / 100000.0);
            return true;
        }
        if (chunks.Is("IEND")) return true;
        chunks.Skip();
    }
}

// ---------------------------------------------------------------- loading

const char* TPNGGraphic::FormatName() const { return FormatPNG; }

// The sides of the colour manager by colour type and bit depth; 16-bit
// samples are big-endian. A gamma is added by the gAMA chunks themselves.
TConversion TPNGGraphic::Conversion() const {
    const TImageProperties& p = properties_;
    if (p.CompressionScheme != ckDeflate) RaiseGraphicErrorFmt(UnsupportedFeature, {CompressionSchemeIs, FormatPNG});
    const int depth = p.BitsPerSample;
    TConversion c;
    c.SourceBits = uint8_t(depth);
    c.SourceFlags = {TConversionFlag::cfSwapBytes};
    auto sides = [&](TColorModel source, uint8_t sourceSamples, TColorModel target, uint8_t targetSamples,
                     uint8_t targetBits) {
        c.SourceModel = source;
        c.SourceSamples = sourceSamples;
        c.TargetModel = target;
        c.TargetSamples = targetSamples;
        c.TargetBits = targetBits;
    };
    switch (ColorTypeOf(p.ColorModel)) {
        case 0:
            if (!IsOneOf(depth, {1, 2, 4, 8, 16})) break;
            sides(TColorModel::cmGray, 1, TColorModel::cmGray, 1, uint8_t(depth == 2 ? 4 : depth == 16 ? 8 : depth));
            return c;
        case 2:
            if (!IsOneOf(depth, {8, 16})) break;
            sides(TColorModel::cmRGB, 3, TColorModel::cmBGR, 3, 8);
            return c;
        case 3:
            if (!IsOneOf(depth, {1, 2, 4, 8})) break;
            sides(TColorModel::cmIndexed, 1, TColorModel::cmIndexed, 1, uint8_t(depth == 2 ? 4 : depth));
            return c;
        case 4:
            // The alpha samples are dropped: an 8-bit grey bitmap.
            if (!IsOneOf(depth, {8, 16})) break;
            sides(TColorModel::cmGrayAlpha, 1, TColorModel::cmIndexed, 1, 8);
            return c;
        case 6:
            if (!IsOneOf(depth, {8, 16})) break;
            sides(TColorModel::cmRGBA, 4, TColorModel::cmBGRA, 4, 8);
            return c;
        default:
            break;
    }
    RaiseGraphicErrorFmt(InvalidColorFormat, {FormatPNG});
}

TPNGGraphic::TLoad::~TLoad() {
    if (Palette != nullptr) DeleteObject(Palette);
}

std::unique_ptr<TLoadContext> TPNGGraphic::BeginLoad(TStream& stream) {
    // Nothing of the previous picture's transparency carries over.
    SetTransparent(false);
    SetTransparentColor(clDefault);
    auto load = std::make_unique<TLoad>(stream);
    TPNGChunkReader& chunks = load->Chunks;
    stream.SetPosition(startPosition_ + 8);
    chunks.Next();
    chunks.LoadBody();
    load->Header = TPNGHeader::FromBytes(chunks.Data().data());
    // The widest row buffers are judged before the bitmap takes its memory.
    StoredRowSize(load->Header.Width, load->Header.BitDepth, load->Header.RowSamples());
    // The chunks before the image data; the first IDAT is left announced.
    for (chunks.Next(); !chunks.Is("IDAT"); chunks.Next()) {
        if (chunks.Is("PLTE")) TakePalette(*load);
        else if (chunks.Is("gAMA")) TakeGamma(*load);
        else if (chunks.Is("bKGD")) load->TakeBackground();
        else if (chunks.Is("tRNS")) load->TakeTransparency();
        // A file without image data has no picture to show.
        else if (chunks.Is("IEND")) RaiseGraphicErrorFmt(InvalidImage, {FormatPNG});
        else if (chunks.IsCritical()) RaiseGraphicError(UnknownCriticalChunk);
        else chunks.Skip();
    }
    return load;
}

void TPNGGraphic::TakePalette(TLoad& load) {
    TPNGChunkReader& chunks = load.Chunks;
    if (chunks.Length() % 3 != 0) RaiseGraphicErrorFmt(InvalidPalette, {FormatPNG});
    chunks.LoadBody();
    // Other colour types read and check their palette, and ignore it.
    if (load.Header.ColorType != 3) return;
    if (load.Palette != nullptr) DeleteObject(load.Palette);
    load.Palette = ColorConverter().BuildColorPalette({chunks.Data().data()}, TPaletteSource::psTriple8,
                                                      chunks.Length() / 3, false);
}

void TPNGGraphic::TakeGamma(TLoad& load) {
    TPNGChunkReader& chunks = load.Chunks;
    chunks.LoadBody();
    if (chunks.Length() < 4) return;
    ColorConverter().AdjustGamma(static_cast<float>(LoadU32BE(chunks.Data().data()) / 100000.0), 2.2f);
    ColorConverter().TargetFlags.Include(TConversionFlag::cfGamma);
    properties_.Flags |= imGammaApplied;
}

void TPNGGraphic::TLoad::TakeBackground() {
    Chunks.LoadBody();
    const uint8_t* p = Chunks.Data().data();
    const uint32_t length = Chunks.Length();
    auto narrow = [&](uint16_t v) -> uint8_t {
        if (Header.BitDepth == 16) return static_cast<uint8_t>(ScaleWord(v, 255, 65535));
        return static_cast<uint8_t>(v);
    };
    switch (Header.ColorType) {
        case 0:
        case 4:
            if (length < 2) return;
            if (Header.BitDepth == 2)
                Background = ScaleWord(LoadU16BE(p), 15, 3);
            else
                Background = narrow(LoadU16BE(p));
            break;
        case 2:
        case 6:
            if (length < 6) return;
            Background = static_cast<TColor>(RGB(narrow(LoadU16BE(p)), narrow(LoadU16BE(p + 2)), narrow(LoadU16BE(p + 4))));
            break;
        default:
            if (length < 1) return;
            Background = p[0];
            break;
    }
}

HPALETTE TPNGGraphic::BitmapPalette(TStream&, TLoadContext* context, const TConversion&) {
    TLoad& load = LoadContextAs<TLoad>(context);
    const uint8_t colorType = load.Header.ColorType;
    if (colorType == 0 || colorType == 4) return ColorConverter().BuildGrayPalette(false);
    HPALETTE palette = load.Palette;
    load.Palette = nullptr;
    return palette;
}

void TPNGGraphic::TransferRows(TStream&, TLoadContext* context) {
    TLoad& load = LoadContextAs<TLoad>(context);
    TPNGChunkReader& chunks = load.Chunks;
    DecodeImageRows(load);
    // The chunk after the image data is already announced; it and every
    // later one are only classified.
    for (; !chunks.Is("IEND"); chunks.Next()) {
        if (chunks.IsCritical()) RaiseGraphicError(UnknownCriticalChunk);
        chunks.Skip();
    }
}
