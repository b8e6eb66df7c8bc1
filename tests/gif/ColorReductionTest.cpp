// Colour reduction: the fixed palettes, the octree quantizer against
// ImageMagick's `+dither -colors N`, every dither kind on flat patches, and
// the limits: huge pictures, reduction bits, the caller's bitmap, palettes
// that cannot be had.

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "GIFColorReduction.h"
#include "PeerToolSupport.h"

namespace {

using Pixel = std::function<TColor(int x, int y)>;

// Fills a bitmap from a function of the coordinates. The format must be pf24bit or pf32bit, since
// any other is treated as three bytes a pixel. Each pixel is stored blue, green, red, the reverse
// of the order in which RGB takes its arguments.
std::unique_ptr<TBitmap> MakeBitmap(int width, int height, TPixelFormat format, const Pixel& pixel) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    bitmap->SetSize(width, height);
    const int bytes = format == TPixelFormat::pf32bit ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
        for (int x = 0; x < width; ++x) {
            const TColor color = pixel(x, y);
            row[bytes * x] = GetBValue(color);
            row[bytes * x + 1] = GetGValue(color);
            row[bytes * x + 2] = GetRValue(color);
            if (bytes == 4) row[4 * x + 3] = 255;
        }
    }
    return bitmap;
}

std::vector<PALETTEENTRY> EntriesOf(HPALETTE palette) {
    std::vector<PALETTEENTRY> entries(256);
    // The call returns how many entries it copied, and the vector is cut to that, so its size is
    // the palette's real length and tests can compare it.
    entries.resize(GetPaletteEntries(palette, 0, 256, entries.data()));
    return entries;
}

// Drops peFlags, so comparisons made through it concern the colour alone; a test that cares about
// the flags checks them separately.
TColor ColorOf(const PALETTEENTRY& entry) { return TColor(RGB(entry.peRed, entry.peGreen, entry.peBlue)); }

// The colours of an 8-bit result, row by row.
std::vector<TColor> ColorsOf(TBitmap& bitmap) {
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    const std::vector<PALETTEENTRY> entries = EntriesOf(bitmap.GetPalette());
    std::vector<TColor> colors;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
        // The checked at() makes a pixel index beyond the palette's end throw instead of reading a
        // stray colour.
        for (int x = 0; x < bitmap.Width(); ++x) colors.push_back(ColorOf(entries.at(row[x])));
    }
    return colors;
}

// Walks the image in the same row order as the bitmap overload, so the two vectors can be compared
// directly.
std::vector<TColor> ColorsOf(const peer::RGBImage& image) {
    std::vector<TColor> colors;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) colors.push_back(TColor(RGB(image.at(x, y)[0], image.at(x, y)[1], image.at(x, y)[2])));
    return colors;
}

// dkNearest is the one kind here that spreads no error, and FlatPatchesKeepTheirMean treats it
// apart for that reason.
const TDitherKind AllDitherKinds[] = {TDitherKind::dkNearest,  TDitherKind::dkFloydSteinberg,
                                      TDitherKind::dkStucki,   TDitherKind::dkSierra,
                                      TDitherKind::dkJarvisJudiceNinke, TDitherKind::dkStevensonArce,
                                      TDitherKind::dkBurkes};

// ---------------------------------------------------------------- fixed palettes

