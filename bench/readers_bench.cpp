// Reader loads: the Targa, PCX, Photoshop, SGI and portable-map readers
// against Pillow's decoders and netpbm's, on the same photograph at
// 800 x 600, 1920 x 1080 and 6000 x 4000, from memory and from a file.
//
//   build/bench/readers_bench [--benchmark_filter=...]
//
// The files are made by the peers' own writers: ppmtotga (run-length),
// ppmtopcx -24bit (run-length, three planes), ImageMagick's PSD writer
// (run-length), pnmtosgi (run-length) and our own P6 writer. Pillow runs in
// a Python process of its own (pillow_decode.py), which times each decode
// in-process and reports it; netpbm's tgatoppm, pcxtoppm, sgitopnm and
// ppmtoppm run as processes writing to /dev/null (netpbm has no decoding
// library), so their times include starting the program, and they contend
// only in the file cases. Every contender runs once per round, in turn;
// each counter "<name>_ms" is the median of the rounds, and "ratio" is our
// median over the fastest peer's (below 1: faster).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "GraphicFormats.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rounds = 7;

struct Format {
    const char* Name;
    const char* Extension;
    const char* Encoder;  // a shell command from src.ppm to the file, or null for src.ppm itself
    const char* Netpbm;   // netpbm's decoding program, or null
    std::unique_ptr<TFormatGraphic> (*Make)();
};

template <class T>
std::unique_ptr<TFormatGraphic> MakeReader() {
    return std::make_unique<T>();
}

const Format Formats[] = {
    {"Targa", "tga", "ppmtotga -rgb src.ppm > picture.tga", "tgatoppm", MakeReader<TTargaGraphic>},
    {"PCX", "pcx", "ppmtopcx -24bit src.ppm > picture.pcx 2>/dev/null", "pcxtoppm", MakeReader<TPCXGraphic>},
    {"Photoshop", "psd", "convert src.ppm picture.psd", nullptr, MakeReader<TPSDGraphic>},
    {"SGI", "sgi", "pnmtosgi src.ppm > picture.sgi", "sgitopnm", MakeReader<TSGIGraphic>},
    {"PPM", "ppm", nullptr, "ppmtoppm", MakeReader<TPPMGraphic>},
};

struct Size {
    int Width, Height;
};
const Size Sizes[] = {{800, 600}, {1920, 1080}, {6000, 4000}};

// The file of one format and size, made once, in a folder that lives as long
// as the program.
std::string FileOf(const Format& format, const Size& size) {
    static const std::string folder = bench::TemporaryFolder();
    const std::string base = folder + "/" + format.Name + std::to_string(size.Width);
    std::filesystem::create_directories(base);
    const std::string path = base + "/picture." + format.Extension;
    if (std::filesystem::exists(path)) return path;
    const bench::Bytes rgb = bench::PhotoPixels(size.Width, size.Height);
    std::string header = "P6\n" + std::to_string(size.Width) + " " + std::to_string(size.Height) + "\n255\n";
    bench::Bytes ppm(header.begin(), header.end());
    ppm.insert(ppm.end(), rgb.begin(), rgb.end());
    bench::WriteFile(base + "/src.ppm", ppm);
    if (format.Encoder != nullptr) {
        const std::string command = "cd '" + base + "' && " + format.Encoder;
        if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make " + path);
    } else {
        std::filesystem::rename(base + "/src.ppm", path);
    }
    return path;
}

// Pillow in a Python process of its own, asked for one timed decode at a time.
class PillowProcess {
public:
    PillowProcess() {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        const std::string script = BENCH_DIR "/pillow_decode.py";
        char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) throw std::runtime_error("python3");
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        requests_ = fdopen(toChild[1], "w");
        answers_ = fdopen(fromChild[0], "r");
    }
    ~PillowProcess() {
        fclose(requests_);
        fclose(answers_);
        waitpid(pid_, nullptr, 0);
    }

    // Seconds of one decode of the file, or of its bytes held in memory.
    double Decode(const std::string& path, bool fromMemory) {
        std::fprintf(requests_, "%s %s\n", fromMemory ? "memory" : "file", path.c_str());
        std::fflush(requests_);
        double seconds = 0;
        if (std::fscanf(answers_, "%lf", &seconds) != 1) throw std::runtime_error("Pillow did not answer");
        return seconds;
    }

private:
    pid_t pid_ = 0;
    FILE* requests_ = nullptr;
    FILE* answers_ = nullptr;
};

PillowProcess& Pillow() {
    static PillowProcess process;
    return process;
}

// Seconds of one run of a netpbm program from the file to /dev/null.
double RunNetpbm(const char* program, const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, &actions, nullptr, argv, environ) != 0) throw std::runtime_error(program);
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_Load(benchmark::State& state, const Format& format, Size size, bool fromMemory) {
    const std::string path = FileOf(format, size);
    const bench::Bytes bytes = bench::ReadFile(path);
    TMemoryStream memory;
    memory.WriteBuffer(bytes.data(), int64_t(bytes.size()));

    const auto ours = [&] {
        std::unique_ptr<TFormatGraphic> picture = format.Make();
        const auto start = Clock::now();
        if (fromMemory) {
            memory.SetPosition(0);
            picture->LoadFromStream(memory);
        } else {
            // Through a file stream, as LoadFromFile reads a file it has not
            // just decoded.
            TFileStream file(path, fmOpenRead | fmShareDenyWrite);
            picture->LoadFromStream(file);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(picture->ScanLine(0));
        return seconds;
    };
    const bool netpbm = !fromMemory && format.Netpbm != nullptr;
    // One round unmeasured, so that files, plug-ins and caches are warm.
    ours();
    Pillow().Decode(path, fromMemory);
    if (netpbm) RunNetpbm(format.Netpbm, path);

    std::vector<double> ourTimes, pillowTimes, netpbmTimes;
    for (auto _ : state) {
        ourTimes.push_back(ours());
        pillowTimes.push_back(Pillow().Decode(path, fromMemory));
        if (netpbm) netpbmTimes.push_back(RunNetpbm(format.Netpbm, path));
    }
    const double ourMs = Median(ourTimes) * 1000, pillowMs = Median(pillowTimes) * 1000;
    state.counters["ours_ms"] = ourMs;
    state.counters["Pillow_ms"] = pillowMs;
    double fastest = pillowMs;
    if (netpbm) {
        state.counters["netpbm_ms"] = Median(netpbmTimes) * 1000;
        fastest = std::min(fastest, Median(netpbmTimes) * 1000);
    }
    state.counters["ratio"] = ourMs / fastest;
}

void RegisterAll() {
    for (const Format& format : Formats)
        for (const Size& size : Sizes)
            for (bool fromMemory : {true, false}) {
                const std::string name = std::string(format.Name) + "/" + std::to_string(size.Width) + "x" +
                                         std::to_string(size.Height) + (fromMemory ? "/memory" : "/file");
                benchmark::RegisterBenchmark(name.c_str(), BM_Load, format, size, fromMemory)
                    ->Iterations(Rounds)
                    ->Unit(benchmark::kMillisecond);
            }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    return bench::RunBenchmarks(argc, argv);
}
