// Every TIFF fixture of the tools (fixtures/tiff/MAKE.sh), decoded by
// TTIFFGraphic and by libtiff, compared pixel by pixel.
//
// libtiff's RGBA decode is the reference wherever its colour conversion is
// the one ours follows; for pictures with alpha (which it premultiplies)
// its decoded samples are; for L*a*b*, whose conversion to RGB differs by
// design, the reference is our decode of libtiff's uncompressed copy
// (tiffcp -c none), so that decompression, prediction and byte order are
// still checked against libtiff.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "GraphicFormats.h"
#include "GraphicStrings.h"
#include "LibtiffReference.h"
#include "TiffBuilder.h"

namespace {

// Turns each row of a fixture table into one test: the file is loaded with TTIFFGraphic, a
// reference picture is obtained in the way the row names, and sizes and pixels are compared within
// the row's tolerance. References come from libtiff in memory or, for an uncompressed copy, from
// running tiffcp and loading its result with our own reader, so that program has to be on the
// path. A separate test loads files the reader refuses and compares the full error message.
enum class Reference { RGBA, Samples, UncompressedCopy };

struct Fixture {
    // Serves as the file name without extension, as the test's name and in the name of the
    // temporary copy. It must therefore be unique and made of letters, digits and underscores.
    const char* Name;
    Reference Kind;
    int Tolerance;  // 16-bit samples: libtiff rounds when it narrows, we cut
};

void PrintTo(const Fixture& fixture, std::ostream* os) { *os << fixture.Name; }

// A tolerance of 1 goes with 16-bit pictures compared through RGBA. The uncompressed copies need
// none, even at 16 bits, because both sides are narrowed by the same code.
const Fixture Fixtures[] = {
    {"rgb8_none_le", Reference::RGBA, 0},
    {"rgb8_none_be", Reference::RGBA, 0},
    {"rgb8_rows1", Reference::RGBA, 0},
    {"rgb8_rows_over_height", Reference::RGBA, 0},
    {"rgb8_packbits_le", Reference::RGBA, 0},
    {"rgb8_packbits_be", Reference::RGBA, 0},
    {"rgb8_deflate", Reference::RGBA, 0},
    {"rgb8_deflate_pred_le", Reference::RGBA, 0},
    {"rgb8_deflate_pred_be", Reference::RGBA, 0},
    {"rgb8_planes_packbits", Reference::RGBA, 0},
    {"rgb8_planes_deflate_pred_be", Reference::RGBA, 0},
    {"rgb16_none_be", Reference::RGBA, 1},
    {"rgb16_deflate_pred_le", Reference::RGBA, 1},
    {"rgb16_deflate_pred_be", Reference::RGBA, 1},
    {"rgba8_none", Reference::Samples, 0},
    {"rgba8_planes_none", Reference::Samples, 0},
    {"rgba16_deflate", Reference::Samples, 0},
    {"grey1_none", Reference::RGBA, 0},
    {"grey2_none", Reference::RGBA, 0},
    {"grey4_none", Reference::RGBA, 0},
    {"grey8_none", Reference::RGBA, 0},
    {"grey8_miniswhite", Reference::RGBA, 0},
    {"grey16_be", Reference::RGBA, 1},
    {"grey16_deflate_pred_le", Reference::RGBA, 1},
    {"greyalpha8_deflate", Reference::Samples, 0},
    {"palette1_none", Reference::RGBA, 0},
    {"palette2_none", Reference::RGBA, 0},
    {"palette4_packbits", Reference::RGBA, 0},
    {"palette8_deflate", Reference::RGBA, 0},
    {"cmyk8_none", Reference::RGBA, 0},
    {"cmyk16_deflate", Reference::UncompressedCopy, 0},  // libtiff has no RGBA for 16-bit CMYK
    {"lab8_none", Reference::UncompressedCopy, 0},
    {"lab16_deflate", Reference::UncompressedCopy, 0},
    {"ycbcr_jpeg", Reference::RGBA, 0},
    {"rgb_jpeg", Reference::RGBA, 0},
    {"grey_jpeg", Reference::RGBA, 0},
    {"fax_g3", Reference::RGBA, 0},
    {"fax_g3_lsb", Reference::RGBA, 0},
    {"fax_g3_fill", Reference::RGBA, 0},
    {"fax_g3_wide", Reference::RGBA, 0},
    {"fax_g3_miniswhite_lsb", Reference::RGBA, 0},
};

std::string FixturePath(const std::string& name) { return FIXTURE_DIR "/tiff/" + name + ".tif"; }

// Our decode of libtiff's uncompressed, interleaved copy of the file.
LibtiffPicture OursOfUncompressedCopy(const std::string& name) {
    const std::string copy = testing::TempDir() + name + "_none.tif";
    // The contig option interleaves separate planes. The paths stand in single quotes so that the
    // shell keeps one with spaces in one piece.
    const std::string command = "tiffcp -c none -p contig '" + FixturePath(name) + "' '" + copy + "'";
    LibtiffPicture picture;
    // Leaves before Ok is set, so a missing or failing tiffcp ends in the test's assertion about
    // the reference and not in a pixel comparison.
    if (std::system(command.c_str()) != 0) return picture;
    TTIFFGraphic ours;
    ours.LoadFromFile(copy);
    // Can go at once, since the picture has been decoded into ours by now.
    std::filesystem::remove(copy);
    picture.Width = ours.Width();
    picture.Height = ours.Height();
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) picture.Pixels.push_back(BitmapPixel(ours, x, y));
    picture.Ok = true;
    return picture;
}