TEST(FixedPalettes, EntriesAsTables) {
    auto grey = [](int v) { return PALETTEENTRY{BYTE(v), BYTE(v), BYTE(v), PC_NOCOLLAPSE}; };
    std::vector<PALETTEENTRY> gray256;
    for (int i = 0; i < 256; ++i) gray256.push_back(grey(i));
    const struct {
        const char* name;
        HPALETTE (*create)();
        std::vector<PALETTEENTRY> entries;
    } cases[] = {
        {"gray256", CreateGray256Palette, gray256},
        {"gray4", CreateGray4Palette, {grey(0x00), grey(0x80), grey(0xC0), grey(0xFF)}},
        {"monochrome", CreateMonochromePalette, {grey(0x00), grey(0xFF)}},
    };
    for (const auto& c : cases) {
        HPALETTE palette = c.create();
        const std::vector<PALETTEENTRY> entries = EntriesOf(palette);
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // size of one.
        ASSERT_EQ(entries.size(), c.entries.size()) << c.name;
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(ColorOf(entries[i]), ColorOf(c.entries[i])) << c.name << " " << i;
            EXPECT_EQ(entries[i].peFlags, c.entries[i].peFlags) << c.name << " " << i;
        }
        DeleteObject(palette);
    }
    // The screen's halftone palette is the system's.
    HPALETTE halftone = CreateScreenHalftonePalette(), system = CreateHalftonePalette(GetDC(nullptr));
    const auto ours = EntriesOf(halftone), theirs = EntriesOf(system);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ColorOf(ours[i]), ColorOf(theirs[i])) << i;
    DeleteObject(halftone);
    DeleteObject(system);
}

// Every fixed kind gives each pixel the palette entry of its own colour when
// the picture holds nothing but palette colours.
TEST(FixedPalettes, ReduceTheirOwnColoursExactly) {
    // A stock object belongs to the system, so unlike the created palettes it is never deleted
    // here.
    const auto stock = EntriesOf(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
    ASSERT_EQ(stock.size(), 20u);
    // The hexadecimal colours are TColor values with red in the lowest byte: 0x3366CC is red 0xCC,
    // green 0x66, blue 0x33, each a multiple of 51 and so a cube colour.
    const struct {
        TReductionKind kind;
        std::vector<TColor> colors;
    } cases[] = {
        {TReductionKind::rkSystem20, [&] { std::vector<TColor> c; for (auto& e : stock) c.push_back(ColorOf(e)); return c; }()},
        {TReductionKind::rkGray4, {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF}},
        {TReductionKind::rkMonochrome, {0x000000, 0xFFFFFF}},
        {TReductionKind::rkGray256, {0x000000, 0x010101, 0x7F7F7F, 0xFEFEFE, 0xFFFFFF}},
        {TReductionKind::rkCube216, {0x000000, 0x3366CC, 0xFF9900, 0xFFFFFF}},
        {TReductionKind::rkHalftone256, {0x000000, 0x336699, 0xFFFFFF}},
    };
    for (const auto& c : cases) {
        const int count = int(c.colors.size());
        auto source = MakeBitmap(count, 2, TPixelFormat::pf24bit, [&](int x, int) { return c.colors[size_t(x)]; });
        // Floyd-Steinberg is a strict choice here: a pixel that finds its exact colour leaves an
        // error of zero, but a single wrong match would spread into its neighbours and into the
        // second row.
        auto result = ReduceToPalette(*source, c.kind, TDitherKind::dkFloydSteinberg, 8, nullptr);
        const auto colors = ColorsOf(*result);
        for (int i = 0; i < 2 * count; ++i) EXPECT_EQ(colors[size_t(i)], c.colors[size_t(i % count)]) << int(c.kind) << " " << i;
    }
}

// ---------------------------------------------------------------- the octree

// The colour table of a quantizer of `maximum` colours fed with the bitmap.
std::array<RGBQUAD, 256> QuantizedTable(TBitmap& bitmap, int maximum, int expectedLeaves) {
    // The quantizer is fed through a 24-bit reader, and the order matters: the picture must be
    // added before leaves can be counted or the table written.
    TDIBReader reader(bitmap, TPixelFormat::pf24bit);
    TColorQuantizer quantizer(maximum, 8);
    quantizer.AddPicture(reader);
    EXPECT_EQ(quantizer.LeafCount(), expectedLeaves);
    // Left uninitialised on purpose of the check that follows in the few-colours test: unused
    // entries can be relied on to be zero only if WriteColorTable fills all 256.
    std::array<RGBQUAD, 256> table;
    quantizer.WriteColorTable(table);
    return table;
}

TEST(ColorQuantizer, KeepsFewColoursExactlyAndTheRestBlack) {
    const std::vector<TColor> colors = {0x102030, 0xF0E0D0, 0x00FF00, 0x808080, 0x4080C0};
    // The index is x * (y + 1) modulo 5, so the first row alone already contains all five colours.
    auto bitmap = MakeBitmap(10, 7, TPixelFormat::pf24bit, [&](int x, int y) { return colors[size_t(x * y + x) % colors.size()]; });
    const auto table = QuantizedTable(*bitmap, 8, 5);
    // A set, because the test does not depend on the order in which the leaves reach the table,
    // only on their being the first five entries.
    std::set<TColor> found;
    for (int i = 0; i < 5; ++i) found.insert(TColor(RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue)));
    EXPECT_EQ(found, std::set<TColor>(colors.begin(), colors.end()));
    for (int i = 5; i < 256; ++i)
        EXPECT_EQ(table[i].rgbRed | table[i].rgbGreen | table[i].rgbBlue | table[i].rgbReserved, 0) << i;
}

