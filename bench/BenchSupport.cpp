#include "BenchSupport.h"

#include <gif_lib.h>
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <malloc.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace bench {

// Sums each contender's time separately over the loop and divides by the iteration count at the
// end. At least one peer is needed for the ratio to mean anything. With ours at 6 ms and peers at
// 4 and 8 ms, the ratio is 6 / 4 = 1.5.
void RunInterleaved(benchmark::State& state, const std::function<void()>& ours, const std::vector<Contender>& peers) {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> peerTimes(peers.size());
    Clock::duration ourTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        ours();
        ourTime += Clock::now() - start;
        for (size_t i = 0; i < peers.size(); ++i) {
            const auto peerStart = Clock::now();
            peers[i].Run();
            peerTimes[i] += Clock::now() - peerStart;
        }
    }
    // Read after the loop, when the count of iterations is final.
    const double runs = static_cast<double>(state.iterations());
    auto milliseconds = [runs](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / runs; };
    state.counters["ours_ms"] = milliseconds(ourTime);
    double fastest = std::numeric_limits<double>::max();
    for (size_t i = 0; i < peers.size(); ++i) {
        state.counters[peers[i].Name + "_ms"] = milliseconds(peerTimes[i]);
        fastest = std::min(fastest, milliseconds(peerTimes[i]));
    }
    state.counters["ratio"] = milliseconds(ourTime) / fastest;
}

// The values glibc's adaptive thresholds settle at in a long-running
// program (the largest mmap threshold it adapts to, trim at twice that):
// buffers up to 32 MB come back from the heap, larger ones are fresh
// pages, for every contender alike.
void FixAllocator() {
    // Setting either threshold also turns off glibc's own adjustment, so both stay put for the
    // whole run.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

int RunBenchmarks(int argc, char** argv) {
    // Comes first so that the buffers of every benchmark are allocated under the same thresholds.
    FixAllocator();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

namespace {
// The clamp must precede the cast, since converting a double outside the byte's range is
// undefined. Fractions are cut off, not rounded.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }
}  // namespace

Bytes PhotoPixels(int width, int height) {
    Bytes rgb(size_t(width) * height * 3);
    // A fixed seed gives the same picture on every run, which keeps timings comparable.
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // The unsigned product wraps modulo 2^32, as this generator needs. The high bits
                // are used below because the low ones repeat after short periods.
                noise = noise * 1103515245u + 12345u;
                const double u = double(x) / width, v = double(y) / height;
                const double wave = 128 + 90 * std::sin(6.0 * u * (c + 1) + 2.0 * v) * std::cos(4.0 * v * (c + 2));
                // The noise term runs from -4 to 4 and the wave from 38 to 218, so values stay
                // within about 34 to 222.
                rgb[(size_t(y) * width + x) * 3 + c] = Clamp(wave + double((noise >> 16) % 9) - 4);
            }
    return rgb;
}

Bytes ScreenPixels(int width, int height) {
    static const uint8_t colours[][3] = {{255, 255, 255}, {240, 240, 240}, {30, 30, 30},
                                         {0, 102, 204},   {220, 50, 47},   {200, 200, 200}};
    Bytes rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int colour = 0;
            // Later tests override earlier ones: a rule at row 12 crosses the title bar, and marks
            // are painted over the side panel.
            if (y < 30) colour = 3;                                        // a title bar
            else if (x < width / 5) colour = 1;                            // a side panel
            if (y % 24 == 12 && x % 300 < 250) colour = 5;                 // rules between lines
            const int line = y % 24, column = x % 9;
            // Marks fill rows 15 to 21 of each 24-row line and 6 of every 9 columns, leaving gaps
            // like those between letters. The division drops some pixels to break up the blocks:
            // at x = 0, y = 15 it gives 45 / 9 = 5, a multiple of 5, so the pixel is left out; at
            // x = 3 it gives 66 / 9 = 7 and the pixel is drawn.
            if (line > 14 && line < 22 && column < 6 && ((x * 7 + y * 3) / 9) % 5 != 0 && x % 300 < 240)
                colour = ((x / 300) % 4 == 1) ? 4 : 2;                     // text-like marks
            std::memcpy(&rgb[(size_t(y) * width + x) * 3], colours[colour], 3);
        }
    return rgb;
}

