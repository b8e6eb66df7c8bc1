// The Dr. Halo CUT reader: pictures with their palette files against
// ImageMagick's decode, the palette file's letter case, and hostile headers.

#include <gtest/gtest.h>

#include <array>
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

// A palette file as make_cut.py writes it: header with the highest index at
// 12 and the largest red, green and blue at 14, 16, 18; entries of three
// 16-bit values from 40, in 512-byte blocks that no entry crosses.
Bytes PaletteFile(uint16_t highestIndex, const std::vector<std::array<uint16_t, 3>>& colors, uint16_t largest = 255) {
    Bytes out = {'A', 'H', 0, 3, 0, 0, 'P', 0, 0, 0, 0, 0};
    auto u16 = [&](uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    u16(highestIndex);
    for (int i = 0; i < 3; ++i) u16(largest);
    out.resize(40, 0);
    for (const auto& color : colors) {
        if (out.size() % 512 > 506) out.resize(out.size() + 512 - out.size() % 512, 0);
        for (uint16_t v : color) u16(v);
    }
    return out;
}

// Loads the picture of PICTURE.CUT beside the palette file `palette`.
void LoadWithPalette(TPicture& picture, const Bytes& palette) {
    const fs::path folder = fs::path(testing::TempDir()) / "cut-palette-files";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(Folder + "PICTURE.CUT", folder / "p.cut");
    TFileStream((folder / "p.pal").string(), fmCreate).WriteBuffer(palette.data(), int64_t(palette.size()));
    picture.LoadFromFile((folder / "p.cut").string());
}

std::vector<std::array<uint16_t, 3>> Colors(int count, uint16_t step) {
    std::vector<std::array<uint16_t, 3>> colors;
    for (int i = 0; i < count; ++i) colors.push_back({uint16_t(i * step % 256), uint16_t(255 - i * step % 256), 9});
    return colors;
}

// The palettes that the reader shows otherwise than the format's first
// readers: scaled by the file's own maxima (the VGA test above), and a
// highest index of 65535, which they wrapped to no entries at all, as all
// 256 it can hold.
TEST_F(CUTFiles, AHighestIndexOf65535GivesAllEntries) {
    TPicture picture;
    LoadWithPalette(picture, PaletteFile(65535, Colors(256, 1)));
    PALETTEENTRY entries[256];
    ASSERT_EQ(GetPaletteEntries(picture.Graphic()->Palette(), 0, 256, entries), 256u);
    EXPECT_EQ(entries[200].peRed, 200);
    EXPECT_EQ(entries[200].peGreen, 55);
    EXPECT_EQ(entries[255].peRed, 255);
}

TEST_F(CUTFiles, APaletteFileShorterThanItsEntriesIsAReadError) {
    const Bytes whole = PaletteFile(99, Colors(100, 3));
    struct Case {
        const char* name;
        Bytes palette;
    };
    const Case cases[] = {
        {"the last entry cut short", Bytes(whole.begin(), whole.end() - 1)},
        {"an entry missing", PaletteFile(16, Colors(16, 3))},
        {"entries missing in the second block", Bytes(whole.begin(), whole.begin() + 520)},
        {"no entries at all", PaletteFile(0, {})},
        {"shorter than the header", Bytes(whole.begin(), whole.begin() + 13)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPicture picture;
        EXPECT_THROW(LoadWithPalette(picture, c.palette), EReadError);
    }
    TPicture picture;
    EXPECT_NO_THROW(LoadWithPalette(picture, whole));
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

TEST(CUT, MalformedHeaders) {
    const std::string invalid = "Cannot load image. Invalid or unexpected Dr. Halo CUT image format.";
    ExpectOutcomes<TCUTGraphic>({
        {"zero width", {0, 0, 5, 0, 0, 0, 1, 0, 0}, TOutcome::LoadsEmpty},
        {"zero height", {5, 0, 0, 0, 0, 0}, TOutcome::LoadsEmpty},
        {"more rows than the file holds", {1, 0, 0xFF, 0xFF, 0, 0, 1, 0, 0x81, 7, 0}, TOutcome::InvalidGraphic,
         invalid},
        {"lines cut short by the header's end", {0x17, 0, 0, 0x40, 0}, TOutcome::InvalidGraphic, invalid},
        {"a header cut short", {0x17, 0, 0}, TOutcome::ReadError},
        {"beyond the ceiling", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0, 0x81, 7, 0}, TOutcome::InvalidGraphic,
         "Cannot load image. The Dr. Halo CUT image is too large."},
    });
}

}  // namespace
