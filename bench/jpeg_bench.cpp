// The preview of a camera picture: a 6000 x 4000 JPEG file loaded by
// TPicture and drawn into the 151 x 101 fit box, against libjpeg decoding
// the same bytes at 1/8 scale and a nearest-neighbour stretch into the box.
// Two copies of the file are loaded in turn, so that every load reads and
// decodes. The "ratio" counter is our time over libjpeg's (below 1: faster).

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Jpeg.h"

namespace {

using bench::Bytes;

constexpr int Width = 6000, Height = 4000, BoxWidth = 151, BoxHeight = 101;

struct Files {
    std::string Paths[2];
    Bytes Contents;
    Files() {
        Contents = bench::EncodeJPEG(bench::PhotoPixels(Width, Height), Width, Height);
        const std::string folder = bench::TemporaryFolder();
        for (int i = 0; i < 2; ++i) {
            Paths[i] = folder + "/camera" + std::to_string(i) + ".jpg";
            bench::WriteFile(Paths[i], Contents);
        }
    }
};

const Files& CameraFiles() {
    static const Files files;
    return files;
}

// The file read as the picture class reads it, decoded at 1/8 and stretched.
void Libjpeg(const std::string& path, uint32_t* box) {
    const bench::ScaledDecode decode = bench::DecodeJPEGFile(path, 8);
    for (int y = 0; y < BoxHeight; ++y) {
        const uint8_t* from = decode.Pixels.data() + decode.Stride * size_t((2LL * y + 1) * decode.Height / (2 * BoxHeight));
        for (int x = 0; x < BoxWidth; ++x) {
            const uint8_t* p = from + 3 * ((2LL * x + 1) * decode.Width / (2 * BoxWidth));
            box[y * BoxWidth + x] = p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16);
        }
    }
}

void BM_JPEGPreview(benchmark::State& state) {
    const Files& files = CameraFiles();
    TBitmap preview;
    preview.SetPixelFormat(TPixelFormat::pf32bit);
    preview.SetSize(BoxWidth, BoxHeight);
    std::vector<uint32_t> box(BoxWidth * BoxHeight);
    int turn = 0;
    bench::RunInterleaved(
        state,
        [&] {
            TPicture picture;
            picture.LoadFromFile(files.Paths[turn++ % 2]);
            preview.Canvas().StretchDraw(Rect(0, 0, BoxWidth, BoxHeight), picture.Graphic());
            benchmark::DoNotOptimize(preview.ScanLine(0));
        },
        {{"libjpeg", [&] {
              Libjpeg(files.Paths[turn % 2], box.data());
              benchmark::DoNotOptimize(box.data());
          }}});
}

}  // namespace

BENCHMARK(BM_JPEGPreview)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    InitializeJpegUnit();
    return bench::RunBenchmarks(argc, argv);
}
