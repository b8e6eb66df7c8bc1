// The Dr. Halo CUT reader.
//
// What it tolerates, and why:
// - The palette file is found whatever its letter case: pictures copied from
//   DOS discs come as PIC.CUT with PIC.PAL.
// - Palettes whose colour maximum is not 255 (VGA palettes store 0..63) are
//   scaled to 0..255 by the file's largest red, green and blue (0 counts as
//   255), as ImageMagick shows them; a highest index of 65535 gives 256
//   entries, not none.
// A zero side, or more rows than the file can hold (each line takes at least
// its two-byte count and its closing 0), is refused.

#include "CUTGraphic.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "FieldReader.h"
#include "GraphicCompression.h"
#include "GraphicStrings.h"

using namespace GraphicStrings;

GRAPHIC_CLASS_IMPLEMENTATION(TCUTGraphic, TFormatGraphic)

namespace {

constexpr int HeaderSize = 6;
constexpr int SmallestLine = 3;
constexpr size_t PaletteBlock = 512;

bool IsFile(const std::string& name) {
    std::error_code error;
    return std::filesystem::is_regular_file(name, error);
}

// One 512-byte block of a palette file and how many of its bytes the file
// really holds; a field past them is a read past the end of the file.
class TPaletteBlock {
public:
    explicit TPaletteBlock(TStream& file) : file_(file) { Next(); }
    void Next() {
        filled_ = size_t(std::max<int64_t>(file_.Read(bytes_, PaletteBlock), 0));
        position_ = 0;
    }
    size_t Position() const { return position_; }
    void Seek(size_t position) { position_ = position; }
    uint16_t U16() {
        if (position_ + 2 > filled_) RaiseEndOfData();
        const uint16_t value = LoadU16LE(bytes_ + position_);
        position_ += 2;
        return value;
    }

private:
    TStream& file_;
    uint8_t bytes_[PaletteBlock];
    size_t filled_ = 0, position_ = 0;
};

// The entries of a palette file, read in blocks of 512 bytes that no entry
// crosses; a file that ends before its last entry raises the stream read
// error.
std::vector<PALETTEENTRY> ReadPaletteEntries(TStream& file) {
    TPaletteBlock block(file);
    block.Seek(12);
    const uint32_t count = std::min<uint32_t>(uint32_t(block.U16()) + 1, 256);
    uint32_t maximum[3] = {block.U16(), block.U16(), block.U16()};
    for (uint32_t& m : maximum)
        if (m == 0) m = 255;
    auto scale = [&](uint16_t value, int channel) {
        if (maximum[channel] == 255) return uint8_t(value & 0xFF);
        return uint8_t(std::min<uint32_t>(Round(double(value) * 255 / maximum[channel]), 255));
    };
    std::vector<PALETTEENTRY> entries;
    block.Seek(40);
    for (uint32_t i = 0; i < count; ++i) {
        if (block.Position() > PaletteBlock - 6) block.Next();
        const uint16_t red = block.U16(), green = block.U16(), blue = block.U16();
        // Only the low byte of each value counts when the maximum is 255.
        entries.push_back(PALETTEENTRY{scale(red, 0), scale(green, 1), scale(blue, 2), 0});
    }
    return entries;
}

}  // namespace

std::string FindCUTPaletteFile(const std::string& pictureName) {
    namespace fs = std::filesystem;
    const std::string extension = ExtractFileExt(pictureName);
    const bool upper = !extension.empty() && std::all_of(extension.begin() + 1, extension.end(), [](char c) {
        return !std::islower(static_cast<unsigned char>(c));
    });
    for (const char* candidate : {upper ? ".PAL" : ".pal", ".pal", ".PAL"}) {
        const std::string name = ChangeFileExt(pictureName, candidate);
        if (IsFile(name)) return name;
    }
    const fs::path wanted = fs::path(ChangeFileExt(pictureName, ".pal")).filename();
    const fs::path folder = fs::path(pictureName).parent_path();
    std::error_code error;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file(error) && SameText(it->path().filename().string(), wanted.string()))
            return it->path().string();
    return "";
}

void TCUTGraphic::LoadFromFile(const std::string& fileName) {
    paletteFileName_ = FindCUTPaletteFile(fileName);
    TFormatGraphic::LoadFromFile(fileName);
}

bool TCUTGraphic::RecognizeStream(TStream&) const { return false; }

bool TCUTGraphic::ReadHeader(TStream& stream, uint32_t pictureIndex) {
    TFormatGraphic::ReadHeader(stream, pictureIndex);
    TStreamFieldReader in(stream);
    TImageProperties& p = properties_;
    p.Width = in.U16();
    p.Height = in.U16();
    p.ColorModel = TColorModel::cmIndexed;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 1;
    p.PixelBits = 8;
    p.CompressionScheme = ckRunLength;
    return true;
}

const char* TCUTGraphic::FormatName() const { return FormatCUT; }

const char* TCUTGraphic::FirstStage() const { return Transfering; }

// The encoded lines, read whole: each line's decoding is bounded by the
// bytes left after it.
struct TCUTGraphic::TEncodedLines : TLoadContext {
    std::vector<uint8_t> Data;
};

std::unique_ptr<TLoadContext> TCUTGraphic::BeginLoad(TStream& stream) {
    const int64_t lineBytes = stream.Size() - startPosition_ - HeaderSize;
    if (lineBytes < 0 || uint64_t(properties_.Height) * SmallestLine > uint64_t(lineBytes))
        RaiseGraphicErrorFmt(InvalidImage, {FormatCUT});
    stream.SetPosition(startPosition_ + HeaderSize);
    auto lines = std::make_unique<TEncodedLines>();
    lines->Data.resize(size_t(lineBytes));
    if (lineBytes > 0) stream.ReadBuffer(lines->Data.data(), lineBytes);
    return lines;
}

HPALETTE TCUTGraphic::BitmapPalette(TStream&, TLoadContext*, const TConversion&) {
    std::vector<PALETTEENTRY> entries;
    if (!paletteFileName_.empty() && IsFile(paletteFileName_)) {
        TFileStream file(paletteFileName_, fmOpenRead | fmShareDenyNone);
        entries = ReadPaletteEntries(file);
    }
    LOGPALETTE palette{0x300, 256, {}};
    if (entries.empty())
        for (int i = 0; i < 256; ++i) palette.palPalEntry[i] = PALETTEENTRY{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    else
        palette.palNumEntries = WORD(entries.size());
    std::copy(entries.begin(), entries.end(), palette.palPalEntry);
    return CreatePalette(&palette);
}

void TCUTGraphic::TransferRows(TStream&, TLoadContext* context) {
    std::vector<uint8_t>& data = LoadContextAs<TEncodedLines>(context).Data;
    TCUTRLEDecoder decoder;
    const uint8_t* end = data.data() + data.size();
    void* source = data.data();
    const int height = int(properties_.Height);
    for (int y = 0; y < height; ++y) {
        void* dest = ScanLine(y);
        decoder.Decompress(source, dest, end - static_cast<uint8_t*>(source), properties_.Width);
        ReportRow(y, height);
    }
}
