// Colour reduction and frame optimisation against the peer tools, each pair
// run alternately in one process:
// - the octree reduction of a 1920 x 1080 photograph (ImageMagick's built-in
//   photograph "rose:", enlarged, with sensor-like noise: 850,000 colours)
//   to 256 colours without dithering, against `convert +dither -colors 256`;
// - the optimisation of a 100-frame animation stored whole (a disc moving
//   over a 320 x 240 picture, made by ImageMagick) against `gifsicle -O2`.
// The tools run as processes. ImageMagick is also timed reading the photo
// and writing nothing (`convert photo null:`), which is taken off its time
// for "ours/theirs", the reduction alone; "ours/theirs (whole)" keeps it.
// gifsicle's optimisation cannot be timed apart from its reading and
// writing, so the optimiser's "ours/theirs (whole)" times our load,
// optimisation and save against the whole `gifsicle -O2` run; "our optimise
// ms" is our optimisation alone, and the sizes of both results follow.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GIFColorReduction.h"
#include "GIFPicture.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

void MustRun(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::abort();
    }
}

Clock::duration Timed(const std::string& command) {
    const auto start = Clock::now();
    MustRun(command);
    return Clock::now() - start;
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// The inputs, made once in a folder of their own.
class Inputs {
public:
    static Inputs& Get() {
        static Inputs inputs;
        return inputs;
    }
    ~Inputs() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    TBitmap& Photo() { return photo_; }
    const Bytes& Animation() const { return animation_; }

private:
    Inputs() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gifbenchXXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        MustRun("convert rose: -resize '1920x1080!' -attenuate 0.4 +noise Gaussian -type TrueColor BMP3:" +
                Path("photo.bmp"));
        MustRun("convert " + Path("photo.bmp") + " " + Path("photo.ppm"));
        photo_.LoadFromFile(Path("photo.bmp"));

        MustRun("convert -seed 9 -size 320x240 plasma:fractal -blur 0x1 +dither -colors 200 " + Path("back.png"));
        std::string command = "convert -delay 4 -loop 0";
        for (int t = 0; t < 100; ++t) {
            const int x = 20 + t * 28 / 10, y = 110 + t % 20;
            command += " \\( " + Path("back.png") + " -fill '#ff2020' -draw 'circle " + std::to_string(x) + "," +
                       std::to_string(y) + " " + std::to_string(x + 14) + "," + std::to_string(y) + "' \\)";
        }
        MustRun(command + " +dither -remap " + Path("back.png") + " " + Path("animation.gif"));
        animation_ = ReadBytes(Path("animation.gif"));
    }

    std::string dir_;
    TBitmap photo_;
    Bytes animation_;
};

// ---------------------------------------------------------------- the octree

void BM_OctreeReduce(benchmark::State& state) {
    Inputs& inputs = Inputs::Get();
    for (auto _ : state) {
        auto reduced = ReduceToPalette(inputs.Photo(), TReductionKind::rkOctree, TDitherKind::dkNearest, 8, nullptr);
        benchmark::DoNotOptimize(reduced->ScanLine(0));
    }
}

void BM_OctreeRatio(benchmark::State& state) {
    Inputs& inputs = Inputs::Get();
    const std::string photo = inputs.Path("photo.ppm");
    Clock::duration ours{}, theirs{}, theirsIdle{};
    for (auto _ : state) {
        auto start = Clock::now();
        auto reduced = ReduceToPalette(inputs.Photo(), TReductionKind::rkOctree, TDitherKind::dkNearest, 8, nullptr);
        benchmark::DoNotOptimize(reduced->ScanLine(0));
        ours += Clock::now() - start;
        theirs += Timed("convert " + photo + " +dither -colors 256 null:");
        theirsIdle += Timed("convert " + photo + " null:");
    }
    state.counters["ours/theirs"] = Seconds(ours) / Seconds(theirs - theirsIdle);
    state.counters["ours/theirs (whole)"] = Seconds(ours) / Seconds(theirs);
}

// ---------------------------------------------------------------- the optimiser

std::unique_ptr<TMemoryStream> StreamOf(const Bytes& bytes) {
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream->SetPosition(0);
    return stream;
}

constexpr TFrameOptimizations AllOptimizations =
    foCropBorders | foMergeFrames | foTidyUp | foSortColorMaps | foReducePalette;

void BM_OptimizeRatio(benchmark::State& state) {
    Inputs& inputs = Inputs::Get();
    const std::string animation = inputs.Path("animation.gif"), result = inputs.Path("result.gif");
    Clock::duration ours{}, oursWhole{}, theirs{};
    int64_t oursBytes = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto input = StreamOf(inputs.Animation());
        TGIFPicture picture;
        picture.LoadFromStream(*input);
        auto loaded = Clock::now();
        picture.OptimizeFrames(AllOptimizations, TReductionKind::rkNone, TDitherKind::dkNearest, 8);
        auto optimized = Clock::now();
        TMemoryStream output;
        picture.SaveToStream(output);
        oursBytes = output.Size();
        ours += optimized - loaded;
        oursWhole += Clock::now() - start;
        theirs += Timed("gifsicle -O2 " + animation + " -o " + result);
    }
    state.counters["ours/theirs (whole)"] = Seconds(oursWhole) / Seconds(theirs);
    state.counters["our optimise ms"] = 1000 * Seconds(ours) / double(state.iterations());
    state.counters["input bytes"] = double(inputs.Animation().size());
    state.counters["our bytes"] = double(oursBytes);
    state.counters["gifsicle bytes"] = double(std::filesystem::file_size(result));
}

BENCHMARK(BM_OctreeReduce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctreeRatio)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OptimizeRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
