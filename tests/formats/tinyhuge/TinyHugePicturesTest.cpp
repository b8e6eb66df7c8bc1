// Tiny files whose headers claim huge pictures: each loads or fails within a
// second and 64 MB of peak resident memory for the whole process, and a
// picture that loads draws into a preview-sized box within a second more
// (the preview paints through the same stretch draw). Every case runs in a
// child process of its own, so that its peak memory is its own.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../PSPFileBuilder.h"
#include "GIFPicture.h"
#include "GraphicFormats.h"
#include "TinyHugeTIFF.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr double LoadSeconds = 1.0;
constexpr double DrawSeconds = 1.0;
constexpr long PeakKilobytes = 64 * 1024;

// AddressSanitizer's shadow memory and slower code are not the program's
// cost: a sanitizer build checks only that every case finishes.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MeasuresCost = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MeasuresCost = false;
#else
constexpr bool MeasuresCost = true;
#endif
#else
constexpr bool MeasuresCost = true;
#endif

void PutLE16(Bytes& b, size_t at, unsigned v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void PutBE16(Bytes& b, size_t at, unsigned v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

// PCX, 8 bits, one plane, run-length: 30000 x 30000 in 228 bytes.
Bytes HugePCX() {
    Bytes b(128, 0);
    b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
    PutLE16(b, 8, 29999);
    PutLE16(b, 10, 29999);
    b[65] = 1;
    PutLE16(b, 66, 30000);
    for (int i = 0; i < 50; ++i) b.insert(b.end(), {0xFF, 0x41});
    return b;
}

// SGI, plain or run-length, 16000 x 16000, four channels, in 612 bytes.
Bytes HugeSGI(bool runLength) {
    Bytes b(512, 0);
    PutBE16(b, 0, 474);
    b[2] = runLength ? 1 : 0;
    b[3] = 1;
    PutBE16(b, 4, 3);
    PutBE16(b, 6, 16000);
    PutBE16(b, 8, 16000);
    PutBE16(b, 10, 4);
    for (int i = 0; i < 100; ++i) b.push_back(uint8_t(i));
    return b;
}

// SGI, run-length, one channel, 16000 x 16000: every 256th row, counted from
// the bottom as the file stores them, holds one packed row at the end of the
// file, so that the rows filled lie 4 MB apart.
Bytes HugeSGIRowsFarApart() {
    constexpr uint32_t Side = 16000;
    Bytes b(512, 0);
    PutBE16(b, 0, 474);
    b[2] = 1;
    b[3] = 1;
    PutBE16(b, 4, 2);
    PutBE16(b, 6, Side);
    PutBE16(b, 8, Side);
    PutBE16(b, 10, 1);
    Bytes packed;
    for (uint32_t x = 0; x < Side; x += 127) packed.insert(packed.end(), {0x7F, 0x80});
    packed.push_back(0);
    const uint32_t at = 512 + 8 * Side;
    auto putTable = [&b](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(value >> shift));
    };
    for (uint32_t row = 0; row < Side; ++row) putTable(row % 256 == 0 ? at : 0);
    for (uint32_t row = 0; row < Side; ++row) putTable(row % 256 == 0 ? uint32_t(packed.size()) : 0);
    b.insert(b.end(), packed.begin(), packed.end());
    return b;
}

// Targa, run-length 8-bit grey, 65535 x 16383, rows right to left.
Bytes HugeTarga() {
    Bytes b(18, 0);
    b[2] = 11;
    PutLE16(b, 12, 0xFFFF);
    PutLE16(b, 14, 0x3FFF);
    b[16] = 8;
    b[17] = 0x10;
    for (int i = 0; i < 100; ++i) b.insert(b.end(), {0xFF, uint8_t(i)});
    return b;
}

void PutBE32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

// Photoshop, run-length, width 9.9 million: `channels` planes of 8 bits
// (3: RGB, 1: grey), each row packed in 100 bytes of runs that make 6400.
Bytes HugePSD(uint16_t channels, uint32_t height) {
    Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, uint8_t(channels)};
    PutBE32(b, height);
    PutBE32(b, 9900000);
    b.insert(b.end(), {0, 8, 0, uint8_t(channels == 3 ? 3 : 1)});
    for (int section = 0; section < 3; ++section) PutBE32(b, 0);
    b.insert(b.end(), {0, 1});
    for (uint32_t row = 0; row < channels * height; ++row) b.insert(b.end(), {0, 100});
    for (uint32_t row = 0; row < channels * height; ++row)
        for (int run = 0; run < 50; ++run) b.insert(b.end(), {0x81, uint8_t(row + run)});
    return b;
}

// Paint Shop Pro: one layer of packed channels whose rows reach a few
// kilobytes of a picture of hundreds of millions of pixels.
Bytes HugePSP(uint32_t width, uint32_t height, uint16_t bitDepth, uint16_t compression) {
    psp_file::TRecipe recipe;
    recipe.Width = width, recipe.Height = height;
    recipe.BitDepth = bitDepth;
    recipe.Compression = compression;
    recipe.Greyscale = bitDepth != 24;
    psp_file::TLayer layer;
    const size_t reached = compression == 2 ? 100000 : 3810;
    if (bitDepth == 24)
        for (uint16_t channel = 1; channel <= 3; ++channel) layer.Channels.push_back({0, channel, Bytes(reached, 40)});
    else
        layer.Channels.push_back({0, 0, Bytes(reached, 40)});
    recipe.Layers.push_back(layer);
    return psp_file::Build(recipe);
}