TEST(ColorQuantizer, MergesDownToTheMaximumAndKeepsTheMean) {
    // Two close greys merge into one leaf holding their mean (3 of 100, 1 of 104).
    auto bitmap = MakeBitmap(4, 1, TPixelFormat::pf24bit, [](int x, int) { return x < 3 ? 0x646464 : 0x686868; });
    // With a maximum of one colour the greys must share a leaf: (3 * 100 + 104) / 4 = 101 exactly,
    // so rounding plays no part.
    const auto table = QuantizedTable(*bitmap, 1, 1);
    EXPECT_EQ(table[0].rgbRed, 101);
    EXPECT_EQ(table[0].rgbBlue, 101);
}

// A flat 3000 x 3000 picture sums 9 million pixels per channel: beyond 32 bits.
TEST(ColorQuantizer, HugeFlatPictureKeepsItsColour) {
    // Even the smallest channel sum, 9,000,000 * 240 = 2,160,000,000, passes the signed 32-bit
    // maximum of 2,147,483,647. A narrower accumulator would wrap and give a wrong mean.
    auto bitmap = MakeBitmap(3000, 3000, TPixelFormat::pf24bit, [](int, int) { return TColor(RGB(255, 250, 240)); });
    HPALETTE palette = OctreePaletteFromBitmap(*bitmap, 256, 8, false);
    const auto entries = EntriesOf(palette);
    // The palette has its full 256 entries even for a single colour; the octree's colour comes
    // first and black follows.
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(ColorOf(entries[0]), TColor(RGB(255, 250, 240)));
    EXPECT_EQ(ColorOf(entries[1]), clBlack);
    DeleteObject(palette);
}

TEST(ColorQuantizer, KeptSystemColoursFrameTheOctreeColours) {
    // Steps of 16 in red and green give 16 * 16 = 256 different colours, more than the 236 places
    // left, so merging has to happen.
    auto bitmap = MakeBitmap(16, 16, TPixelFormat::pf24bit, [](int x, int y) { return TColor(RGB(x * 16, y * 16, 77)); });
    HPALETTE palette = OctreePaletteFromBitmap(*bitmap, 256, 8, true);
    const auto entries = EntriesOf(palette);
    const auto stock = EntriesOf(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
    ASSERT_EQ(entries.size(), 256u);
    // The 20 stock colours are split: 0 to 9 keep their places and 10 to 19 move to 246 to 255, so
    // stock entry 10 is expected at 246.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(ColorOf(entries[size_t(i)]), ColorOf(stock[size_t(i)])) << i;
        EXPECT_EQ(ColorOf(entries[size_t(246 + i)]), ColorOf(stock[size_t(10 + i)])) << i;
    }
    // The 236 octree colours between them: 256 colours merged down to 236.
    std::set<TColor> middle;
    for (int i = 10; i < 246; ++i) middle.insert(ColorOf(entries[size_t(i)]));
    // A loose lower bound, since merging may end below 236 distinct colours; it still shows that
    // most of the places are used.
    EXPECT_GT(middle.size(), 200u);
    DeleteObject(palette);
}

