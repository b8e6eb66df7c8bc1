// Loading GIF files with TGIFPicture and with giflib's DGifSlurp. The
// "ours/giflib" counter of the Ratio benchmarks is our load time over
// giflib's on the same bytes (below 1: we are faster).

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GIFPicture.h"
#include "GiflibMemoryReader.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& FileBytes(const std::string& name) {
    static std::vector<std::pair<std::string, Bytes>> cache;
    for (const auto& [cached, bytes] : cache)
        if (cached == name) return bytes;
    std::ifstream file(std::string(GIF_BENCH_DIR) + "/" + name, std::ios::binary);
    cache.emplace_back(name, Bytes(std::istreambuf_iterator<char>(file), {}));
    return cache.back().second;
}

void LoadOurs(TMemoryStream& stream) {
    stream.SetPosition(0);
    TGIFPicture picture;
    picture.LoadFromStream(stream);
    benchmark::DoNotOptimize(picture.Frame(0)->Pixels());
}

void LoadGiflib(const Bytes& bytes) {
    GiflibMemoryReader reader{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, &GiflibMemoryReader::Read, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) std::abort();
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
    DGifCloseFile(gif, &error);
}

TMemoryStream& StreamFor(const Bytes& bytes) {
    static std::vector<std::pair<const Bytes*, std::unique_ptr<TMemoryStream>>> streams;
    for (auto& [key, stream] : streams)
        if (key == &bytes) return *stream;
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    streams.emplace_back(&bytes, std::move(stream));
    return *streams.back().second;
}

void BM_TGIFPicture(benchmark::State& state, const char* name) {
    const Bytes& bytes = FileBytes(name);
    TMemoryStream& stream = StreamFor(bytes);
    for (auto _ : state) LoadOurs(stream);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_DGifSlurp(benchmark::State& state, const char* name) {
    const Bytes& bytes = FileBytes(name);
    for (auto _ : state) LoadGiflib(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Both loads alternately, timed apart, so that the ratio compares the same
// conditions.
void BM_Ratio(benchmark::State& state, const char* name) {
    using Clock = std::chrono::steady_clock;
    const Bytes& bytes = FileBytes(name);
    TMemoryStream& stream = StreamFor(bytes);
    Clock::duration ours{}, theirs{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        LoadOurs(stream);
        auto t1 = Clock::now();
        LoadGiflib(bytes);
        auto t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    state.counters["ours/giflib"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(theirs);
}

#define GIF_BENCH_FILE(file)                                         \
    BENCHMARK_CAPTURE(BM_TGIFPicture, file, file)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(BM_DGifSlurp, file, file)->Unit(benchmark::kMicrosecond);   \
    BENCHMARK_CAPTURE(BM_Ratio, file, file)->Unit(benchmark::kMicrosecond);

GIF_BENCH_FILE("bench_plasma.gif")
GIF_BENCH_FILE("bench_plasma_interlaced.gif")
GIF_BENCH_FILE("bench_frames.gif")
GIF_BENCH_FILE("im_anim.gif")
GIF_BENCH_FILE("pil_bits8.gif")

}  // namespace

BENCHMARK_MAIN();
