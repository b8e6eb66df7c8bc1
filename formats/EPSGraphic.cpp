// The TIFF preview of a DOS binary EPS file: a 30-byte header names the
// PostScript, metafile and TIFF sections; the TIFF section is loaded as a
// TIFF file of its own, its offsets counting from its own start.
//
// Leniencies: the checksum and the other sections are not looked at; a TIFF
// section that runs past the end of the file is cut there. Only the TIFF
// section is read: the loader sees a stream that ends where the section does.

#include <algorithm>
#include <cstring>

#include "FieldReader.h"
#include "GraphicStrings.h"
#include "TIFFGraphic.h"

using namespace GraphicStrings;

namespace {

constexpr size_t HeaderBytes = 30;
constexpr uint8_t Signature[4] = {0xC5, 0xD0, 0xD3, 0xC6};

struct TEPSHeader {
    bool SignatureMatches = false;
    int32_t TIFFOffset = 0;  // from the start of the header
    int32_t TIFFLength = 0;
    bool HasTIFF() const { return SignatureMatches && TIFFOffset > int32_t(HeaderBytes) && TIFFLength > 0; }
};

TEPSHeader DecodeHeader(const uint8_t* bytes) {
    TFieldReader fields(bytes, HeaderBytes, TByteOrder::LittleEndian);
    TEPSHeader header;
    header.SignatureMatches = std::memcmp(fields.Span(4), Signature, 4) == 0;
    fields.Skip(16);  // PostScript and metafile sections
    header.TIFFOffset = fields.S32();
    header.TIFFLength = fields.S32();
    return header;
}

// A window on another stream that ends where the section ends; positions
// are the other stream's.
class TStreamSection : public TStream {
public:
    TStreamSection(TStream& inner, int64_t end) : inner_(inner), end_(end) {}
    std::string ClassName() const override { return "TStreamSection"; }
    int64_t Read(void* buffer, int64_t count) override {
        const int64_t left = end_ - inner_.Position();
        if (left <= 0 || count <= 0) return 0;
        return inner_.Read(buffer, std::min(count, left));
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        if (origin == TSeekOrigin::soEnd) return inner_.Seek(Size() + offset, TSeekOrigin::soBeginning);
        return inner_.Seek(offset, origin);
    }
    int64_t Size() override { return std::min(end_, inner_.Size()); }

private:
    TStream& inner_;
    int64_t end_;
};

}  // namespace

GRAPHIC_CLASS_IMPLEMENTATION(TEPSGraphic, TTIFFGraphic)

bool TEPSGraphic::RecognizeStream(TStream& stream) const {
    uint8_t bytes[HeaderBytes];
    return PeekHeader(stream, bytes, HeaderBytes) && DecodeHeader(bytes).HasTIFF();
}

void TEPSGraphic::LoadFromStream(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t bytes[HeaderBytes];
    stream.ReadBuffer(bytes, HeaderBytes);
    const TEPSHeader header = DecodeHeader(bytes);
    // A file with only a metafile preview has no picture for us.
    if (!header.HasTIFF()) RaiseGraphicErrorFmt(InvalidImage, {FormatEPS});
    const int64_t sectionStart = start + header.TIFFOffset;
    TStreamSection section(stream, sectionStart + header.TIFFLength);
    section.SetPosition(sectionStart);
    TTIFFGraphic::LoadFromStream(section);
}
