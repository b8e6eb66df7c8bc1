/*
 * Reads the header field by field, checks it, then locates the colour table and the rows behind
 * it. The colours are copied into a new BITMAPINFO, but out.bits points into the caller's bytes,
 * which must outlive it unchanged. Each return of false comes before out is touched.
 */
#include "PackedDib.h"

#include <cstdlib>

#include "FieldReader.h"
#include "Graphics.h"
#include "PictureLimits.h"
#include "PictureMessages.h"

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
    if (header.biCompression != BI_RGB) return false;
    int bits = header.biBitCount;
    if (header.biPlanes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        reader.RaiseEnd();
    // This value has no positive int counterpart, and out.height needs one.
    if (header.biHeight == INT32_MIN) reader.RaiseEnd();
    int64_t height = std::abs(int64_t(header.biHeight));
    RequireBitmapFits(header.biWidth, height, bits, picture_messages::InvalidMetafile);
    // A zero count means a full palette up to 8 bits (4 bits: 16 entries) and no table above that.
    uint32_t colors = header.biClrUsed != 0 || bits > 8 ? header.biClrUsed : 1u << bits;
    if (bits <= 8 && colors > (1u << bits)) reader.RaiseEnd();
    reader.Seek(header.biSize);
    if (colors > reader.Remaining() / 4) reader.RaiseEnd();
    const uint8_t* table = reader.Span(size_t(4) * colors);
    for (uint32_t i = 0; i < colors && i < 256; ++i)
        info->bmiColors[i] = RGBQUAD{table[4 * i], table[4 * i + 1], table[4 * i + 2], 0};
    // Only the bits that the rows need; a bitmap may carry more.
    out.bits = reader.Span(static_cast<size_t>(AlignedRowSize(header.biWidth, bits) * height));
    // In the copy the colours follow a 40-byte header even if the file's was longer; the Seek
    // above still needed the file's size.
    header.biSize = 40;
    out.width = header.biWidth;
    out.height = static_cast<int>(height);
    out.info = std::move(info);
    return true;
}
