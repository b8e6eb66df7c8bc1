// TIFF load: TTIFFGraphic against libtiff's fastest way of reading a strip
// file, TIFFReadEncodedStrip of every strip into one picture buffer, with
// libtiff's own output (R, G, B rows, or packed 1-bit rows) and no reordering
// on its side. Our side ends with blue, green, red (or 1-bit) bitmap rows;
// both write into fresh memory, and libtiff reads the file from memory it
// maps, as it maps a file.
//
// Pictures, in the strips libtiff's writers choose: a 6000 x 4000
// photograph in 8-bit RGB, uncompressed, PackBits, deflate and JPEG
// (YCbCr 4:2:0, quality 90), and a document page in Group 3 fax, at A4
// 300 dpi (2480 x 3508) and at 6000 x 4000.
//
//   build/bench/tiff_bench [--benchmark_filter=...] [--benchmark_repetitions=5]
//
// "ratio" is our time over libtiff's (below 1: faster).

#include <tiffio.h>

#include <filesystem>
#include <map>
#include <memory>

#include "BenchSupport.h"
#include "GraphicFormats.h"
#include "LibtiffMemory.h"

namespace {

using bench::Bytes;

struct Sample {
    const char* Name;
    uint16_t Compression;
    uint32_t Width, Height;
};
const Sample Samples[] = {
    {"none", COMPRESSION_NONE, 6000, 4000},
    {"PackBits", COMPRESSION_PACKBITS, 6000, 4000},
    {"deflate", COMPRESSION_ADOBE_DEFLATE, 6000, 4000},
    {"JPEG", COMPRESSION_JPEG, 6000, 4000},
    {"fax_A4_300dpi", COMPRESSION_CCITTFAX3, 2480, 3508},
    {"fax_6000x4000", COMPRESSION_CCITTFAX3, 6000, 4000},
};

bool IsFax(const Sample& sample) { return sample.Compression == COMPRESSION_CCITTFAX3; }

// A document page: the screenshot's marks, dark ones black on white.
Bytes PagePixels(const Sample& sample) {
    const Bytes rgb = bench::ScreenPixels(int(sample.Width), int(sample.Height));
    const size_t rowBytes = (size_t(sample.Width) + 7) / 8;
    Bytes packed(rowBytes * sample.Height);
    for (uint32_t y = 0; y < sample.Height; ++y)
        for (uint32_t x = 0; x < sample.Width; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * sample.Width + x) * 3];
            if (p[0] + p[1] + p[2] < 3 * 96) packed[y * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    return packed;
}

Bytes Encode(const Sample& sample) {
    const Bytes pixels = IsFax(sample) ? PagePixels(sample) : bench::PhotoPixels(int(sample.Width), int(sample.Height));
    const std::string path = bench::TemporaryFolder() + "/picture.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, sample.Width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, sample.Height);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, sample.Compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (IsFax(sample)) {
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, 0);
    } else {
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                     sample.Compression == COMPRESSION_JPEG ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
        if (sample.Compression == COMPRESSION_JPEG) {
            TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
    }
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    const size_t rowBytes = IsFax(sample) ? (size_t(sample.Width) + 7) / 8 : size_t(sample.Width) * 3;
    for (uint32_t y = 0; y < sample.Height; ++y)
        TIFFWriteScanline(tiff, const_cast<uint8_t*>(&pixels[y * rowBytes]), y, 0);
    TIFFClose(tiff);
    Bytes file = bench::ReadFile(path);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    return file;
}

const Bytes& FileOf(int index) {
    static std::map<int, Bytes> files;
    auto found = files.find(index);
    if (found == files.end()) found = files.emplace(index, Encode(Samples[index])).first;
    return found->second;
}

void Ours(TMemoryStream& stream) {
    stream.SetPosition(0);
    TTIFFGraphic picture;
    picture.LoadFromStream(stream);
    benchmark::DoNotOptimize(picture.ScanLine(0));
}

// Every strip decoded by libtiff, in its own output, into one fresh buffer
// of the whole picture.
void LibtiffStrips(const Bytes& file) {
    LibtiffMemoryFile memory{&file, true};
    TIFF* tiff = memory.Open();
    if (tiff == nullptr) return;
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // JPEG strips of YCbCr come out as R, G, B, as our bitmap's rows do.
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const tmsize_t stripSize = TIFFStripSize(tiff);
    const uint32_t strips = TIFFNumberOfStrips(tiff);
    std::unique_ptr<uint8_t[]> picture(new uint8_t[size_t(stripSize) * strips]);
    for (uint32_t s = 0; s < strips; ++s) TIFFReadEncodedStrip(tiff, s, picture.get() + size_t(s) * stripSize, -1);
    TIFFClose(tiff);
    benchmark::DoNotOptimize(picture.get());
}

void BM_TIFFLoad(benchmark::State& state) {
    TIFFSetWarningHandler(nullptr);
    const int index = static_cast<int>(state.range(0));
    const Bytes& file = FileOf(index);
    TMemoryStream stream;
    stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
    bench::RunInterleaved(state, [&] { Ours(stream); }, {{"libtiff", [&] { LibtiffStrips(file); }}});
    state.SetLabel(Samples[index].Name);
}

}  // namespace

BENCHMARK(BM_TIFFLoad)->DenseRange(0, std::size(Samples) - 1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
