// Drawing a picture stretched, as the zoom window does: TCanvas::StretchDraw
// against a plain nearest-neighbour loop over a column table, on the same
// pixels into a 32-bit target of the same size.
//   Bitmap  a 6000 x 4000 24-bit picture into the 1910 x 1273 zoom;
//   GIF     an 8-bit 1920 x 1080 GIF picture into its 1910 x 1074 zoom
//           (its frame rendered once, each repaint drawing the bitmap), and
//           a 6000 x 4000 one into the 1910 x 1273 zoom (each repaint
//           sampling the frame's indexes, the frame never rendered).
// The "ratio" counter is our time over the loop's (below 1: faster).

#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "GIFPicture.h"

namespace {

using bench::Bytes;

// Source index of each destination step, by pixel centres.
std::vector<int> Steps(int count, int sourceCount) {
    std::vector<int> steps(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) steps[i] = static_cast<int>((2LL * i + 1) * sourceCount / (2LL * count));
    return steps;
}

struct Target {
    int Width, Height;
    std::unique_ptr<uint32_t[]> Pixels;
    Target(int width, int height) : Width(width), Height(height), Pixels(new uint32_t[size_t(width) * height]()) {}
};

// B,G,R rows into B,G,R,0 pixels.
void PlainLoop24(const TBitmap& source, Target& target) {
    const std::vector<int> columns = Steps(target.Width, source.Width()), rows = Steps(target.Height, source.Height());
    for (int y = 0; y < target.Height; ++y) {
        const auto* from = static_cast<const uint8_t*>(source.ScanLine(rows[y]));
        uint32_t* to = target.Pixels.get() + size_t(y) * target.Width;
        for (int x = 0; x < target.Width; ++x) {
            const uint8_t* p = from + 3 * columns[x];
            to[x] = p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16);
        }
    }
}

// Indexes through a colour table.
void PlainLoop8(const uint8_t* pixels, int width, int height, const uint32_t* table, Target& target) {
    const std::vector<int> columns = Steps(target.Width, width), rows = Steps(target.Height, height);
    for (int y = 0; y < target.Height; ++y) {
        const uint8_t* from = pixels + size_t(rows[y]) * width;
        uint32_t* to = target.Pixels.get() + size_t(y) * target.Width;
        for (int x = 0; x < target.Width; ++x) to[x] = table[from[columns[x]]];
    }
}

std::unique_ptr<TBitmap> NewTarget(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(width, height);
    return bitmap;
}

// The picture drawn into the zoom's bitmap, against `loop` filling `plain`.
void DrawAgainstLoop(benchmark::State& state, TGraphic& picture, TBitmap& zoom, Target& plain,
                     const std::function<void()>& loop) {
    bench::RunInterleaved(
        state,
        [&] {
            zoom.Canvas().StretchDraw(Rect(0, 0, zoom.Width(), zoom.Height()), &picture);
            benchmark::DoNotOptimize(zoom.ScanLine(0));
        },
        {{"loop", [&] {
              loop();
              benchmark::DoNotOptimize(plain.Pixels.get());
          }}});
}

void BM_StretchDrawBitmap(benchmark::State& state) {
    const int width = 6000, height = 4000, zoomWidth = 1910, zoomHeight = 1273;
    static const Bytes rgb = bench::PhotoPixels(width, height);
    TBitmap picture;
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<uint8_t*>(picture.ScanLine(y));
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) row[3 * x + c] = rgb[(size_t(y) * width + x) * 3 + 2 - c];
    }
    auto zoom = NewTarget(zoomWidth, zoomHeight);
    Target plain(zoomWidth, zoomHeight);
    DrawAgainstLoop(state, picture, *zoom, plain, [&] { PlainLoop24(picture, plain); });
}

void BM_StretchDrawGIF(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const int zoomWidth = int(state.range(2)), zoomHeight = int(state.range(3));
    static std::map<int, Bytes> files;
    Bytes& file = files[width];
    if (file.empty()) file = bench::EncodeGIF(bench::PhotoPixels(width, height), width, height);
    TMemoryStream stream;
    stream.WriteBuffer(file.data(), int64_t(file.size()));
    stream.SetPosition(0);
    TGIFPicture picture;
    picture.LoadFromStream(stream);
    auto zoom = NewTarget(zoomWidth, zoomHeight);
    // The first drawing renders the frame of a zoom near its size; the
    // repaints draw it again, or sample the indexes again for a reduction.
    zoom->Canvas().StretchDraw(Rect(0, 0, zoomWidth, zoomHeight), &picture);
    uint32_t table[256] = {};
    const TGIFColorMap& colours = picture.Header().GlobalColorMap();
    for (int i = 0; i < colours.ColorCount(); ++i) {
        const TGIFColorTriple& c = colours.Triples()[i];
        table[i] = c.Blue | (c.Green << 8) | (uint32_t(c.Red) << 16);
    }
    Target plain(zoomWidth, zoomHeight);
    const uint8_t* pixels = std::as_const(*picture.Frame(0)).Pixels();
    DrawAgainstLoop(state, picture, *zoom, plain, [&] { PlainLoop8(pixels, width, height, table, plain); });
}

}  // namespace

BENCHMARK(BM_StretchDrawBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchDrawGIF)->Args({1920, 1080, 1910, 1074})->Args({6000, 4000, 1910, 1273})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