class TIFFPixels : public testing::TestWithParam<Fixture> {};

TEST_P(TIFFPixels, MatchLibtiff) {
    const Fixture& fixture = GetParam();
    const Bytes file = ReadFileBytes(FixturePath(fixture.Name));
    // Tells a missing fixture apart from one that a decoder cannot read.
    ASSERT_FALSE(file.empty());
    const LibtiffPicture reference = fixture.Kind == Reference::RGBA      ? LibtiffRGBA(file)
                                     : fixture.Kind == Reference::Samples ? LibtiffSamples(file)
                                                                          : OursOfUncompressedCopy(fixture.Name);
    ASSERT_TRUE(reference.Ok) << "the reference cannot read " << fixture.Name;

    TTIFFGraphic picture;
    picture.LoadFromFile(FixturePath(fixture.Name));
    ASSERT_EQ(picture.Width(), reference.Width);
    ASSERT_EQ(picture.Height(), reference.Height);
    // The other pixel formats have no alpha channel to hold against the reference, so for them
    // only red, green and blue count.
    const bool alphaKept = picture.PixelFormat() == TPixelFormat::pf32bit;
    // A wrong decode can differ in nearly all pixels, so reporting stops after five. Both loops
    // test the count, because leaving the inner one alone would go on with the next row.
    int mismatches = 0;
    for (int y = 0; y < reference.Height && mismatches < 5; ++y)
        for (int x = 0; x < reference.Width && mismatches < 5; ++x) {
            const Pixel want = reference.At(x, y);
            const Pixel got = BitmapPixel(picture, x, y);
            const int t = fixture.Tolerance;
            // With a tolerance of 1, 127 against 128 passes and 126 does not; with 0 the values
            // must be equal.
            const bool same = std::abs(want.R - got.R) <= t && std::abs(want.G - got.G) <= t &&
                              std::abs(want.B - got.B) <= t && (!alphaKept || std::abs(want.A - got.A) <= t);
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): libtiff " << want.R << "," << want.G << ","
                              << want.B << "," << want.A << " ours " << got.R << "," << got.G << "," << got.B << ","
                              << got.A;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TIFFPixels, testing::ValuesIn(Fixtures),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.Name); });

// What the tools write but the reader does not decode.
TEST(TIFFRefused, ToolFilesFailWithTheNotSupportedMessage) {
    using namespace GraphicStrings;
    const std::pair<const char*, const char*> cases[] = {
        {"refused_lzw", CompressionSchemeIs},
        {"refused_g4", CompressionSchemeIs},
        {"refused_g3_2d", CompressionSchemeIs},
        {"refused_tiled", TiledImagesAre},
    };
    for (const auto& [name, feature] : cases) {
        SCOPED_TRACE(name);
        TTIFFGraphic picture;
        try {
            picture.LoadFromFile(FixturePath(name));
            // A load that succeeds would skip the catch block and pass unnoticed without this
            // line.
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            // The same feature text goes into the expected message, so a tiled file refused for
            // its compression, say, would fail here.
            EXPECT_EQ(e.Message(), Format(UnsupportedFeature, {feature, FormatTIFF}));
        }
    }
}

// ---------------------------------------------------------------- extra samples, against libtiff

