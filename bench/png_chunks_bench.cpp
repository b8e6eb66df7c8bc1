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

#include "BenchSupport.h"
#include "GraphicFormats.h"

namespace {

using namespace bench;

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
            SplitIntoOneByteChunks(EncodePhoto(PictureFormat::PNG, 640, 480));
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
        // Through a stream of its own each time: LoadFromFile would reuse
        // the picture decoded the time before.
        TFileStream stream(path, fmOpenRead | fmShareDenyWrite);
        picture.LoadFromStream(stream);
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
