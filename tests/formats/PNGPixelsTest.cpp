// Every PNG fixture made by our encoder and by the standard tools, decoded by
// TPNGGraphic and by libpng, compared pixel by pixel.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "BitmapPixels.h"
#include "GraphicFormats.h"

namespace {

struct Reference {
    int Width = 0, Height = 0, ColorType = 0;
    bool HasGamma = false;
    std::vector<Pixel> Pixels;
};

// libpng's decode, 16-bit samples narrowed as the readers narrow them
// (v * 255 div 65535); the alpha of palette keys and grey-alpha is not kept.
Reference DecodeWithLibpng(const std::string& path) {
    Reference ref;
    FILE* file = fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::vector<uint8_t>> rows;
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng cannot read " << path;
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return ref;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    ref.Width = static_cast<int>(png_get_image_width(png, info));
    ref.Height = static_cast<int>(png_get_image_height(png, info));
    ref.ColorType = png_get_color_type(png, info);
    double fileGamma = 0;
    if (png_get_gAMA(png, info, &fileGamma)) {
        ref.HasGamma = true;
        png_set_gamma(png, 2.2, fileGamma);
    }
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const int depth = png_get_bit_depth(png, info);
    rows.assign(static_cast<size_t>(ref.Height), std::vector<uint8_t>(png_get_rowbytes(png, info)));
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_read_image(png, pointers.data());
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);

    auto sample = [&](const std::vector<uint8_t>& row, int index) {
        if (depth == 16) return ((row[2 * index] << 8) | row[2 * index + 1]) * 255 / 65535;
        return int(row[index]);
    };
    for (const auto& row : rows)
        for (int x = 0; x < ref.Width; ++x) {
            const int base = x * channels;
            ref.Pixels.push_back(Pixel{sample(row, base), sample(row, base + 1), sample(row, base + 2),
                                       channels == 4 ? sample(row, base + 3) : 255});
        }
    return ref;
}

std::vector<std::string> ReadableFixtures() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURE_DIR "/png")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".png" && (name.starts_with("own_") || name.starts_with("tool_")))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class PNGPixels : public testing::TestWithParam<std::string> {};

TEST_P(PNGPixels, MatchLibpng) {
    const std::string path = FIXTURE_DIR "/png/" + GetParam();
    const Reference ref = DecodeWithLibpng(path);
    TPNGGraphic picture;
    picture.LoadFromFile(path);
    ASSERT_EQ(picture.Width(), ref.Width);
    ASSERT_EQ(picture.Height(), ref.Height);
    // libpng's gamma tables round on 16 bits; ours on 8.
    const int tolerance = ref.HasGamma ? 2 : 0;
    const bool alphaKept = ref.ColorType == PNG_COLOR_TYPE_RGB_ALPHA;
    int mismatches = 0;
    for (int y = 0; y < ref.Height && mismatches < 5; ++y)
        for (int x = 0; x < ref.Width && mismatches < 5; ++x) {
            const Pixel want = ref.Pixels[static_cast<size_t>(y * ref.Width + x)];
            const Pixel got = BitmapPixel(picture, x, y);
            const bool same = std::abs(want.R - got.R) <= tolerance && std::abs(want.G - got.G) <= tolerance &&
                              std::abs(want.B - got.B) <= tolerance && (!alphaKept || want.A == got.A);
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): libpng " << want.R << "," << want.G << ","
                              << want.B << "," << want.A << " ours " << got.R << "," << got.G << "," << got.B << ","
                              << got.A;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PNGPixels, testing::ValuesIn(ReadableFixtures()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