Bytes EncodePNG(const Bytes& rgb, int width, int height) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands over its output in pieces, and the callback appends each to `out`, which it
    // gets back as the io pointer.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t length) {
            auto* target = static_cast<Bytes*>(png_get_io_ptr(p));
            target->insert(target->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * width * 3]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes EncodeJPEG(const Bytes& rgb, int width, int height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before the compressor is created, because creation
    // itself can report errors.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also reset the
    // quality, so the quality is set after them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(info.next_scanline) * width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Copied only after finishing, when `buffer` and `size` have their final values. The library
    // allocates the buffer but leaves freeing it to the caller, hence the free below.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return out;
}

Bytes EncodeGIF(const Bytes& rgb, int width, int height) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* file, const GifByteType* data, int length) {
            auto* target = static_cast<Bytes*>(file->UserData);
            target->insert(target->end(), data, data + length);
            return length;
        },
        &error);
    GifColorType colours[256];
    // The index is its own colour: three bits of red, three of green, two of blue, each stretched
    // to 0..255. Index 224 (binary 11100000) is pure red.
    for (int i = 0; i < 256; ++i)
        colours[i] = GifColorType{static_cast<GifByteType>((i >> 5) * 255 / 7),
                                  static_cast<GifByteType>(((i >> 2) & 7) * 255 / 7),
                                  static_cast<GifByteType>((i & 3) * 255 / 3)};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    // No local colour map is given, so the pixels use the screen's map written just before.
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            // Must pack the bits the way the palette was built. R,G,B 200, 100, 50 gives 6 << 5 |
            // 3 << 2 | 0 = 204, whose palette entry is 218, 109, 0.
            line[x] = static_cast<GifPixelType>((p[0] >> 5) << 5 | (p[1] >> 5) << 2 | (p[2] >> 6));
        }
        EGifPutLine(gif, line.data(), width);
    }
    // Closing writes the end of the file, so `out` is complete only after this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

Bytes EncodePhoto(PictureFormat format, int width, int height) {
    const Bytes rgb = PhotoPixels(width, height);
    switch (format) {
        case PictureFormat::PNG: return EncodePNG(rgb, width, height);
        case PictureFormat::JPEG: return EncodeJPEG(rgb, width, height);
        default: return EncodeGIF(rgb, width, height);
    }
}

const char* ExtensionOf(PictureFormat format) {
    switch (format) {
        case PictureFormat::PNG: return "png";
        case PictureFormat::JPEG: return "jpg";
        default: return "gif";
    }
}

ScaledDecode DecodeJPEGFile(const std::string& path, int scale) {
    const Bytes file = ReadFile(path);
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    // The decoder reads from `file` in place, so the vector must live until decompression ends.
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // Set after the header is read, since reading it resets the decoding parameters to their
    // defaults.
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(scale);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    ScaledDecode decode;
    // The scaled size is known once decompression has started. It is rounded up: a width of 1001
    // at scale 4 gives 251.
    decode.Width = static_cast<int>(info.output_width);
    decode.Height = static_cast<int>(info.output_height);
    decode.Stride = size_t(info.output_width) * 3;
    decode.Pixels.resize(decode.Stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = decode.Pixels.data() + decode.Stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return decode;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are flushed before
    // the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& path) {
    // Opened at the end so that tellg gives the size. For a file that cannot be opened it gives
    // -1, which becomes 0, and the result is empty.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    Bytes bytes(static_cast<size_t>(std::max<std::streamoff>(file.tellg(), 0)));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

namespace {

// The folders made for one run, so that pictures of hundreds of megabytes
// do not stay behind in /tmp after it.
struct TMadeFolders {
    std::vector<std::string> folders;
    ~TMadeFolders() {
        std::error_code ignored;
        for (const std::string& folder : folders) std::filesystem::remove_all(folder, ignored);
    }
};

}  // namespace

std::string TemporaryFolder() {
    static TMadeFolders made;
    char pattern[] = "/tmp/tavrelin-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    made.folders.emplace_back(pattern);
    return pattern;
}

}  // namespace bench