namespace extra_samples {

// width x 2 pixels of `samples` samples of `bits` bits each, every byte
// different, in one uncompressed strip (hand-built, no tool needed).
Bytes ExtraSamplesFile(uint16_t photometric, uint16_t samples, uint16_t bits, std::vector<uint64_t> extra,
                       TiffBuilder::Order order = TiffBuilder::LittleEndian) {
    const uint32_t width = 5;
    TiffBuilder file(order);
    file.Long(256, {width}).Long(257, {2}).Short(258, std::vector<uint64_t>(samples, bits));
    file.Short(262, {photometric}).Short(277, {samples}).Short(338, std::move(extra));
    if (photometric == 3) {
        std::vector<uint64_t> map(3u << bits);
        for (size_t i = 0; i < map.size(); ++i) map[i] = ((i * 37) & 0xFF) * 257;  // as the tools write 8-bit maps
        file.Short(320, map);
    }
    Bytes strip((width * samples * bits + 7) / 8 * 2);
    for (size_t i = 0; i < strip.size(); ++i) strip[i] = uint8_t(i * 37 + 11);
    return file.Strips({strip}).Build();
}

struct Case {
    const char* Name;
    Bytes File;
    bool SamplesReference;  // libtiff's samples rather than its RGBA (which applies alpha)
};

// (libtiff refuses extra samples below 8 bits; the reader shows their first
// sample too.)
TEST(TIFFExtraSamples, GreyAndPaletteShowTheirFirstSampleAsLibtiffDoes) {
    const Case cases[] = {
        {"grey 8 with two unspecified extras", ExtraSamplesFile(1, 3, 8, {0, 0}), false},
        {"grey 8 with alpha and an extra", ExtraSamplesFile(1, 3, 8, {2, 0}), true},
        {"grey 16 big-endian with alpha", ExtraSamplesFile(1, 2, 16, {2}, TiffBuilder::BigEndian), true},
        {"white-is-zero 8 with an unspecified extra", ExtraSamplesFile(0, 2, 8, {0}), false},
        {"palette 8 with three unspecified extras", ExtraSamplesFile(3, 4, 8, {0, 0, 0}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const LibtiffPicture reference = c.SamplesReference ? LibtiffSamples(c.File) : LibtiffRGBA(c.File);
        ASSERT_TRUE(reference.Ok);
        TMemoryStream stream = StreamOf(c.File);
        TTIFFGraphic picture;
        picture.LoadFromStream(stream);
        ASSERT_EQ(picture.Width(), reference.Width);
        for (int y = 0; y < reference.Height; ++y)
            for (int x = 0; x < reference.Width; ++x) {
                const Pixel want = reference.At(x, y), got = BitmapPixel(picture, x, y);
                EXPECT_TRUE(want.R == got.R && want.G == got.G && want.B == got.B)
                    << x << ", " << y << ": libtiff " << want.R << "," << want.G << "," << want.B << " ours " << got.R
                    << "," << got.G << "," << got.B;
            }
    }
}

TEST(TIFFExtraSamples, LabWithAnExtraSampleIsConvertedAtItsOwnSampleCount) {
    // The same L*a*b* pixels with and without a fourth sample after each.
    const Bytes lab = {200, 10, 250, 90, 128, 128, 30, 200, 60, 255, 0, 0};
    Bytes withExtra;
    for (size_t i = 0; i < lab.size(); i += 3) withExtra.insert(withExtra.end(), {lab[i], lab[i + 1], lab[i + 2], 0x5A});
    auto load = [](uint16_t samples, const Bytes& strip, TTIFFGraphic& picture) {
        TiffBuilder file;
        file.Long(256, {4}).Long(257, {1}).Short(258, std::vector<uint64_t>(samples, 8)).Short(262, {8});
        file.Short(277, {samples});
        if (samples > 3) file.Short(338, {0});
        TMemoryStream stream = StreamOf(file.Strips({strip}).Build());
        picture.LoadFromStream(stream);
    };
    TTIFFGraphic three, four;
    load(3, lab, three);
    load(4, withExtra, four);
    EXPECT_EQ(four.PixelFormat(), TPixelFormat::pf24bit);
    for (int x = 0; x < 4; ++x) {
        const Pixel a = BitmapPixel(three, x, 0), b = BitmapPixel(four, x, 0);
        EXPECT_TRUE(a.R == b.R && a.G == b.G && a.B == b.B) << x;
    }
}

}  // namespace extra_samples

}  // namespace
