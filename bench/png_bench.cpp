// PNG load: TPNGGraphic against the fastest of libpng, libspng, stb_image
// and Qt on the same bytes, photographic and screenshot-like, from 800 x 600
// to 6000 x 4000, and a 1 x 1 picture. Each peer decodes to 8-bit colour
// rows in fresh memory, as our bitmap is fresh memory.
//
//   build/bench/png_bench [--benchmark_filter=...] [--benchmark_repetitions=5]
//
// The "ratio" counter is our time over the fastest peer's (below 1: faster).

#include <QByteArray>
#include <QImage>
#include <png.h>
#include <spng.h>
#include <stb/stb_image.h>

#include <cstring>
#include <map>
#include <memory>

#include "BenchSupport.h"
#include "GraphicFormats.h"

namespace {

using bench::Bytes;

struct Sample {
    const char* Name;
    bool Photo;
    int Width, Height;
};

// The position in this table is the benchmark's argument: FileOf encodes the entry at that index
// and BM_PNGLoad takes its label from the same entry, so a row added here is run without further
// changes.
const Sample Samples[] = {
    {"photo 800x600", true, 800, 600},       {"photo 1920x1080", true, 1920, 1080},
    {"photo 6000x4000", true, 6000, 4000},   {"screen 800x600", false, 800, 600},
    {"screen 1920x1080", false, 1920, 1080}, {"screen 6000x4000", false, 6000, 4000},
    {"photo 1x1", true, 1, 1},
};

// Encodes a sample on first request and keeps it for the rest of the process. References into a
// std::map survive later insertions, so the one returned stays valid while other samples are
// added.
const Bytes& FileOf(int index) {
    static std::map<int, Bytes> files;
    auto found = files.find(index);
    if (found == files.end()) {
        const Sample& s = Samples[index];
        const Bytes rgb = s.Photo ? bench::PhotoPixels(s.Width, s.Height) : bench::ScreenPixels(s.Width, s.Height);
        found = files.emplace(index, bench::EncodePNG(rgb, s.Width, s.Height)).first;
    }
    return found->second;
}

// The stream is shared by all runs of one sample, so it is rewound before each load. The picture
// is local, which puts its construction and destruction inside the measured work.
void Ours(TMemoryStream& stream) {
    stream.SetPosition(0);
    TPNGGraphic picture;
    picture.LoadFromStream(stream);
    benchmark::DoNotOptimize(picture.ScanLine(0));
}

// A read cursor over bytes it does not own; the buffer must outlive the libpng read.
struct MemoryReader {
    const Bytes* File;
    size_t Position;
};

void Libpng(const Bytes& file) {
    MemoryReader reader{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng expects exactly `length` bytes per call, and advancing Position makes the next call
    // continue where this one stopped.
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep data, size_t length) {
        auto* r = static_cast<MemoryReader*>(png_get_io_ptr(p));
        std::memcpy(data, r->File->data() + r->Position, length);
        r->Position += length;
    });
    png_read_info(png, info);
    // Requested before png_read_update_info, which applies the transformations to `info`; the row
    // size is read only after that.
    png_set_bgr(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Plain new[] leaves the bytes uninitialised, so no zero fill is added to the decoding time,
    // as a std::vector would do.
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[rowBytes * height]);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.get() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.get());
}

void Libspng(const Bytes& file) {
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_buffer(context, file.data(), file.size());
    size_t size = 0;
    // The size depends on the output format, so the same SPNG_FMT_RGB8 must go to the decode call:
    // 800 x 600 needs 1,440,000 bytes.
    spng_decoded_image_size(context, SPNG_FMT_RGB8, &size);
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size]);
    spng_decode_image(context, pixels.get(), size, SPNG_FMT_RGB8, 0);
    spng_ctx_free(context);
    benchmark::DoNotOptimize(pixels.get());
}

void Stb(const Bytes& file) {
    int width, height, channels;
    // The final 3 forces three channels in the output; `channels` receives the count stored in the
    // file.
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 3);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
}

void Qt(const Bytes& file) {
    QImage image;
    image.loadFromData(file.data(), static_cast<int>(file.size()), "PNG");
    benchmark::DoNotOptimize(image.constBits());
}

// The file is encoded and copied into the stream before RunInterleaved starts, so neither is part
// of a contender's work.
void BM_PNGLoad(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const Bytes& file = FileOf(index);
    TMemoryStream stream;
    stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
    bench::RunInterleaved(state, [&] { Ours(stream); },
                          {{"libpng", [&] { Libpng(file); }},
                           {"libspng", [&] { Libspng(file); }},
                           {"stb", [&] { Stb(file); }},
                           {"Qt", [&] { Qt(file); }}});
    state.SetLabel(Samples[index].Name);
}

}  // namespace

// DenseRange includes its upper bound, hence the minus one: seven samples give arguments 0 to 6.
BENCHMARK(BM_PNGLoad)->DenseRange(0, std::size(Samples) - 1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
