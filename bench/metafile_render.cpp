// Renders a metafile into a PPM picture at a given size, for comparing with
// the peers' renders of the same file, and times repeated playback:
//
//   metafile_render in.emf out.ppm [width height [repeats]]
//
// Without a size the picture takes the size it reports.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Forms.h"
#include "Graphics.h"
#include "Metafile.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s in.emf out.ppm [width height [repeats]]\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitializeFormsUnit();
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    TMetafile metafile;
    try {
        metafile.LoadFromStream(stream);
    } catch (const Exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.Message().c_str());
        return 1;
    }
    const int width = argc > 4 ? std::atoi(argv[3]) : metafile.Width();
    const int height = argc > 4 ? std::atoi(argv[4]) : metafile.Height();
    const int repeats = argc > 5 ? std::atoi(argv[5]) : 1;
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) {
        bitmap.Canvas().Brush().SetColor(clWhite);
        bitmap.Canvas().FillRect(Rect(0, 0, width, height));
        bitmap.Canvas().StretchDraw(Rect(0, 0, width, height), &metafile);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (repeats > 1) std::printf("%.2f ms a playback\n", ms / repeats);
    std::printf("size %d x %d\n", metafile.Width(), metafile.Height());
    std::ofstream out(argv[2], std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            TColor c = bitmap.Canvas().Pixels(x, y);
            out.put(char(c & 0xFF)).put(char((c >> 8) & 0xFF)).put(char((c >> 16) & 0xFF));
        }
    return 0;
}
