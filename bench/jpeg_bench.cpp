// The preview of a camera picture: a 6000 x 4000 JPEG file loaded by
// TPicture and drawn into the 151 x 101 fit box, against libjpeg decoding
// the same bytes at 1/8 scale and a nearest-neighbour stretch into the box.
// Two copies of the file are loaded in turn, so that every load reads and
// decodes. The "ratio" counter is our time over libjpeg's (below 1: faster).

#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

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
    const Bytes file = bench::ReadFile(path);
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 3;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * info.output_height]);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.get() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    for (int y = 0; y < BoxHeight; ++y) {
        const uint8_t* from = pixels.get() + stride * size_t((2LL * y + 1) * height / (2 * BoxHeight));
        for (int x = 0; x < BoxWidth; ++x) {
            const uint8_t* p = from + 3 * ((2LL * x + 1) * width / (2 * BoxWidth));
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
    bench::FixAllocator();
    InitializeJpegUnit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