// A picture of N colours 51 apart keeps them exactly through both octree
// kinds and every dither kind, as ImageMagick's quantizer keeps them.
TEST(ColorReduction, OctreeKeepsFewColoursLikeImageMagick) {
    const std::string source = std::string(FIXTURE_DIR) + "/import/posterized24.bmp";
    peer::TempDir dir;
    // The picture's own number of distinct colours becomes the limit for the conversion, so the
    // reference needs no merging. It must also fit into the 236 places that rkOctreeKeepSystem
    // leaves.
    const std::string count = peer::MustRun("identify -format %k '" + source + "'");
    peer::MustRun("convert '" + source + "' +dither -colors " + count + " -depth 8 '" + dir / "im.ppm" + "'");
    const std::vector<TColor> reference = ColorsOf(peer::ReadPNM(dir / "im.ppm"));

    TBitmap bitmap;
    bitmap.LoadFromFile(source);
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(reference.size(), size_t(bitmap.Width() * bitmap.Height()));
    // Guards against a reference with hardly any colours, which would let the comparisons below
    // pass without testing much.
    EXPECT_GT(std::set<TColor>(reference.begin(), reference.end()).size(), 20u);
    for (TReductionKind kind : {TReductionKind::rkOctree, TReductionKind::rkOctreeKeepSystem})
        for (TDitherKind dither : AllDitherKinds) {
            // Exact equality can be asked of the diffusing kinds too, because a pixel whose own
            // colour is in the palette passes on no error.
            auto result = ReduceToPalette(bitmap, kind, dither, 8, nullptr);
            EXPECT_EQ(ColorsOf(*result), reference) << int(kind) << " " << int(dither);
        }
}

// ---------------------------------------------------------------- dithering

// A flat patch off the palette's colours keeps its mean colour through every
// error-diffusion ditherer, within the ditherers' own rounding (a cell's
// error is divided with truncation toward zero, which leans about one level
// up); the nearest-colour walk rounds it to the nearest palette colour.
TEST(ColorReduction, FlatPatchesKeepTheirMean) {
    const struct {
        TReductionKind kind;
        TColor color;
    } cases[] = {
        {TReductionKind::rkCube216, TColor(RGB(100, 150, 30))},
        {TReductionKind::rkGray4, TColor(RGB(90, 90, 90))},
        {TReductionKind::rkMonochrome, TColor(RGB(100, 100, 100))},
        {TReductionKind::rkOctree, TColor(RGB(77, 77, 77))},
    };
    for (const auto& c : cases)
        for (TDitherKind dither : AllDitherKinds) {
            // A large patch lets the mix of palette colours settle: grey 100 in black and white
            // needs about 39 percent white pixels, since 100 / 255 is 0.39.
            auto source = MakeBitmap(256, 256, TPixelFormat::pf24bit, [&](int, int) { return c.color; });
            const auto colors = ColorsOf(*ReduceToPalette(*source, c.kind, dither, 8, nullptr));
            double sums[3] = {};
            for (TColor color : colors) sums[0] += GetRValue(color), sums[1] += GetGValue(color), sums[2] += GetBValue(color);
            const int wanted[3] = {GetRValue(c.color), GetGValue(c.color), GetBValue(c.color)};
            for (int channel = 0; channel < 3; ++channel) {
                const double mean = sums[channel] / double(colors.size());
                // The octree's palette contains the patch colour itself, so even dkNearest must
                // keep the mean. With a fixed palette it may miss widely: blue 30 goes to cube
                // level 51, 21 away. There only a single uniform colour is required.
                if (dither != TDitherKind::dkNearest || c.kind == TReductionKind::rkOctree)
                    EXPECT_NEAR(mean, wanted[channel], 1.5) << int(c.kind) << " " << int(dither) << " " << channel;
                else
                    EXPECT_TRUE(std::set<TColor>(colors.begin(), colors.end()).size() == 1);
            }
        }
}

