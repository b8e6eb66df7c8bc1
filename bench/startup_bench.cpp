// The program's start-up to its first preview, as main runs it: the units'
// initialisations, the application object, the three windows, the message
// loop up to the preview painted; in a child process each time, so that
// every run starts from nothing. With a 6000 x 4000 picture first in the
// folder, against the same with an 800 x 600 picture first, for PNG, JPEG
// and GIF. The "ratio" counter is the first over the second.

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>
#include <string>

#include "BenchSupport.h"
#include "Forms.h"
#include "GIFPicture.h"
#include "GraphicFormats.h"
#include "Jpeg.h"
#include "Programme.h"
#include "Propos.h"
#include "Zooms.h"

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

// main's start-up in a child process, ended once the preview is painted.
void StartProgramIn(const std::string& folder) {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(2);
        InitializeJpegUnit();
        InitializeGraphicFormatsUnit();
        InitializeGIFPictureUnit();
        Application->Initialize();
        Application->SetTitle(" TAVRELIN ( Version 1.0 )");
        Application->CreateForm(PrincipalForm);
        Application->CreateForm(ProposForm);
        Application->CreateForm(ViewForm);
        QTimer::singleShot(0, [] {
            QCoreApplication::processEvents();
            PrincipalForm->Image1->PaintOffscreen();
            Application->Terminate();
        });
        Application->Run();
        _exit(0);
    }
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
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_CONFIG_HOME", bench::TemporaryFolder().c_str(), 1);
    return bench::RunBenchmarks(argc, argv);
}
