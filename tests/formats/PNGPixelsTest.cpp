// Every PNG fixture made by our encoder and by the standard tools, decoded by
// TPNGGraphic and by libpng, compared pixel by pixel.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "GraphicFormats.h"
#include "ReaderTestSupport.h"

namespace {

using reader_test::BitmapPixel;
using reader_test::Pixel;

// Pixels holds the rows from top to bottom without gaps, so pixel (x, y) is at y * Width + x.
// HasGamma decides how closely the colours must agree.
struct Reference {
    int Width = 0, Height = 0, ColorType = 0;
    bool HasGamma = false;
    std::vector<Pixel> Pixels;
};

// libpng's decode, 16-bit samples narrowed as the readers narrow them
// (v * 255 div 65535); the alpha of tRNS is expanded, that of grey-alpha is
// not kept.
Reference DecodeWithLibpng(const std::string& path) {
    Reference ref;
    // The callback needs the header information already read, to ask for the gamma, and has to set
    // its conversions before the rows are decoded.
    const reader_test::TPNGRows png = reader_test::ReadPNGRows(path, [&](png_structp p, png_infop info) {
        double fileGamma = 0;
        // Only a file with a gAMA chunk is corrected, for a display gamma of 2.2. Without one the
        // samples stay untouched and can be compared exactly.
        if (png_get_gAMA(p, info, &fileGamma)) {
            ref.HasGamma = true;
            png_set_gamma(p, 2.2, fileGamma);
        }
        // Together these turn palette and grey pictures into RGB, with a fourth channel where
        // there is alpha, so one loop below can read every colour type.
        png_set_palette_to_rgb(p);
        png_set_tRNS_to_alpha(p);
        png_set_expand_gray_1_2_4_to_8(p);
        png_set_gray_to_rgb(p);
        png_set_interlace_handling(p);
    });
    ref.Width = png.Width;
    ref.Height = png.Height;
    ref.ColorType = png.ColorType;
    auto sample = [&](const std::vector<uint8_t>& row, int index) {
        const int value = reader_test::PNGSample(row, size_t(index), png.Depth);
        // Division drops the fraction: 4660 * 255 / 65535 is 18.13 and becomes 18. The largest
        // product, 65535 * 255, still fits an int.
        return png.Depth == 16 ? value * 255 / 65535 : value;
    };
    for (const auto& row : png.Rows)
        for (int x = 0; x < ref.Width; ++x) {
            // Counts samples, not bytes: with 4 channels, pixel 5 starts at sample 20 at either
            // depth.
            const int base = x * png.Channels;
            // With three channels there is no alpha to read, and the pixel counts as opaque.
            ref.Pixels.push_back(Pixel{sample(row, base), sample(row, base + 1), sample(row, base + 2),
                                       png.Channels == 4 ? sample(row, base + 3) : 255});
        }
    return ref;
}

// Takes only the own_ and tool_ files. The bad_ ones are meant to fail and would have no pixels to
// compare. A new fixture with one of the two prefixes becomes a test without any change here.
std::vector<std::string> ReadableFixtures() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURE_DIR "/png")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".png" && (name.starts_with("own_") || name.starts_with("tool_")))
            names.push_back(name);
    }
    // A directory is listed in no particular order; sorting keeps the order of the tests the same
    // everywhere.
    std::sort(names.begin(), names.end());
    return names;
}

// The parameter is the file name alone, without its directory.
class PNGPixels : public testing::TestWithParam<std::string> {};

