// The program's start-up to its first preview, as a user starts it: a fresh
// process (this program again, run with --startup-child), which loads its
// libraries and runs main's start-up - the units' initialisations, the
// application object, the program's icon, the three windows, the message
// loop - up to the preview painted, and ends there. With a 6000 x 4000
// picture first in the folder, against the same with an 800 x 600 picture
// first, for PNG, JPEG and GIF. The "ratio" counter is the first over the
// second.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchSupport.h"
#include "Forms.h"
#include "ProgramStartUp.h"
#include "Programme.h"

namespace {

using bench::Bytes;

using bench::PictureFormat;

// A folder whose first picture is `width` x `height`, with a small one after.
std::string FolderWithFirst(PictureFormat format, int width, int height) {
    const std::string folder = bench::TemporaryFolder(), extension = bench::ExtensionOf(format);
    bench::WriteFile(folder + "/a." + extension, bench::EncodePhoto(format, width, height));
    bench::WriteFile(folder + "/b." + extension, bench::EncodePhoto(format, 64, 48));
    return folder;
}

constexpr const char* ChildOption = "--startup-child";

// main's start-up, in the folder, ended once the preview is painted.
[[noreturn]] void RunStartUp(const char* folder) {
    if (chdir(folder) != 0) _exit(2);
    InitializeUnits();
    CreateProgramWindows();
    QTimer::singleShot(0, [] {
        QCoreApplication::processEvents();
        PrincipalForm->Image1->PaintOffscreen();
        Application->Terminate();
    });
    Application->Run();
    _exit(0);
}

// This program started afresh for the folder, waited for to its end.
void StartProgramIn(const std::string& folder) {
    std::string self = "/proc/self/exe", option = ChildOption, where = folder;
    char* arguments[] = {self.data(), option.data(), where.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environ) != 0) std::abort();
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

void BM_StartUp(benchmark::State& state) {
    const PictureFormat format = static_cast<PictureFormat>(state.range(0));
    const std::string large = FolderWithFirst(format, 6000, 4000), small = FolderWithFirst(format, 800, 600);
    bench::RunInterleaved(state, [&] { StartProgramIn(large); },
                          {{"small_first", [&] { StartProgramIn(small); }}});
    state.SetLabel(bench::ExtensionOf(format));
}

}  // namespace

BENCHMARK(BM_StartUp)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], ChildOption) == 0) RunStartUp(argv[2]);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_CONFIG_HOME", bench::TemporaryFolder().c_str(), 1);
    return bench::RunBenchmarks(argc, argv);
}
