#include <cstring>

#include "BitmapFile.h"

namespace {

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

}  // namespace

void WriteBitmapFile(TStream& stream, const gdi::Surface& pixels, bool withFileHeader) {
    bool bitFields = pixels.format == TPixelFormat::pf16bit;
    uint32_t tableBytes = pixels.Indexed() ? static_cast<uint32_t>(pixels.colors.size() * 4) : (bitFields ? 12 : 0);
    uint32_t imageSize = static_cast<uint32_t>(pixels.stride * pixels.height);
    uint32_t offBits = 14 + 40 + tableBytes;

    uint8_t header[14 + 40] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, offBits + imageSize);
    Put32(header + 10, offBits);
    uint8_t* info = header + 14;
    Put32(info, 40);
    Put32(info + 4, static_cast<uint32_t>(pixels.width));
    Put32(info + 8, static_cast<uint32_t>(pixels.height));  // positive: bottom-up
    Put16(info + 12, 1);
    Put16(info + 14, static_cast<uint32_t>(pixels.bits));
    Put32(info + 16, bitFields ? BI_BITFIELDS : BI_RGB);
    Put32(info + 20, imageSize);
    Put32(info + 32, pixels.Indexed() ? static_cast<uint32_t>(pixels.colors.size()) : 0);
    if (withFileHeader) stream.WriteBuffer(header, sizeof header);
    else stream.WriteBuffer(info, 40);

    std::vector<uint8_t> table(tableBytes);
    if (pixels.Indexed()) {
        std::memcpy(table.data(), pixels.colors.data(), tableBytes);
        for (size_t i = 0; i < pixels.colors.size(); ++i) table[4 * i + 3] = 0;
    } else if (bitFields) {
        Put32(table.data(), 0xF800);
        Put32(table.data() + 4, 0x07E0);
        Put32(table.data() + 8, 0x001F);
    }
    if (!table.empty()) stream.WriteBuffer(table.data(), static_cast<int64_t>(table.size()));
    for (int y = pixels.height - 1; y >= 0; --y) stream.WriteBuffer(pixels.Row(y), pixels.stride);
}
