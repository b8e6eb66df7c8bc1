// The portable map reader: files written by netpbm, ImageMagick and Pillow
// against ImageMagick's decode of them, hand-written headers, and headers
// that must be refused.

#include <gtest/gtest.h>

#include "GraphicFormats.h"
#include "ReaderTestSupport.h"

using namespace reader_test;
using namespace std::string_literals;

namespace {

// FIXTURE_DIR has to be a string literal, because the compiler joins it to "/pnm/" here. The
// closing slash lets a bare file name be appended.
const std::string Folder = FIXTURE_DIR "/pnm/";

// Loaded through the platform's picture by extension, as a stored picture or
// TPicture.LoadFromFile would load it.
using PortableMapFiles = WithFormatsUnit<testing::TestWithParam<const char*>>;

TEST_P(PortableMapFiles, MatchImageMagicksDecode) {
    // The name must hold a dot. Without one rfind returns npos, npos + 1 wraps to 0, and the
    // reference would be looked for as name_name.rgb.
    const std::string name = GetParam();
    // The references keep the picture's extension in their name: pil_rgb_ppm.rgb.
    const std::string reference = Folder + name.substr(0, name.rfind('.')) + "_" + name.substr(name.rfind('.') + 1) + ".rgb";
    ExpectLoadsLike<TPPMGraphic>(Folder + name, reference, 13, 7);
}

// Each name needs its .rgb reference in the same folder. netpbm_plain occurs as ppm, pgm and pbm,
// so the references would collide if their names dropped the extension.
INSTANTIATE_TEST_SUITE_P(Peers, PortableMapFiles,
                         testing::Values("pil_rgb.ppm", "pil_grey.pgm", "pil_bits.pbm", "netpbm_plain.ppm",
                                         "netpbm_plain.pgm", "netpbm_bits.pbm", "netpbm_plain.pbm",
                                         "netpbm_deep.ppm", "netpbm_deep.pgm", "netpbm_depth15.pgm",
                                         "netpbm_plain_depth1000.ppm", "im_plain.ppm", "im_deep.ppm",
                                         "im_plain.pgm"));

TEST(PortableMaps, PixelFormatsFollowTheKind) {
    struct Case {
        const char* file;
        TPixelFormat format;
    };
    for (const Case& c : {Case{"pil_bits.pbm", TPixelFormat::pf1bit}, Case{"netpbm_plain.pbm", TPixelFormat::pf1bit},
                          Case{"pil_grey.pgm", TPixelFormat::pf8bit}, Case{"netpbm_deep.pgm", TPixelFormat::pf8bit},
                          Case{"pil_rgb.ppm", TPixelFormat::pf24bit}, Case{"im_plain.ppm", TPixelFormat::pf24bit}}) {
        TPPMGraphic map;
        // The reader gets the bytes without the file name, so the kind has to come from the
        // content and not from the extension.
        LoadBytes(map, ReadFileBytes(Folder + c.file));
        EXPECT_EQ(map.PixelFormat(), c.format) << c.file;
    }
}

// Hand-written headers: each loads to the pixels given, red, green, blue.
TEST(PortableMaps, HeaderLayouts) {
    struct Case {
        const char* name;
        std::string file;
        int width, height;
        Bytes pixels;
    };
    const Case cases[] = {
        {"comments anywhere", "P6\n# one\n# two\n2 #w\n#h\n 1\n255\nABCDEF", 2, 1, {'A', 'B', 'C', 'D', 'E', 'F'}},
        {"CR LF line ends", "P5\r\n2 1\r\n255\n\x10\x20", 2, 1, {16, 16, 16, 32, 32, 32}},
        {"unseparated plain bits", "P1\n4 1\n0110", 4, 1, {255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255}},
        {"separated plain bits", "P1\n3 1\n1 0\n1\n", 3, 1, {0, 0, 0, 255, 255, 255, 0, 0, 0}},
        {"plain bitmap of 10: two bytes a row", "P1\n10 1\n0000000011", 10, 1,
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
          255, 255, 255, 0, 0, 0, 0, 0, 0}},
        {"maxval 65535, two bytes a sample", "P5\n2 1\n65535\n\x80\x00\xFF\xFF"s, 2, 1,
         {128, 128, 128, 255, 255, 255}},
        {"the last number ends the file", "P3\n1 1\n255\n9 8 7", 1, 1, {9, 8, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPPMGraphic map;
        LoadBytes(map, BytesOf(c.file));
        ASSERT_EQ(map.Width(), c.width);
        ASSERT_EQ(map.Height(), c.height);
        ExpectSamePixels(RGBPixels(map), c.pixels, c.width);
    }
}

// Where the reader shows what ImageMagick shows rather than what the format's
// first readers did (they skipped the rest of the magic's line, took every
// sample as a byte against 255, and stored a plain sample's low byte). Each
// file is written beside its case with printf; the pixels expected are
// ImageMagick's decode of it, `convert FILE -depth 8 rgb:-`.
TEST(PortableMaps, ShowWhatImageMagickShows) {
    struct Case {
        const char* name;
        std::string file;
        int width, height;
        Bytes pixels;
    };
    const Case cases[] = {
        // printf 'P6 2 1 255\n\1\2\3\4\5\6'
        {"numbers on the magic's line", "P6 2 1 255\n\x01\x02\x03\x04\x05\x06", 2, 1, {1, 2, 3, 4, 5, 6}},
        // printf 'P2 2 1 255\n7 8\n' (the whole header on one line)
        {"the whole header on the magic's line", "P2 2 1 255\n7 8\n", 2, 1, {7, 7, 7, 8, 8, 8}},
        // printf 'P2\n3 1\n15\n0 8 15\n'
        {"plain samples scaled by maxval 15", "P2\n3 1\n15\n0 8 15\n", 3, 1, {0, 0, 0, 136, 136, 136, 255, 255, 255}},
        // printf 'P5\n3 1\n15\n\0\10\17'
        {"raw samples scaled by maxval 15", "P5\n3 1\n15\n\x00\x08\x0F"s, 3, 1,
         {0, 0, 0, 136, 136, 136, 255, 255, 255}},
        // printf 'P2\n2 1\n255\n300 7\n' (netpbm refuses it)
        {"a plain sample above maxval is kept to it", "P2\n2 1\n255\n300 7\n", 2, 1, {255, 255, 255, 7, 7, 7}},
        // printf 'P5\n2 1\n15\n\40\7'
        {"a raw sample above maxval is kept to it", "P5\n2 1\n15\n\x20\x07", 2, 1, {255, 255, 255, 119, 119, 119}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPPMGraphic map;
        LoadBytes(map, BytesOf(c.file));
        ASSERT_EQ(map.Width(), c.width);
        ASSERT_EQ(map.Height(), c.height);
        ExpectSamePixels(RGBPixels(map), c.pixels, c.width);
    }
}

// What the first bytes decide: a kind the reader does not know loads an
// empty picture, a character after "P" that is not a digit fails as the
// platform's number conversion fails on it, anything else that is no
// portable map is refused; and a header that would cost more than its data.
TEST(PortableMaps, MalformedHeaders) {
    const std::string invalid = "Cannot load image. Invalid or unexpected PBM, PGM or PPM image format.";
    const std::string shortData = "Stream read error in PPM file.";
    const std::vector<TMalformedCase> cases = {
        {"P7 loads empty", BytesOf("P7\n1 1\n255\n\x01\x02\x03\x04"), TOutcome::LoadsEmpty},
        {"P0 loads empty", BytesOf("P0\n1 1\n255\n"), TOutcome::LoadsEmpty},
        {"P9 with nothing after it loads empty", BytesOf("P9"), TOutcome::LoadsEmpty},
        {"a letter after P", BytesOf("PX\n1 1\n255\n"), TOutcome::OtherError,
         "'X' n'est pas une valeur entière correcte"},
        {"a blank after P", BytesOf("P 6\n1 1\n255\n"), TOutcome::OtherError,
         "' ' n'est pas une valeur entière correcte"},
        {"nothing after P on its line", BytesOf("P\n6\n1 1\n255\n"), TOutcome::OtherError,
         "'' n'est pas une valeur entière correcte"},
        {"not a portable map", BytesOf("GIF89a...."), TOutcome::InvalidGraphic, invalid},
        {"an empty first line", BytesOf("\nP6\n1 1\n255\n"), TOutcome::InvalidGraphic, invalid},
        {"empty", {}, TOutcome::InvalidGraphic, shortData},
        {"only P", BytesOf("P"), TOutcome::InvalidGraphic, shortData},
        {"maxval 0", BytesOf("P5\n1 1\n0\n\x00"s), TOutcome::InvalidGraphic, invalid},
        {"maxval 65536", BytesOf("P5\n1 1\n65536\n\x00\x00"s), TOutcome::InvalidGraphic, invalid},
        {"zero width", BytesOf("P5\n0 1\n255\n"), TOutcome::LoadsEmpty},
        {"zero height, however wide", BytesOf("P6\n2000000000 0\n255\n"), TOutcome::LoadsEmpty},
        {"width past 32 bits", BytesOf("P5\n99999999999 1\n255\n\x00"s), TOutcome::InvalidGraphic,
         invalid},
        {"beyond the ceiling", BytesOf("P5\n2000000000 1\n255\n\x00"s), TOutcome::InvalidGraphic,
         "Cannot load image. The PBM, PGM or PPM image is too large."},
        {"raster larger than the file", BytesOf("P6\n10000 10000\n255\n\x01\x02\x03"), TOutcome::InvalidGraphic,
         shortData},
        {"plain raster larger than the file", BytesOf("P2\n30000 30000\n255\n1 2 3"), TOutcome::InvalidGraphic,
         shortData},
        {"plain raster cut short", BytesOf("P2\n2 2\n255\n1 2 3 "), TOutcome::InvalidGraphic, shortData},
        {"header cut short", BytesOf("P6\n2"), TOutcome::InvalidGraphic, shortData},
    };
    ExpectOutcomes<TPPMGraphic>(cases);
}

TEST(PortableMaps, AnUnknownKindLeavesThePictureEmpty) {
    TPPMGraphic map;
    LoadBytes(map, BytesOf("P6\n1 1\n255\n\x01\x02\x03"));
    ASSERT_FALSE(map.Empty());
    std::vector<std::string> stages;
    map.OnProgress = [&](TObject*, TProgressStage stage, uint8_t, bool, const TRect&, const std::string& text) {
        stages.push_back(stage == TProgressStage::psStarting ? text : stage == TProgressStage::psEnding ? "end" : "row");
    };
    LoadBytes(map, BytesOf("P7\n1 1\n255\n\x01\x02\x03"));
    EXPECT_TRUE(map.Empty());
    EXPECT_EQ(map.Width(), 0);
    // The stage of every portable map starts and ends, with no row in it.
    EXPECT_EQ(stages, (std::vector<std::string>{"Transfering...", "end"}));
}

TEST(PortableMaps, RecognizeStreamNeedsMagicAndElevenBytes) {
    TPPMGraphic map;
    auto recognizes = [&](const std::string& text) {
        TMemoryStream stream;
        stream.WriteBuffer(text.data(), int64_t(text.size()));
        // Writing leaves the position at the end, so the stream is rewound before it is probed.
        // The probe must put the position back to 0, or a reader that follows would start in the
        // middle of the header.
        stream.SetPosition(0);
        const bool result = map.RecognizeStream(stream);
        EXPECT_EQ(stream.Position(), 0);
        return result;
    };
    EXPECT_TRUE(recognizes("P6\n2 1\n255\nabcdef"));
    EXPECT_TRUE(recognizes("P1\n8 1\n01010101"));
    // Only the digit differs from the first accepted text, so the magic number alone causes the
    // refusal.
    EXPECT_FALSE(recognizes("P7\n2 1\n255\nabcdef"));
    EXPECT_FALSE(recognizes("P6\n1 1\n255"));  // 10 bytes
}

}  // namespace
