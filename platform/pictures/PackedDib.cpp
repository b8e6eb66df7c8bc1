#include "PackedDib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "FieldReader.h"
#include "Classes.h"
#include "Graphics.h"
#include "PictureLimits.h"
#include "PictureMessages.h"

namespace {

// Bitmaps of other compressions are read by the platform's bitmap reader,
// the packed bitmap given a file header, into top-down 32-bit rows.
bool DecodeCompressedDib(const std::vector<uint8_t>& bytes, const BITMAPINFOHEADER& header, PackedDib& out) {
    if (header.biCompression != BI_RLE8 && header.biCompression != BI_RLE4 && header.biCompression != BI_BITFIELDS)
        return false;
    // Runs let a few bytes claim a large bitmap: one whose pixels outnumber
    // what its bytes could reasonably hold is not drawn, so that it costs
    // what its data costs.
    const uint64_t pixels = uint64_t(std::abs(int64_t(header.biWidth))) * uint64_t(std::abs(int64_t(header.biHeight)));
    if (pixels > uint64_t(256) * bytes.size() + 65536) return false;
    const uint32_t bits = header.biBitCount;
    uint64_t colors = header.biClrUsed != 0 ? header.biClrUsed : bits <= 8 ? 1u << bits : 0;
    uint64_t masks = header.biCompression == BI_BITFIELDS && header.biSize == 40 ? 12 : 0;
    uint64_t offset = 14 + uint64_t(header.biSize) + masks + 4 * colors;
    if (offset > bytes.size() + 14) return false;
    TMemoryStream file;
    uint8_t fileHeader[14] = {'B', 'M'};
    const uint32_t size = uint32_t(std::min<uint64_t>(bytes.size() + 14, UINT32_MAX));
    for (int i = 0; i < 4; ++i) fileHeader[2 + i] = uint8_t(size >> (8 * i)), fileHeader[10 + i] = uint8_t(offset >> (8 * i));
    file.WriteBuffer(fileHeader, 14);
    file.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    file.SetPosition(0);
    TBitmap bitmap;
    try {
        bitmap.LoadFromStream(file);
        bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    } catch (const Exception&) {
        return false;  // drawn as Windows draws a bitmap it cannot read: not at all
    }
    const int width = bitmap.Width(), height = bitmap.Height();
    if (width <= 0 || height <= 0) return false;
    out.decoded.resize(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.decoded.data() + size_t(y) * width * 4, bitmap.ScanLine(y), size_t(width) * 4);
    out.info = std::make_unique<BITMAPINFO>();
    out.info->bmiHeader = BITMAPINFOHEADER{40, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    out.bits = out.decoded.data();
    out.width = width;
    out.height = height;
    return true;
}

}  // namespace

bool ParsePackedDib(const std::vector<uint8_t>& bytes, PackedDib& out) {
    TFieldReader reader(bytes.data(), bytes.size(), picture_messages::InvalidMetafile);
    if (bytes.size() < 4) reader.RaiseEnd();
    auto info = std::make_unique<BITMAPINFO>();
    BITMAPINFOHEADER& header = info->bmiHeader;
    header.biSize = reader.U32LE();
    if (header.biSize < 40) return false;
    header.biWidth = reader.S32LE();
    header.biHeight = reader.S32LE();
    header.biPlanes = reader.U16LE();
    header.biBitCount = reader.U16LE();
    header.biCompression = reader.U32LE();
    header.biSizeImage = reader.U32LE();
    header.biXPelsPerMeter = reader.S32LE();
    header.biYPelsPerMeter = reader.S32LE();
    header.biClrUsed = reader.U32LE();
    header.biClrImportant = reader.U32LE();
    if (header.biCompression != BI_RGB) return DecodeCompressedDib(bytes, header, out);
    int bits = header.biBitCount;
    if (header.biPlanes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        reader.RaiseEnd();
    if (header.biHeight == INT32_MIN) reader.RaiseEnd();
    int64_t height = std::abs(int64_t(header.biHeight));
    RequireBitmapFits(header.biWidth, height, bits, picture_messages::InvalidMetafile);
    uint32_t colors = header.biClrUsed != 0 || bits > 8 ? header.biClrUsed : 1u << bits;
    if (bits <= 8 && colors > (1u << bits)) reader.RaiseEnd();
    reader.Seek(header.biSize);
    if (colors > reader.Remaining() / 4) reader.RaiseEnd();
    const uint8_t* table = reader.Span(size_t(4) * colors);
    for (uint32_t i = 0; i < colors && i < 256; ++i)
        info->bmiColors[i] = RGBQUAD{table[4 * i], table[4 * i + 1], table[4 * i + 2], 0};
    // Only the bits that the rows need; a bitmap may carry more.
    out.bits = reader.Span(static_cast<size_t>(AlignedRowSize(header.biWidth, bits) * height));
    header.biSize = 40;
    out.width = header.biWidth;
    out.height = static_cast<int>(height);
    out.info = std::move(info);
    return true;
}
