// Freeing a GIF picture of many frames (or of many comments before one
// frame) with TGIFPicture and with giflib's DGifCloseFile, alternately, on
// the same bytes. The free time should grow with the frame count, not with
// its square: "ns/item" stays flat from 50 000 to 200 000 items, and
// "ours/giflib" is our free time over giflib's. The loads before each free
// are timed too: "load ns/item" and "load ours/giflib".

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "GIFPicture.h"
#include "GiflibMemoryReader.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& bytes, std::initializer_list<int> values) {
    for (int v : values) bytes.push_back(uint8_t(v));
}

// A 1 x 1 picture of `frames` frames, or of one frame behind `comments`
// comment extensions.
Bytes ManyItemsFile(int frames, int comments) {
    Bytes bytes;
    Put(bytes, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255});
    for (int i = 0; i < comments; ++i) Put(bytes, {0x21, 0xFE, 1, 'c', 0});
    // Image descriptor, code size 2, one sub-block: clear, 0, end of data.
    for (int i = 0; i < frames; ++i) Put(bytes, {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0});
    Put(bytes, {0x3B});
    return bytes;
}

using Clock = std::chrono::steady_clock;

struct Times {
    Clock::duration load{}, free{};
    Times& operator+=(const Times& other) {
        load += other.load;
        free += other.free;
        return *this;
    }
};

Times LoadAndFreeOurs(const Bytes& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    const auto start = Clock::now();
    auto picture = std::make_unique<TGIFPicture>();
    picture->LoadFromStream(stream);
    const auto loaded = Clock::now();
    picture.reset();
    return {loaded - start, Clock::now() - loaded};
}

Times LoadAndFreeGiflib(const Bytes& bytes) {
    const auto start = Clock::now();
    GiflibMemoryReader reader{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, &GiflibMemoryReader::Read, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) std::abort();
    const auto loaded = Clock::now();
    DGifCloseFile(gif, &error);
    return {loaded - start, Clock::now() - loaded};
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

void BM_FreeRatio(benchmark::State& state, bool comments) {
    const int items = int(state.range(0));
    const Bytes bytes = comments ? ManyItemsFile(1, items) : ManyItemsFile(items, 0);
    Times ours, theirs;
    for (auto _ : state) {
        const Times mine = LoadAndFreeOurs(bytes);
        theirs += LoadAndFreeGiflib(bytes);
        ours += mine;
        state.SetIterationTime(Seconds(mine.free));
    }
    const double perItem = 1e9 / double(state.iterations()) / items;
    state.counters["ns/item"] = Seconds(ours.free) * perItem;
    state.counters["ours/giflib"] = Seconds(ours.free) / Seconds(theirs.free);
    state.counters["load ns/item"] = Seconds(ours.load) * perItem;
    state.counters["load ours/giflib"] = Seconds(ours.load) / Seconds(theirs.load);
}

// A fixed round count: each round loads twice (giflib's load of many frames
// takes a hundred times its free), so rounds timed by the free alone would
// run for minutes.
BENCHMARK_CAPTURE(BM_FreeRatio, frames, false)
    ->Arg(50000)->Arg(100000)->Arg(200000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FreeRatio, comments, true)
    ->Arg(50000)->Arg(100000)->Arg(200000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
