// TIFF load: TTIFFGraphic against libtiff's two usual ways of reading,
// TIFFReadRGBAImageOriented and TIFFReadScanline, on the same strip files:
// a 6000 x 4000 photograph in 8-bit RGB, uncompressed, PackBits and
// deflate, in the strips libtiff's writers choose. Every contender ends
// with blue, green, red rows in fresh memory, as our bitmap is fresh
// memory; libtiff reads the file from memory it maps, as it maps a file.
//
//   build/bench/tiff_bench [--benchmark_filter=...] [--benchmark_repetitions=5]
//
// "ratio" is our time over the faster of libtiff's two (below 1: faster);
// "ratio_rgba" and "ratio_lines" are our time over each of them.

#include <tiffio.h>

#include <filesystem>
#include <map>
#include <memory>

#include "BenchSupport.h"
#include "GraphicFormats.h"
#include "LibtiffMemory.h"

namespace {

using bench::Bytes;
constexpr uint32_t Width = 6000, Height = 4000;

struct Sample {
    const char* Name;
    uint16_t Compression;
};
const Sample Samples[] = {{"none", COMPRESSION_NONE}, {"PackBits", COMPRESSION_PACKBITS},
                          {"deflate", COMPRESSION_ADOBE_DEFLATE}};

Bytes Encode(const Sample& sample) {
    static const Bytes pixels = bench::PhotoPixels(int(Width), int(Height));
    const std::string path = bench::TemporaryFolder() + "/picture.tif";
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
    Bytes file = bench::ReadFile(path);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    return file;
}

const Bytes& FileOf(int index) {
    static std::map<int, Bytes> files;
    auto found = files.find(index);
    if (found == files.end()) found = files.emplace(index, Encode(Samples[index])).first;
    return found->second;
}

void Ours(TMemoryStream& stream) {
    stream.SetPosition(0);
    TTIFFGraphic picture;
    picture.LoadFromStream(stream);
    benchmark::DoNotOptimize(picture.ScanLine(0));
}

// libtiff's packed R, G, B, A pixels, made rows of blue, green, red.
void LibtiffRGBA(const Bytes& file) {
    LibtiffMemoryFile memory{&file, true};
    TIFF* tiff = memory.Open();
    std::unique_ptr<uint32_t[]> raster(new uint32_t[size_t(Width) * Height]);
    TIFFReadRGBAImageOriented(tiff, Width, Height, raster.get(), ORIENTATION_TOPLEFT, 0);
    std::unique_ptr<uint8_t[]> bgr(new uint8_t[size_t(Width) * Height * 3]);
    for (size_t i = 0; i < size_t(Width) * Height; ++i) {
        bgr[3 * i] = uint8_t(TIFFGetB(raster[i]));
        bgr[3 * i + 1] = uint8_t(TIFFGetG(raster[i]));
        bgr[3 * i + 2] = uint8_t(TIFFGetR(raster[i]));
    }
    TIFFClose(tiff);
    benchmark::DoNotOptimize(bgr.get());
}

// libtiff's scanlines of R, G, B, each made a row of blue, green, red.
void LibtiffScanlines(const Bytes& file) {
    LibtiffMemoryFile memory{&file, true};
    TIFF* tiff = memory.Open();
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(tiff)));
    std::unique_ptr<uint8_t[]> bgr(new uint8_t[size_t(Width) * Height * 3]);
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
    benchmark::DoNotOptimize(bgr.get());
}

void BM_TIFFLoad(benchmark::State& state) {
    TIFFSetWarningHandler(nullptr);
    const int index = static_cast<int>(state.range(0));
    const Bytes& file = FileOf(index);
    TMemoryStream stream;
    stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
    bench::RunInterleaved(state, [&] { Ours(stream); },
                          {{"libtiffRGBA", [&] { LibtiffRGBA(file); }},
                           {"libtiffLines", [&] { LibtiffScanlines(file); }}});
    state.counters["ratio_rgba"] = state.counters["ours_ms"] / state.counters["libtiffRGBA_ms"];
    state.counters["ratio_lines"] = state.counters["ours_ms"] / state.counters["libtiffLines_ms"];
    state.SetLabel(Samples[index].Name);
}

}  // namespace

BENCHMARK(BM_TIFFLoad)->DenseRange(0, std::size(Samples) - 1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
