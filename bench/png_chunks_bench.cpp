// Loads a PNG picture cut into one-byte IDAT chunks from a file, with
// TPNGGraphic and with libpng (stdio), and reports our time over libpng's:
// what the reads through the file system cost.
//
//   build/bench/png_chunks_bench [--benchmark_repetitions=5]

#include <benchmark/benchmark.h>
#include <png.h>

#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GraphicFormats.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Sample {
    const char* Name;
    int Width, Height, ColorType, Depth, Interlace;
};

// Photo-like content: smooth gradients with a little noise, as filters and
// deflate meet them in real pictures.
Bytes Encode(const Sample& s) {
    const int channels = s.ColorType == PNG_COLOR_TYPE_RGB ? 3 : s.ColorType == PNG_COLOR_TYPE_RGBA ? 4
                         : s.ColorType == PNG_COLOR_TYPE_GA ? 2 : 1;
    const int bytesPerSample = s.Depth == 16 ? 2 : 1;
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t length) {
            auto* target = static_cast<Bytes*>(png_get_io_ptr(p));
            target->insert(target->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, s.Width, s.Height, s.Depth, s.ColorType, s.Interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(256);
    if (s.ColorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 256; ++i)
            palette[i] = png_color{static_cast<png_byte>(i), static_cast<png_byte>(255 - i),
                                   static_cast<png_byte>(i * 7)};
        png_set_PLTE(png, info, palette.data(), 256);
    }
    png_write_info(png, info);
    uint32_t noise = 12345;
    std::vector<Bytes> rows(s.Height, Bytes(size_t(s.Width) * channels * bytesPerSample));
    const int top = (1 << s.Depth) - 1;
    for (int y = 0; y < s.Height; ++y) {
        for (int x = 0; x < s.Width; ++x)
            for (int c = 0; c < channels; ++c) {
                noise = noise * 1103515245u + 12345u;
                const double wave = 0.5 + 0.25 * std::sin(x * 0.01 * (c + 1)) + 0.2 * std::cos(y * 0.013 * (c + 2));
                int v = static_cast<int>(wave * top) + static_cast<int>((noise >> 16) % 7) - 3;
                v = v < 0 ? 0 : (v > top ? top : v);
                const size_t at = (size_t(x) * channels + c) * bytesPerSample;
                if (bytesPerSample == 2) {
                    rows[y][at] = static_cast<uint8_t>(v >> 8);
                    rows[y][at + 1] = static_cast<uint8_t>(v);
                } else {
                    rows[y][at] = static_cast<uint8_t>(v);
                }
            }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---------------------------------------------------------------- from a file

// A picture whose image data is cut into IDAT chunks of one byte each, as
// some streaming writers leave it: every chunk is a few small reads of the
// file. Written once to a temporary file, removed at exit.
Bytes SplitIntoOneByteChunks(const Bytes& png) {
    auto put32 = [](Bytes& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
    };
    auto putChunk = [&](Bytes& out, const char* type, const uint8_t* data, uint32_t length) {
        put32(out, length);
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data, data + length);
        put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(length + 4))));
    };
    Bytes out(png.begin(), png.begin() + 8), image;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = (uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) |
                                (uint32_t(png[at + 2]) << 8) | png[at + 3];
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        const uint8_t* data = png.data() + at + 8;
        if (type == "IDAT") {
            image.insert(image.end(), data, data + length);
        } else {
            if (type == "IEND")
                for (uint8_t& byte : image) putChunk(out, "IDAT", &byte, 1);
            putChunk(out, type.c_str(), data, length);
        }
        at += 12 + size_t(length);
    }
    return out;
}

const std::string& OneByteChunkFile() {
    static const std::string path = [] {
        const Bytes png =
            SplitIntoOneByteChunks(Encode(Sample{"one_byte_idat", 640, 480, PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE}));
        char name[] = "/tmp/tavrelin-png-bench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0 || write(fd, png.data(), png.size()) != static_cast<ssize_t>(png.size())) std::abort();
        close(fd);
        static const std::string kept = name;
        std::atexit([] { std::remove(kept.c_str()); });
        return kept;
    }();
    return path;
}

void LoadWithTavrelinFromFile(benchmark::State& state) {
    const std::string& path = OneByteChunkFile();
    TPNGGraphic picture;
    for (auto _ : state) {
        picture.LoadFromFile(path);
        benchmark::DoNotOptimize(picture.ScanLine(0));
    }
    state.SetLabel("one_byte_idat_file");
}

void LoadWithLibpngFromFile(benchmark::State& state) {
    const std::string& path = OneByteChunkFile();
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_read_info(png, info);
        png_set_bgr(png);
        png_read_update_info(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        Bytes pixels(rowBytes * height);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel("one_byte_idat_file");
}

// Prints, after the usual table, our time over libpng's for every picture.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, the median stands for the picture.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const std::string name = run.benchmark_name();
            const bool ours = name.starts_with("LoadWithTavrelin");
            times_[run.report_label][ours ? 0 : 1] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-12s %12s %12s %8s\n", "picture", "Tavrelin", "libpng", "ratio");
        for (const auto& [label, t] : times_)
            if (t[0] > 0 && t[1] > 0)
                std::printf("%-12s %12.3f %12.3f %8.2f\n", label.c_str(), t[0], t[1], t[0] / t[1]);
        std::printf("(ratio below 1: Tavrelin is faster)\n");
    }

private:
    std::map<std::string, std::array<double, 2>> times_;
};

}  // namespace

// Read through the file system, where the number of system calls counts.
BENCHMARK(LoadWithTavrelinFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadWithLibpngFromFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
