// The TIFF preview of a DOS binary EPS file: a 30-byte header names the
// PostScript, metafile and TIFF sections; the TIFF section is loaded as a
// TIFF file of its own, its offsets counting from its own start.
//
// The format check looks at the signature, the TIFF offset and the TIFF
// length; loading needs the signature and the offset only, so a header
// whose length understates the section still shows it. The checksum and
// the other sections are not looked at.

#include <cstring>

#include "EPSGraphic.h"
#include "FieldReader.h"
#include "GraphicStrings.h"

using namespace GraphicStrings;

namespace {

constexpr size_t HeaderBytes = 30;
constexpr uint8_t Signature[4] = {0xC5, 0xD0, 0xD3, 0xC6};

struct TEPSHeader {
    bool SignatureMatches = false;
    int32_t TIFFOffset = 0;  // from the start of the header
    int32_t TIFFLength = 0;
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

}  // namespace

GRAPHIC_CLASS_IMPLEMENTATION(TEPSGraphic, TTIFFGraphic)

bool TEPSGraphic::RecognizeStream(TStream& stream) const {
    uint8_t bytes[HeaderBytes];
    if (!PeekHeader(stream, bytes, HeaderBytes)) return false;
    const TEPSHeader header = DecodeHeader(bytes);
    return header.SignatureMatches && header.TIFFOffset > int32_t(HeaderBytes) && header.TIFFLength > 0;
}

void TEPSGraphic::LoadFromStream(TStream& stream) {
    uint8_t bytes[HeaderBytes];
    stream.ReadBuffer(bytes, HeaderBytes);
    const TEPSHeader header = DecodeHeader(bytes);
    if (!header.SignatureMatches) RaiseGraphicErrorFmt(InvalidImage, {FormatEPS});
    // A file without a TIFF section (offset 0) lands on something that is no
    // TIFF file, which the TIFF loader refuses.
    stream.Seek(int64_t(header.TIFFOffset) - int64_t(HeaderBytes), TSeekOrigin::soCurrent);
    TTIFFGraphic::LoadFromStream(stream);
}