TEST_P(PNGPixels, MatchLibpng) {
    const std::string path = FIXTURE_DIR "/png/" + GetParam();
    const Reference ref = DecodeWithLibpng(path);
    TPNGGraphic picture;
    picture.LoadFromFile(path);
    // Both sizes must agree before the loops, which use libpng's size to address our bitmap.
    ASSERT_EQ(picture.Width(), ref.Width);
    ASSERT_EQ(picture.Height(), ref.Height);
    // libpng's gamma tables round on 16 bits; ours on 8.
    const int tolerance = ref.HasGamma ? 2 : 0;
    // For grey-alpha and tRNS files libpng delivers an alpha that our bitmap does not hold, so
    // alpha is compared for RGBA files only.
    const bool alphaKept = ref.ColorType == PNG_COLOR_TYPE_RGB_ALPHA;
    int mismatches = 0;
    // Stops after five wrong pixels, since a picture that is wrong throughout would otherwise fill
    // the log.
    for (int y = 0; y < ref.Height && mismatches < 5; ++y)
        for (int x = 0; x < ref.Width && mismatches < 5; ++x) {
            const Pixel want = ref.Pixels[static_cast<size_t>(y * ref.Width + x)];
            const Pixel got = BitmapPixel(picture, x, y);
            // The tolerance is for colours only. Gamma does not touch alpha, which has to match
            // exactly.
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
                             // googletest allows only letters, digits and underscores in these
                             // names, so the ".png" is cut off and hyphens are replaced. Two files
                             // that differ only in "-" and "_" would get the same name, which it
                             // refuses.
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Drawn over red, exactly the pixels to which libpng gives alpha 0 show red;
// the others keep their colour, also where a transparent palette entry or the
// gamma-corrected key has the same colour as an opaque one.
TEST(PNGTransparency, ExactlyThePixelsOfAlphaZeroShowWhatLiesBehind) {
    struct Case {
        const char* file;
        // A negative number stands for an unknown count: then at least one pixel has to be
        // transparent.
        int transparent;  // pixels of alpha 0
    };
    const Case cases[] = {
        {"tool_pillow_trns_levels.png", 256},     {"tool_pillow_trns_shared_black.png", 40},
        {"own_trns_palette_shared.png", 26},      {"own_trns_grey_gamma.png", 86},
        {"own_trns_grey2.png", -1},               {"own_trns_palette.png", -1},
        {"tool_pnmtopng_trns_bkgd.png", -1},
        // Keys that no pixel has: nothing is transparent.
        {"own_trns_grey8.png", 0},                {"own_trns_rgb16.png", 0},
    };
    const TColor red = static_cast<TColor>(RGB(255, 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = FIXTURE_DIR "/png/" + std::string(c.file);
        const Reference ref = DecodeWithLibpng(path);
        TPNGGraphic picture;
        picture.LoadFromFile(path);
        ASSERT_EQ(picture.Width(), ref.Width);
        // The bitmap is filled with red before the picture is drawn on it, so a pixel that is
        // still red afterwards was left out by the drawing.
        TBitmap behind;
        behind.SetPixelFormat(TPixelFormat::pf24bit);
        behind.SetSize(ref.Width, ref.Height);
        behind.Canvas().Brush().SetColor(red);
        behind.Canvas().FillRect(Rect(0, 0, ref.Width, ref.Height));
        behind.Canvas().Draw(0, 0, &picture);
        const int tolerance = ref.HasGamma ? 2 : 0;
        int transparent = 0, mismatches = 0;
        for (int y = 0; y < ref.Height; ++y)
            for (int x = 0; x < ref.Width; ++x) {
                const Pixel want = ref.Pixels[static_cast<size_t>(y * ref.Width + x)];
                const TColor got = behind.Canvas().Pixels(x, y);
                const int r = GetRValue(got), g = GetGValue(got), b = GetBValue(got);
                bool same;
                // A pixel of partial alpha goes to the other branch: it is expected in its full
                // colour, not blended with the red.
                if (want.A == 0) {
                    ++transparent;
                    same = got == red;
                } else {
                    same = std::abs(want.R - r) <= tolerance && std::abs(want.G - g) <= tolerance &&
                           std::abs(want.B - b) <= tolerance;
                }
                // Only the first five mismatches are printed, but the loops run on, because the
                // count of transparent pixels has to cover the whole picture.
                if (!same && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): libpng " << want.R << "," << want.G << ","
                                  << want.B << "," << want.A << ", shown " << r << "," << g << "," << b;
            }
        if (c.transparent >= 0) {
            EXPECT_EQ(transparent, c.transparent);
        } else {
            EXPECT_GT(transparent, 0);
        }
    }
}

// The first file sets a fixed key although no pixel has that colour. The second load must clear
// both the transparency and the mode, or its pixels would be tested against a key from another
// file.
TEST(PNGTransparency, ASecondLoadStartsWithoutThePreviousTransparency) {
    TPNGGraphic picture;
    picture.LoadFromFile(FIXTURE_DIR "/png/own_trns_grey8.png");
    ASSERT_TRUE(picture.Transparent());
    ASSERT_EQ(picture.TransparentMode(), TTransparentMode::tmFixed);
    picture.LoadFromFile(FIXTURE_DIR "/png/own_bkgd_rgb.png");
    EXPECT_FALSE(picture.Transparent());
    EXPECT_EQ(picture.TransparentMode(), TTransparentMode::tmAuto);
}

}  // namespace
