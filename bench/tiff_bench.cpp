// Loads the same strip TIFF files (8-bit RGB, 6000 x 4000, uncompressed,
// PackBits and deflate, in the strips libtiff's writers choose) with
// TTIFFGraphic and with libtiff, both into rows of B,G,R, and reports how
// our time compares with libtiff's two usual ways of reading:
// TIFFReadRGBAImageOriented and TIFFReadScanline.
//
//   build/bench/tiff_bench [--benchmark_filter=...]
//
// The contenders' rounds are run in a random interleaving, ten rounds each;
// the median stands for the picture. Every contender decodes into fresh
// zeroed memory (a new bitmap is one), and large blocks always come from
// mmap, so that no contender inherits another's allocator state.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <tiffio.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "GraphicFormats.h"
#include "LibtiffMemory.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t Width = 6000, Height = 4000;

struct Sample {
    const char* Name;
    uint16_t Compression;
};
const Sample Samples[] = {{"none", COMPRESSION_NONE}, {"packbits", COMPRESSION_PACKBITS}, {"deflate", COMPRESSION_ADOBE_DEFLATE}};

// Photo-like content: smooth gradients with a little noise.
Bytes PhotoRows() {
    Bytes pixels(size_t(Width) * Height * 3);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < Height; ++y)
        for (uint32_t x = 0; x < Width; ++x)
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1103515245u + 12345u;
                const double wave = 0.5 + 0.25 * std::sin(x * 0.004 * (c + 1)) + 0.2 * std::cos(y * 0.005 * (c + 2));
                const int v = int(wave * 255) + int((noise >> 16) % 7) - 3;
                pixels[(size_t(y) * Width + x) * 3 + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    return pixels;
}

Bytes Encode(const Sample& sample, const Bytes& pixels) {
    const std::string path = (std::filesystem::temp_directory_path() / "tavrelin_tiff_bench.tif").string();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, Width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, Height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, sample.Compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    for (uint32_t y = 0; y < Height; ++y)
        TIFFWriteScanline(tiff, const_cast<uint8_t*>(&pixels[size_t(y) * Width * 3]), y, 0);
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(path);
    return file;
}

const Bytes& FileOf(int index) {
    static std::map<int, Bytes> files;
    auto found = files.find(index);
    if (found == files.end()) {
        static const Bytes pixels = PhotoRows();
        found = files.emplace(index, Encode(Samples[index], pixels)).first;
    }
    return found->second;
}

TIFF* OpenInMemory(LibtiffMemoryFile& file) {
    file.Mapped = true;  // as TIFFOpen maps a file
    return file.Open();
}

void LoadWithTavrelin(benchmark::State& state, int index) {
    const Bytes& file = FileOf(index);
    TMemoryStream stream;
    stream.Write(file.data(), int64_t(file.size()));
    TTIFFGraphic picture;
    for (auto _ : state) {
        stream.SetPosition(0);
        picture.LoadFromStream(stream);
        benchmark::DoNotOptimize(picture.ScanLine(0));
    }
}

void LoadWithLibtiffRGBA(benchmark::State& state, int index) {
    const Bytes& file = FileOf(index);
    for (auto _ : state) {
        LibtiffMemoryFile memory{&file};
        TIFF* tiff = OpenInMemory(memory);
        std::vector<uint32_t> raster(size_t(Width) * Height);
        TIFFReadRGBAImageOriented(tiff, Width, Height, raster.data(), ORIENTATION_TOPLEFT, 0);
        Bytes bgr(size_t(Width) * Height * 3);
        for (size_t i = 0; i < raster.size(); ++i) {
            bgr[3 * i] = uint8_t(TIFFGetB(raster[i]));
            bgr[3 * i + 1] = uint8_t(TIFFGetG(raster[i]));
            bgr[3 * i + 2] = uint8_t(TIFFGetR(raster[i]));
        }
        TIFFClose(tiff);
        benchmark::DoNotOptimize(bgr.data());
    }
}

void LoadWithLibtiffScanlines(benchmark::State& state, int index) {
    const Bytes& file = FileOf(index);
    for (auto _ : state) {
        LibtiffMemoryFile memory{&file};
        TIFF* tiff = OpenInMemory(memory);
        Bytes line(size_t(TIFFScanlineSize(tiff)));
        Bytes bgr(size_t(Width) * Height * 3);
        for (uint32_t y = 0; y < Height; ++y) {
            TIFFReadScanline(tiff, line.data(), y, 0);
            uint8_t* row = &bgr[size_t(y) * Width * 3];
            for (uint32_t x = 0; x < Width; ++x) {
                row[3 * x] = line[3 * x + 2];
                row[3 * x + 1] = line[3 * x + 1];
                row[3 * x + 2] = line[3 * x];
            }
        }
        TIFFClose(tiff);
        benchmark::DoNotOptimize(bgr.data());
    }
}

// Prints, after the usual table, our time over each of libtiff's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const std::string name = run.run_name.function_name;
            const size_t slash = name.find('/');
            const std::string contender = name.substr(0, slash), picture = name.substr(slash + 1);
            const int column = contender == "Tavrelin" ? 0 : contender == "libtiffRGBA" ? 1 : 2;
            times_[picture][column] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-10s %10s %12s %14s %10s %12s\n", "picture", "Tavrelin", "libtiff RGBA", "libtiff lines",
                    "vs RGBA", "vs lines");
        for (const auto& [picture, t] : times_)
            if (t[0] > 0 && t[1] > 0 && t[2] > 0)
                std::printf("%-10s %10.1f %12.1f %14.1f %10.2f %12.2f\n", picture.c_str(), t[0], t[1], t[2],
                            t[0] / t[1], t[0] / t[2]);
        std::printf("(times in ms, medians; a ratio below 1: Tavrelin is faster)\n");
    }

private:
    std::map<std::string, std::array<double, 3>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    // Every large block from mmap: the adaptive threshold would otherwise
    // make a contender's time depend on who ran before it.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    TIFFSetWarningHandler(nullptr);
    for (int i = 0; i < int(std::size(Samples)); ++i) {
        const std::string picture = Samples[i].Name;
        for (auto [name, function] : {std::pair{"Tavrelin", &LoadWithTavrelin},
                                      std::pair{"libtiffRGBA", &LoadWithLibtiffRGBA},
                                      std::pair{"libtiffLines", &LoadWithLibtiffScanlines}})
            benchmark::RegisterBenchmark((std::string(name) + "/" + picture).c_str(), function, i)
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(10)
                ->ReportAggregatesOnly(true);
    }
    // Rounds of all contenders mixed, so that the load of a shared machine
    // falls on each alike; a flag given on the command line wins.
    std::vector<char*> arguments(argv, argv + argc);
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleaving);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