// The default reduction rounds each channel to its nearest cube level.
TEST(ColorReduction, CubeRoundsToTheNearestLevel) {
    const struct {
        int value, level;
    } cases[] = {{0, 0}, {25, 0}, {26, 51}, {47, 51}, {76, 51}, {77, 102}, {127, 102}, {128, 153}, {229, 204}, {230, 255}, {255, 255}};
    const int count = int(std::size(cases));
    auto source = MakeBitmap(count, 1, TPixelFormat::pf24bit, [&](int x, int) {
        const int v = cases[x].value;
        // Green runs opposite to red and blue, so the colours are not plain greys and a channel
        // that influenced another could show.
        return TColor(RGB(v, 255 - v, v));
    });
    const auto colors = ColorsOf(*ReduceToPalette(*source, TReductionKind::rkCube216, TDitherKind::dkNearest, 8, nullptr));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(GetRValue(colors[size_t(i)]), cases[i].level) << cases[i].value;
        EXPECT_EQ(GetBValue(colors[size_t(i)]), cases[i].level) << cases[i].value;
    }
}

TEST(ColorReduction, MonochromeNearestFollowsTheLuminanceThreshold) {
    // The factors keep each channel within a byte: x * 4 reaches 252 and y * 5 reaches 235, so the
    // expected values below need no clamping.
    auto source = MakeBitmap(64, 48, TPixelFormat::pf24bit, [](int x, int y) { return TColor(RGB(x * 4, y * 5, (x * y) % 256)); });
    auto result = ReduceToPalette(*source, TReductionKind::rkMonochrome, TDitherKind::dkNearest, 8, nullptr);
    for (int y = 0; y < 48; ++y) {
        const auto* row = static_cast<const uint8_t*>(result->ScanLine(y));
        for (int x = 0; x < 64; ++x) {
            const int r = x * 4, g = y * 5, b = (x * y) % 256;
            // The weights add up to 256 and 32512 is 127 * 256, so grey 127 just stays black at
            // index 0 while grey 128, at 32768, turns white at index 1.
            EXPECT_EQ(row[x], 77 * r + 150 * g + 29 * b > 32512 ? 1 : 0) << x << "," << y;
        }
    }
}

// ---------------------------------------------------------------- limits

TEST(ColorReduction, ReductionBitsAreKeptToOneToEight) {
    // All 600 pixels differ in colour, so even eight reduction bits force merging and the index
    // limits are really put to the test.
    auto source = MakeBitmap(30, 20, TPixelFormat::pf24bit, [](int x, int y) { return TColor(RGB(x * 8, y * 12, (x + y) * 5)); });
    const struct {
        int bits;
        size_t most;
    } cases[] = {{-3, 2}, {0, 2}, {1, 2}, {3, 8}, {8, 256}, {9, 256}, {40, 256}};
    for (const auto& c : cases) {
        auto result = ReduceToPalette(*source, TReductionKind::rkOctree, TDitherKind::dkNearest, c.bits, nullptr);
        std::set<int> indexes;
        for (int y = 0; y < result->Height(); ++y)
            for (int x = 0; x < result->Width(); ++x) indexes.insert(static_cast<const uint8_t*>(result->ScanLine(y))[x]);
        EXPECT_LE(indexes.size(), c.most) << c.bits;
        // The highest index is checked as well as the count, so the used colours must lie at the
        // front of the palette.
        EXPECT_LT(*indexes.rbegin(), int(c.most)) << c.bits;
        if (c.most == 256) {
            // The lower bound shows that 9 and 40 really act as 8; a fall back to fewer bits would
            // satisfy the upper limits unnoticed.
            EXPECT_GT(indexes.size(), 200u) << c.bits;
        }
    }
}

