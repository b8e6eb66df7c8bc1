#pragma once
// TIFF files of a few hundred bytes whose headers claim huge pictures, built
// by hand (the JPEG strip by libjpeg, its frame header then patched).

#include <jpeglib.h>
#include <zlib.h>

#include <cstdlib>

#include "TiffBuilder.h"

namespace tiny_huge_tiff {

inline Bytes Deflate(const Bytes& data) {
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), 9);
    out.resize(size);
    return out;
}

// A 16 x 16 grey baseline JPEG whose frame header then claims width x height.
inline Bytes JpegClaiming(uint16_t width, uint16_t height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    uint8_t line[16] = {};
    for (int y = 0; y < 16; ++y) {
        JSAMPROW row = line;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes jpeg(buffer, buffer + size);
    free(buffer);
    jpeg_destroy_compress(&info);
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            break;
        }
    return jpeg;
}

// Group 3 rows: an end-of-line code, then a white run of the whole width
// (make-up codes of 2560, then a terminating 0), four rows.
inline Bytes FaxRows(uint32_t width) {
    std::vector<bool> bits;
    auto put = [&](const char* code) {
        for (const char* c = code; *c; ++c) bits.push_back(*c == '1');
    };
    for (int row = 0; row < 4; ++row) {
        put("000000000001");
        for (uint32_t left = width; left >= 2560; left -= 2560) put("000000011111");
        put("00110101");
    }
    Bytes packed((bits.size() + 7) / 8);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) packed[i / 8] |= uint8_t(0x80 >> (i % 8));
    return packed;
}

// 16000 x 16000 CMYK of 16 bits, one deflate strip of 2 GB claimed.
inline Bytes HugeCMYKDeflate() {
    TiffBuilder file;
    file.Long(256, {16000}).Long(257, {16000}).Short(258, {16, 16, 16, 16}).Short(259, {8});
    file.Short(262, {5}).Short(277, {4});
    return file.Strips({Deflate(Bytes(4096, 0x40))}).Build();
}

// 30000 x 280000 Group 3 fax, one strip of four rows.
inline Bytes HugeFax() {
    TiffBuilder file;
    file.Long(256, {30000}).Long(257, {280000}).Short(258, {1}).Short(259, {3}).Short(262, {0});
    return file.Strips({FaxRows(2560)}).Build();
}

// 20000 x 16000 grey, two JPEG strips of 8000 rows whose data holds 16 x 16.
inline Bytes HugeJPEGStrips() {
    TiffBuilder file;
    file.Long(256, {20000}).Long(257, {16000}).Short(258, {8}).Short(259, {7}).Short(262, {1});
    file.Long(278, {8000});
    const Bytes strip = JpegClaiming(20000, 8000);
    return file.Strips({strip, strip}).Build();
}

// 1 x 260 million 1-bit, uncompressed, one strip of 16 bytes.
inline Bytes HugeOneBitColumn() {
    TiffBuilder file;
    file.Long(256, {1}).Long(257, {260000000}).Short(258, {1}).Short(262, {1});
    return file.Strips({Bytes(16, 0xA5)}).Build();
}

// 16000 x 16000 grey, uncompressed: 1000 strips of 16 rows, which all point
// at one row of data at the end of the file, so that each strip fills its
// first row only and the rows filled lie 256 KB apart.
inline Bytes HugeStripsOfOneRow() {
    const Bytes row(16000, 0x80);
    auto build = [&row](uint32_t offset) {
        TiffBuilder file;
        file.Long(256, {16000}).Long(257, {16000}).Short(258, {8}).Short(262, {1});
        file.Long(273, std::vector<uint64_t>(1000, offset)).Long(278, {16});
        file.Long(279, std::vector<uint64_t>(1000, 16 * 16000));
        return file.Trailer(row).Build();
    };
    return build(uint32_t(build(0).size() - row.size()));
}

}  // namespace tiny_huge_tiff
