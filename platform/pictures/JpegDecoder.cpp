// libjpeg reports fatal errors through error_exit, which must not return.
// Ours longjmps back into the step that called the library; each step
// holds only plain locals, so nothing with a destructor is skipped, and the
// caller then raises the exception in ordinary C++ code. The decompression
// object is destroyed by its owner's destructor on every path.

#include "JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "PictureLimits.h"
#include "PictureMessages.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr library;  // first, so that the library's pointer is ours too
    std::jmp_buf jump;
    int code = 0;
    bool truncated = false;
};

ErrorManager& ErrorsOf(j_common_ptr info) { return *reinterpret_cast<ErrorManager*>(info->err); }

void ExitWithError(j_common_ptr info) {
    ErrorManager& errors = ErrorsOf(info);
    errors.code = errors.library.msg_code;
    std::longjmp(errors.jump, 1);
}

// The library repairs what its warnings describe, except the end of the data
// arriving before the image is complete: that one is a file cut short.
void EmitMessage(j_common_ptr info, int level) {
    ErrorManager& errors = ErrorsOf(info);
    if (level < 0 && errors.library.msg_code == JWRN_JPEG_EOF) {
        errors.truncated = true;
        std::longjmp(errors.jump, 1);
    }
}

void OutputNothing(j_common_ptr) {}

class Decompressor {
public:
    Decompressor() {
        info_.err = jpeg_std_error(&errors_.library);
        errors_.library.error_exit = ExitWithError;
        errors_.library.emit_message = EmitMessage;
        errors_.library.output_message = OutputNothing;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info_); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct& Info() { return info_; }

    bool ReadHeader(const uint8_t* data, size_t size) {
        if (setjmp(errors_.jump)) return false;
        jpeg_create_decompress(&info_);
        // Two pictures' worth bounds what a progressive file's coefficients
        // may take besides the bitmap.
        info_.mem->max_memory_to_use = static_cast<long>(2 * MaxBitmapBytes);
        jpeg_mem_src(&info_, data, static_cast<unsigned long>(size));
        jpeg_read_header(&info_, TRUE);
        return true;
    }

    bool Start() {
        if (setjmp(errors_.jump)) return false;
        jpeg_start_decompress(&info_);
        return true;
    }

    bool ReadRows(JSAMPROW* rows, JDIMENSION count) {
        if (setjmp(errors_.jump)) return false;
        while (info_.output_scanline < count) {
            JDIMENSION read = jpeg_read_scanlines(&info_, rows + info_.output_scanline, count - info_.output_scanline);
            if (read == 0) return false;
        }
        jpeg_finish_decompress(&info_);
        return true;
    }

    // Four-channel files come out as C, M, Y, K into `buffer` and go into
    // the rows as B, G, R. Adobe's files store the channels inverted.
    bool ReadCmykRows(JSAMPROW* rows, JDIMENSION count, JSAMPROW buffer) {
        if (setjmp(errors_.jump)) return false;
        bool inverted = info_.saw_Adobe_marker;
        while (info_.output_scanline < count) {
            JDIMENSION y = info_.output_scanline;
            if (jpeg_read_scanlines(&info_, &buffer, 1) != 1) return false;
            for (JDIMENSION x = 0; x < info_.output_width; ++x) {
                const JSAMPLE* cmyk = buffer + 4 * x;
                unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
                for (int c = 0; c < 3; ++c) {
                    unsigned ink = inverted ? cmyk[c] : 255u - cmyk[c];
                    rows[y][3 * x + 2 - c] = static_cast<JSAMPLE>((ink * k + 127) / 255);
                }
            }
        }
        jpeg_finish_decompress(&info_);
        return true;
    }

    [[noreturn]] void RaiseError() const {
        if (errors_.truncated) throw EReadError(platform_messages::ReadError);
        throw EInvalidGraphic(Format(picture_messages::JpegError, {errors_.code}));
    }

private:
    jpeg_decompress_struct info_{};
    ErrorManager errors_{};
};

HPALETTE CreateGreyPalette() {
    LOGPALETTE grey{};
    grey.palVersion = 0x300;
    grey.palNumEntries = 256;
    for (int i = 0; i < 256; ++i) grey.palPalEntry[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
    return CreatePalette(&grey);
}

}  // namespace

JpegSize DecodeJpeg(const uint8_t* data, size_t size, TBitmap& bitmap, int scale) {
    if (size == 0) throw EReadError(platform_messages::ReadError);
    Decompressor decompressor;
    jpeg_decompress_struct& info = decompressor.Info();
    if (!decompressor.ReadHeader(data, size)) decompressor.RaiseError();
    bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    RequireBitmapFits(info.image_width, info.image_height, grey ? 8 : 24, picture_messages::InvalidJpeg);
    // libjpeg-turbo writes B,G,R straight into the bitmap's rows.
    info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(scale);
    if (!decompressor.Start()) decompressor.RaiseError();

    bitmap.SetPixelFormat(grey ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    if (grey) bitmap.SetPalette(CreateGreyPalette());
    bitmap.SetSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    std::vector<JSAMPROW> rows(info.output_height);
    for (JDIMENSION y = 0; y < info.output_height; ++y)
        rows[y] = static_cast<JSAMPROW>(bitmap.ScanLine(static_cast<int>(y)));
    bool done;
    if (cmyk) {
        std::vector<JSAMPLE> buffer(size_t(4) * info.output_width);
        done = decompressor.ReadCmykRows(rows.data(), info.output_height, buffer.data());
    } else {
        done = decompressor.ReadRows(rows.data(), info.output_height);
    }
    if (!done) decompressor.RaiseError();
    return JpegSize{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
}