// GIF, one frame of 16000 x 16000 on a screen of that size, in 40 bytes;
// its data, in codes of 3 bits: clear, index 1, end.
Bytes HugeGIF() {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    PutLE16(b, 6, 16000);
    PutLE16(b, 8, 16000);
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, 0x80, 0x3E, 0x80, 0x3E, 0});
    b.insert(b.end(), {2, 2, 0x4C, 0x01, 0, 0x3B});
    return b;
}

struct TCase {
    const char* name;
    std::function<std::unique_ptr<TGraphic>()> make;
    Bytes file;
};

std::ostream& operator<<(std::ostream& out, const TCase& c) { return out << c.name; }

template <class T>
std::function<std::unique_ptr<TGraphic>()> Make() {
    return [] { return std::make_unique<T>(); };
}

// What the child reports: the seconds of the load and of the draw (-1 when
// it did not draw), and whether the load failed.
struct TTimes {
    double load = 0, draw = -1;
    bool failed = false;
};

TTimes LoadAndDraw(const TCase& c) {
    TTimes times;
    TMemoryStream stream;
    stream.WriteBuffer(c.file.data(), int64_t(c.file.size()));
    stream.SetPosition(0);
    std::unique_ptr<TGraphic> picture = c.make();
    auto start = std::chrono::steady_clock::now();
    try {
        picture->LoadFromStream(stream);
    } catch (const Exception&) {
        times.failed = true;
    }
    times.load = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (times.failed || picture->Empty()) return times;
    // The preview box's size, the picture fitted in it.
    TBitmap box;
    box.SetPixelFormat(TPixelFormat::pf32bit);
    box.SetSize(330, 250);
    start = std::chrono::steady_clock::now();
    box.Canvas().StretchDraw(Rect(0, 0, 250, 250), picture.get());
    times.draw = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return times;
}

class TinyHugePictures : public testing::TestWithParam<TCase> {};

TEST_P(TinyHugePictures, CostWhatTheirDataCost) {
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        const TTimes times = LoadAndDraw(GetParam());
        const bool sent = write(channel[1], &times, sizeof times) == ssize_t(sizeof times);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    TTimes times;
    const bool received = read(channel[0], &times, sizeof times) == ssize_t(sizeof times);
    close(channel[0]);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(received && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not finish";
    if (MeasuresCost) {
        EXPECT_LT(times.load, LoadSeconds);
        EXPECT_LT(times.draw, DrawSeconds);
        EXPECT_LT(usage.ru_maxrss, PeakKilobytes) << "peak resident kilobytes";
    }
    RecordProperty("load_ms", int(times.load * 1000));
    RecordProperty("peak_kb", int(usage.ru_maxrss));
}

INSTANTIATE_TEST_SUITE_P(Files, TinyHugePictures,
                         testing::Values(TCase{"PCX_run_length_30000x30000", Make<TPCXGraphic>(), HugePCX()},
                                         TCase{"SGI_plain_16000x16000x4", Make<TSGIGraphic>(), HugeSGI(false)},
                                         TCase{"SGI_run_length_16000x16000x4", Make<TSGIGraphic>(), HugeSGI(true)},
                                         TCase{"SGI_run_length_rows_far_apart_16000x16000", Make<TSGIGraphic>(),
                                               HugeSGIRowsFarApart()},
                                         TCase{"Targa_run_length_65535x16383", Make<TTargaGraphic>(), HugeTarga()},
                                         TCase{"TIFF_CMYK16_deflate_16000x16000", Make<TTIFFGraphic>(),
                                               tiny_huge_tiff::HugeCMYKDeflate()},
                                         TCase{"TIFF_Group3_fax_30000x280000", Make<TTIFFGraphic>(),
                                               tiny_huge_tiff::HugeFax()},
                                         TCase{"TIFF_JPEG_strips_20000x16000", Make<TTIFFGraphic>(),
                                               tiny_huge_tiff::HugeJPEGStrips()},
                                         TCase{"TIFF_1bit_1x260000000", Make<TTIFFGraphic>(),
                                               tiny_huge_tiff::HugeOneBitColumn()},
                                         TCase{"TIFF_strips_of_one_row_16000x16000", Make<TTIFFGraphic>(),
                                               tiny_huge_tiff::HugeStripsOfOneRow()},
                                         TCase{"Photoshop_run_length_RGB_9900000x30", Make<TPSDGraphic>(),
                                               HugePSD(3, 30)},
                                         TCase{"Photoshop_run_length_grey_9900000x100", Make<TPSDGraphic>(),
                                               HugePSD(1, 100)},
                                         TCase{"PaintShopPro_run_length_268435455x3", Make<TPSPGraphic>(),
                                               HugePSP(268435455, 3, 8, 1)},
                                         TCase{"PaintShopPro_deflate_5x43800000x24", Make<TPSPGraphic>(),
                                               HugePSP(5, 43800000, 24, 2)},
                                         TCase{"GIF_16000x16000", Make<TGIFPicture>(), HugeGIF()}),
                         [](const testing::TestParamInfo<TCase>& info) { return std::string(info.param.name); });

}  // namespace
