// The Dr. Halo CUT reader: pictures with their palette files against
// ImageMagick's decode, the palette file's letter case, and hostile headers.

#include <gtest/gtest.h>

#include <filesystem>

#include "GraphicFormats.h"
#include "ReaderTestSupport.h"

using namespace reader_test;
namespace fs = std::filesystem;

namespace {

const std::string Folder = FIXTURE_DIR "/cut/";

using CUTFiles = WithFormatsUnit<>;

TEST_F(CUTFiles, UpperCaseFilesTakeTheirUpperCasePalette) {
    ExpectLoadsLike<TCUTGraphic>(Folder + "PICTURE.CUT", Folder + "PICTURE_ref.rgb", 23, 9);
}

// ImageMagick truncates the 0..63 values of a VGA palette where they are
// scaled; ours are rounded, so they may differ by one.
TEST_F(CUTFiles, VGAPalettesAreScaledAndCrossTheirBlocks) {
    ExpectLoadsLike<TCUTGraphic>(Folder + "vga.cut", Folder + "vga_ref.rgb", 23, 9, 1);
    // Entry 5 is (5, 15, 58) of 63.
    TPicture picture;
    picture.LoadFromFile(Folder + "vga.cut");
    PALETTEENTRY entry;
    ASSERT_EQ(GetPaletteEntries(picture.Graphic()->Palette(), 5, 1, &entry), 1u);
    EXPECT_EQ(entry.peRed, 20);
    EXPECT_EQ(entry.peGreen, 61);
    EXPECT_EQ(entry.peBlue, 235);
}

TEST(CUTPalette, FoundWhateverItsCase) {
    const fs::path folder = fs::path(testing::TempDir()) / "cut-palettes";
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto touch = [&](const char* name) { TFileStream(  (folder / name).string(), fmCreate); };
    touch("a.CUT");
    touch("a.PAL");
    touch("b.cut");
    touch("b.PAL");
    touch("c.Cut");
    touch("C.pAl");
    touch("d.cut");
    EXPECT_EQ(FindCUTPaletteFile((folder / "a.CUT").string()), (folder / "a.PAL").string());
    EXPECT_EQ(FindCUTPaletteFile((folder / "b.cut").string()), (folder / "b.PAL").string());
    EXPECT_EQ(FindCUTPaletteFile((folder / "c.Cut").string()), (folder / "C.pAl").string());
    EXPECT_EQ(FindCUTPaletteFile((folder / "d.cut").string()), "");
}

// CUT: u16 width, u16 height, u16 reserved, then per row a u16 count and
// packets up to a closing 0 (see fixtures/cut/make_cut.py).
TEST(CUT, FromAStreamTheGreyRampAndShortLines) {
    // Row 0: a run of 3 x 9; row 1: a literal 4, 5 then the end; row 2 ends
    // at once and stays 0.
    const Bytes file = {3, 0, 3, 0, 0, 0, 3, 0, 0x83, 9, 0, 4, 0, 2, 4, 5, 0, 1, 0, 0};
    TCUTGraphic cut;
    LoadBytes(cut, file);
    EXPECT_EQ(cut.PaletteFileName(), "");
    ExpectSamePixels(RGBPixels(cut), {9, 9, 9, 9, 9, 9, 9, 9, 9, 4, 4, 4, 5, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                     3);
}

TEST(CUT, RefusedHeaders) {
    const std::string invalid = "Cannot load image. Invalid or unexpected Dr. Halo CUT image format.";
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"zero width", {0, 0, 5, 0, 0, 0, 1, 0, 0}},
        {"zero height", {5, 0, 0, 0, 0, 0}},
        {"more rows than the file holds", {1, 0, 0xFF, 0xFF, 0, 0, 1, 0, 0x81, 7, 0}},
        {"a header cut short", {0x17, 0, 0, 0x40, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCUTGraphic cut;
        try {
            LoadBytes(cut, c.file);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), invalid);
        }
    }
}

}  // namespace
