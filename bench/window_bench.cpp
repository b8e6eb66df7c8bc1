// The main window with camera pictures (start-up is startup_bench's):
//   DoubleClick  a click and a double-click on a 6000 x 4000 JPEG (preview
//                and thumbnail loaded and painted), against libjpeg decoding
//                the file at 1/8 scale;
//   Memory       the memory in use after sixteen 6000 x 4000 pictures were
//                double-clicked, in MB and over one decoded picture's pixels.
// The "ratio" counter is ours over the peer's time (below 1: faster).

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "Forms.h"
#include "GIFPicture.h"
#include "GraphicFormats.h"
#include "ImgAspct.h"
#include "Jpeg.h"
#include "ProgramStartUp.h"
#include "Programme.h"
#include "StdCtrls.h"
#include "FileCtrl.h"

namespace {

using bench::Bytes;

using bench::PictureFormat;

// Folders of pictures of one format: `count` copies of a `width` x `height`
// picture, with a small one after them in the file list's order.
std::string Folder(PictureFormat format, int width, int height, int count) {
    static std::map<std::string, std::string> made;
    const std::string key = std::string(bench::ExtensionOf(format)) + "/" + std::to_string(width) + "/" + std::to_string(count);
    if (auto found = made.find(key); found != made.end()) return found->second;
    const std::string folder = bench::TemporaryFolder();
    const std::string extension = bench::ExtensionOf(format);
    const Bytes picture = bench::EncodePhoto(format, width, height);
    for (int i = 0; i < count; ++i) bench::WriteFile(folder + "/a" + std::to_string(100 + i) + "." + extension, picture);
    bench::WriteFile(folder + "/z." + extension, bench::EncodePhoto(format, 64, 48));
    made[key] = folder;
    return folder;
}

struct Window {
    std::unique_ptr<TPrincipalForm> form;
    explicit Window(const std::string& folder) {
        if (chdir(folder.c_str()) != 0) std::abort();
        form = std::make_unique<TPrincipalForm>(nullptr);
        PrincipalForm = form.get();
        form->DoCreate();
    }
    ~Window() {
        form.reset();
        PrincipalForm = nullptr;
    }
    // What the window's OnShow does, and the preview painted.
    void Show() {
        form->DirectoryListBox1Change(form.get());
        form->Image1->PaintOffscreen();
    }
    void DoubleClick(int row) {
        form->FileListBox1->SetItemIndex(row);
        form->FileListBox1Click(form->FileListBox1);
        form->Image1->PaintOffscreen();
        form->FileListBox1DblClick(form->FileListBox1);
        const int slot = std::min(form->ListBox1->Items().Count(), 16);
        form->Thumbnail(slot)->PaintOffscreen();
    }
};

void BM_DoubleClick(benchmark::State& state) {
    const std::string folder = Folder(PictureFormat::JPEG, 6000, 4000, 2);
    Window window(folder);
    window.Show();
    int turn = 0;
    bench::RunInterleaved(state, [&] { window.DoubleClick(turn++ % 2); },
                          {{"libjpeg_eighth", [&] {
                              const auto decode = bench::DecodeJPEGFile(folder + "/a10" + std::to_string(turn % 2) + ".jpg", 8);
                              benchmark::DoNotOptimize(decode.Pixels.data());
                          }}});
}

size_t BytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_Memory(benchmark::State& state) {
    const PictureFormat format = static_cast<PictureFormat>(state.range(0));
    const std::string folder = Folder(format, 6000, 4000, 16);
    const std::string tiny = bench::TemporaryFolder() + "/tiny.bmp";
    {
        TBitmap bitmap;
        bitmap.SetSize(2, 2);
        bitmap.SaveToFile(tiny);
    }
    for (auto _ : state) {
        // The picture kept from the last load is the previous run's: a tiny
        // one takes its place before the count starts.
        TPicture().LoadFromFile(tiny);
        malloc_trim(0);
        const size_t before = BytesInUse();
        {
            Window window(folder);
            window.Show();
            for (int row = 0; row < 16; ++row) window.DoubleClick(row);
            const double held = double(BytesInUse()) - double(before);
            state.counters["MB"] = held / (1 << 20);
            // A decoded 6000 x 4000 picture: 24-bit rows (8-bit for GIF).
            state.counters["pictures"] = held / (6000.0 * 4000 * (format == PictureFormat::GIF ? 1 : 3));
        }
    }
    state.SetLabel(bench::ExtensionOf(format));
}

}  // namespace

BENCHMARK(BM_DoubleClick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_CONFIG_HOME", bench::TemporaryFolder().c_str(), 1);
    InitializeUnits();
    Application->Initialize();
    const int result = bench::RunBenchmarks(argc, argv);
    FinalizeFormsUnit();
    return result;
}