TEST(ColorReduction, TheSourceIsLeftAsItWas) {
    // The reduction works on 24-bit pixels, so a 32-bit source would reveal a conversion done in
    // place, both in its format and in its bytes.
    auto source = MakeBitmap(20, 10, TPixelFormat::pf32bit, [](int x, int y) { return TColor(RGB(x * 12, y * 25, 99)); });
    std::vector<uint8_t> before;
    for (int y = 0; y < 10; ++y) {
        // as_const selects read-only access to the rows. The 80 bytes are 20 pixels of 4, so the
        // fourth byte of each pixel is compared too.
        const auto* row = static_cast<const uint8_t*>(std::as_const(*source).ScanLine(y));
        before.insert(before.end(), row, row + 80);
    }
    for (TReductionKind kind : {TReductionKind::rkNone, TReductionKind::rkCube216, TReductionKind::rkOctree,
                                TReductionKind::rkOctreeKeepSystem, TReductionKind::rkGray256}) {
        auto result = ReduceToPalette(*source, kind, TDitherKind::dkFloydSteinberg, 8, nullptr);
        EXPECT_EQ(source->PixelFormat(), TPixelFormat::pf32bit) << int(kind);
        std::vector<uint8_t> after;
        for (int y = 0; y < 10; ++y) {
            const auto* row = static_cast<const uint8_t*>(std::as_const(*source).ScanLine(y));
            after.insert(after.end(), row, row + 80);
        }
        EXPECT_EQ(after, before) << int(kind);
        if (kind == TReductionKind::rkNone) {
            // Whatever the dither kind, a 24-bit copy.
            EXPECT_EQ(result->PixelFormat(), TPixelFormat::pf24bit);
            // Byte 5 * 3 + 2 is the red of pixel 5, which the source set to 5 * 12 = 60; this
            // shows that the copy carries the picture and not just the format.
            EXPECT_EQ(static_cast<const uint8_t*>(result->ScanLine(3))[5 * 3 + 2], 5 * 12);
        }
    }
}

TEST(ColorReduction, NoPaletteToReduceToGivesAnEmptyBitmap) {
    auto source = MakeBitmap(4, 4, TPixelFormat::pf24bit, [](int, int) { return clRed; });
    const struct {
        TReductionKind kind;
        TDitherKind dither;
    } cases[] = {
        {TReductionKind::rkCustomPalette, TDitherKind::dkNearest},
        {TReductionKind(10), TDitherKind::dkNearest},
        {TReductionKind::rkCube216, TDitherKind(7)},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TBitmap> result;
        EXPECT_NO_THROW(result = ReduceToPalette(*source, c.kind, c.dither, 8, nullptr));
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(result->Empty()) << int(c.kind) << " " << int(c.dither);
    }
}

TEST(ColorReduction, CustomPaletteIsACopy) {
    LOGPALETTE logPalette{};
    logPalette.palVersion = 0x300;
    logPalette.palNumEntries = 3;
    logPalette.palPalEntry[0] = {255, 0, 0, 0};
    logPalette.palPalEntry[1] = {0, 0, 255, 0};
    logPalette.palPalEntry[2] = {250, 250, 250, 0};
    HPALETTE palette = CreatePalette(&logPalette);
    // The pixels lie near the palette entries in reverse order, 2, 1, 0, so a result that merely
    // counted through the palette would fail. The first is grey 240, 10 below entry 2 in each
    // channel.
    auto source = MakeBitmap(3, 1, TPixelFormat::pf24bit, [](int x, int) { return x == 0 ? TColor(0xF0F0F0) : x == 1 ? TColor(RGB(0, 0, 200)) : TColor(RGB(200, 10, 10)); });
    const auto colors = ColorsOf(*ReduceToPalette(*source, TReductionKind::rkCustomPalette, TDitherKind::dkNearest, 8, palette));
    EXPECT_EQ(colors, (std::vector<TColor>{TColor(RGB(250, 250, 250)), TColor(RGB(0, 0, 255)), TColor(RGB(255, 0, 0))}));
    // Three entries can be read back only while the handle is alive, so the reduction must not
    // delete or take over the palette it is given.
    EXPECT_EQ(EntriesOf(palette).size(), 3u);  // still the caller's
    DeleteObject(palette);
}

}  // namespace
