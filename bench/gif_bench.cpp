// GIF load: TGIFPicture against giflib (and stb_image) on the same bytes.
//   Load       the whole file read (giflib's DGifSlurp; for a picture of one
//              frame also stb_image's decode of it);
//   FirstFrame the file read and its first frame as 32-bit B,G,R,A pixels
//              (ours drawn into a 32-bit bitmap, giflib's rows expanded
//              through the colour map);
// on the picture unit's fixtures, photographic pictures of 1920 x 1080 and
// (loaded only) 6000 x 4000, and a 1 x 1 picture. The "ratio" counter is our
// time over the fastest peer's (below 1: faster).

#include <gif_lib.h>
#include <stb/stb_image.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "GiflibMemoryReader.h"
#include "GIFPicture.h"

namespace {

using bench::Bytes;

const Bytes& FixtureBytes(const std::string& name) {
    static std::vector<std::pair<std::string, Bytes>> cache;
    for (const auto& [cached, bytes] : cache)
        if (cached == name) return bytes;
    Bytes bytes;
    if (name == "photo 1920x1080") bytes = bench::EncodeGIF(bench::PhotoPixels(1920, 1080), 1920, 1080);
    else if (name == "photo 6000x4000") bytes = bench::EncodeGIF(bench::PhotoPixels(6000, 4000), 6000, 4000);
    else if (name == "photo 1x1") bytes = bench::EncodeGIF(bench::PhotoPixels(1, 1), 1, 1);
    else bytes = bench::ReadFile(std::string(GIF_BENCH_DIR) + "/" + name);
    cache.emplace_back(name, std::move(bytes));
    return cache.back().second;
}

// giflib's whole read; with `expand`, the first frame's pixels through its
// colour map into fresh 32-bit rows of the logical screen.
void Giflib(const Bytes& bytes, bool expand) {
    GiflibMemoryReader reader{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, &GiflibMemoryReader::Read, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) std::abort();
    if (expand) {
        const SavedImage& frame = gif->SavedImages[0];
        const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        uint32_t table[256] = {};
        for (int i = 0; i < map->ColorCount; ++i)
            table[i] = map->Colors[i].Blue | (map->Colors[i].Green << 8) | (uint32_t(map->Colors[i].Red) << 16);
        const int width = gif->SWidth, height = gif->SHeight;
        std::unique_ptr<uint32_t[]> pixels(new uint32_t[size_t(width) * height]());
        const GifImageDesc& d = frame.ImageDesc;
        for (int y = 0; y < d.Height; ++y) {
            const GifByteType* row = frame.RasterBits + size_t(y) * d.Width;
            uint32_t* out = pixels.get() + size_t(y + d.Top) * width + d.Left;
            for (int x = 0; x < d.Width; ++x) out[x] = table[row[x]];
        }
        benchmark::DoNotOptimize(pixels.get());
    }
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
    DGifCloseFile(gif, &error);
}

// stb_image's first frame, as 8-bit R,G,B,A pixels.
void Stb(const Bytes& bytes) {
    int width, height, channels;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
}

void Ours(TMemoryStream& stream, bool firstFrame) {
    stream.SetPosition(0);
    TGIFPicture picture;
    picture.LoadFromStream(stream);
    if (firstFrame) {
        TBitmap target;
        target.SetPixelFormat(TPixelFormat::pf32bit);
        target.SetSize(picture.Width(), picture.Height());
        // The first frame as Draw paints a picture that does not animate.
        picture.Frame(0)->PaintTo(target.Canvas(), Rect(0, 0, picture.Width(), picture.Height()), false, false);
        benchmark::DoNotOptimize(target.ScanLine(0));
    }
    benchmark::DoNotOptimize(picture.Frame(0)->Pixels());
}

void BM_Ratio(benchmark::State& state, const char* name, bool firstFrame, bool singleFrame) {
    const Bytes& bytes = FixtureBytes(name);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    std::vector<bench::Contender> peers = {{"giflib", [&] { Giflib(bytes, firstFrame); }}};
    // stb_image reads the first frame only: a whole load of a picture of one.
    if (!firstFrame && singleFrame) peers.push_back({"stb", [&] { Stb(bytes); }});
    bench::RunInterleaved(state, [&] { Ours(stream, firstFrame); }, peers);
}

#define GIF_BENCH(file, single)                                                                    \
    BENCHMARK_CAPTURE(BM_Ratio, Load/file, file, false, single)->Unit(benchmark::kMicrosecond);     \
    BENCHMARK_CAPTURE(BM_Ratio, FirstFrame/file, file, true, single)->Unit(benchmark::kMicrosecond);

GIF_BENCH("photo 1920x1080", true)
// The decode of a camera-sized frame, as the program's start-up meets it.
BENCHMARK_CAPTURE(BM_Ratio, Load/"photo 6000x4000", "photo 6000x4000", false, true)->Unit(benchmark::kMillisecond);
GIF_BENCH("bench_plasma.gif", true)
GIF_BENCH("bench_plasma_interlaced.gif", true)
GIF_BENCH("bench_frames.gif", false)
GIF_BENCH("im_anim.gif", false)
GIF_BENCH("pil_bits8.gif", true)
GIF_BENCH("photo 1x1", true)

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
