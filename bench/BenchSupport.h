#pragma once
// What the benchmarks share: contenders timed alternately in one loop, so
// that each ratio compares the same conditions, and pictures made to
// measure (photographic and screenshot-like content, encoded by the peer
// libraries themselves).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<uint8_t>;

struct Contender {
    std::string Name;
    std::function<void()> Run;
};

// Runs ours, then every peer, once per iteration, each timed apart. Sets the
// counters "<name>_ms" (mean per run) and "ratio": our time over the
// fastest peer's (below 1: ours is faster).
void RunInterleaved(benchmark::State& state, const std::function<void()>& ours, const std::vector<Contender>& peers);

// Fixes glibc's mmap and trim thresholds at the values they adapt to in a
// long run, so that a contender's buffers do not come from the heap or
// from fresh pages depending on who ran before it.
void FixAllocator();

// A benchmark program's main: the allocator fixed, then every benchmark.
int RunBenchmarks(int argc, char** argv);

// Interleaved R, G, B rows of `width` x `height` pixels: smooth gradients
// with a little noise, as a camera gives them, or flat areas, thin lines and
// text-like marks in a few colours, as a screenshot shows them.
Bytes PhotoPixels(int width, int height);
Bytes ScreenPixels(int width, int height);

// Encoded by libpng (8-bit RGB, default filters and level), libjpeg (quality
// 90, 4:2:0) and giflib (a 3-3-2 palette).
Bytes EncodePNG(const Bytes& rgb, int width, int height);
Bytes EncodeJPEG(const Bytes& rgb, int width, int height);
Bytes EncodeGIF(const Bytes& rgb, int width, int height);

// A photographic picture in one of the three formats the windows' camera
// benchmarks use, and its extension.
enum class PictureFormat { PNG, JPEG, GIF };
Bytes EncodePhoto(PictureFormat format, int width, int height);
const char* ExtensionOf(PictureFormat format);

// libjpeg decoding a file read from disk at 1/`scale` into fresh B,G,R rows
// (`stride` bytes each).
struct ScaledDecode {
    std::vector<uint8_t> Pixels;
    int Width = 0, Height = 0;
    size_t Stride = 0;
};
ScaledDecode DecodeJPEGFile(const std::string& path, int scale);

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
// A new empty folder under /tmp, removed with all it holds when the
// benchmark program ends.
std::string TemporaryFolder();

}  // namespace bench
