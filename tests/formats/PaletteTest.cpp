// Palettes from a file's colour table and grey ramps.

#include <gtest/gtest.h>

#include "ColorTestSupport.h"

namespace {

using namespace color_test;
using PS = TPaletteSource;

// Palette entries with equal samples let the tests below name an entry by one number.
Entry Grey(uint8_t level) { return {level, level, level}; }

TEST(PaletteTest, RawLayoutsAndChannelOrder) {
    struct Case {
        const char* name;
        PS layout;
        // Interleaved layouts use one buffer, planar ones a buffer for each colour.
        std::vector<Bytes> data;
        uint32_t count;
        // This matters for the interleaved layouts: the "planes" case sets it and still expects
        // red from the first plane.
        bool blueFirst;
        // Swapping is visible only in a value whose bytes differ. The red plane's 0x00FF gives 255
        // * 255 div 65535 = 0, and swapped to 0xFF00 it gives 254, while 0xFFFF and 0x8080 read
        // the same both ways.
        bool swap;
        std::vector<Entry> expected;
    };
    const Bytes planeR = {1, 4}, planeG = {2, 5}, planeB = {3, 6};
    const Case cases[] = {
        {"triple, red first", PS::psTriple8, {{1, 2, 3}}, 1, false, false, {{1, 2, 3}}},
        {"triple, blue first", PS::psTriple8, {{1, 2, 3}}, 1, true, false, {{3, 2, 1}}},
        {"quad skips the fourth byte", PS::psQuad8, {{1, 2, 3, 99, 4, 5, 6, 99}}, 2, true, false,
         {{3, 2, 1}, {6, 5, 4}}},
        {"planes", PS::psPlanar8, {planeR, planeG, planeB}, 2, true, false, {{1, 2, 3}, {4, 5, 6}}},
        {"planar quad reads three planes", PS::psPlanarQuad8, {planeR, planeG, planeB}, 2, false, false,
         {{1, 2, 3}, {4, 5, 6}}},
        // 16-bit values become v * 255 div 65535 after the optional swap.
        {"16-bit planes", PS::psPlanar16, {{0xFF, 0x00}, Words({0xFFFF}), Words({0x8080})}, 1, false, false,
         {{0, 255, 128}}},
        {"16-bit planes swapped", PS::psPlanar16, {{0xFF, 0x00}, Words({0xFFFF}), Words({0x8080})}, 1, false, true,
         {{254, 255, 128}}},
        {"16-bit quad", PS::psQuad16, {Words({0xFFFF, 0x8080, 0, 0x1234})}, 1, false, false, {{255, 128, 0}}},
        {"16-bit triple, blue first", PS::psTriple16, {Words({0xFFFF, 0x8080, 0})}, 1, true, false, {{0, 128, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TColorManager manager;
        if (c.swap) manager.SourceFlags.Include(TConversionFlag::cfSwapBytes);
        std::vector<const void*> pointers;
        // Bare pointers are passed without sizes, so the entry count is all that bounds the
        // reading. Each buffer must hold that many entries and outlive the call.
        for (const Bytes& plane : c.data) pointers.push_back(plane.data());
        EXPECT_EQ(EntriesOf(manager.BuildColorPalette(pointers, c.layout, c.count, c.blueFirst)), c.expected);
    }
}

TEST(PaletteTest, AtMost256EntriesAreReadAndMade) {
    TColorManager manager;
    Bytes table(300 * 3);
    // Entry k is the grey level k, wrapping to 0 at entry 256, so the last entry made can be told
    // from those that should be dropped.
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i / 3);
    const auto entries = EntriesOf(manager.BuildColorPalette({table.data()}, PS::psTriple8, 300, false));
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(entries[255], Grey(255));
}

// The expected levels fit 255 * (v / 255)^(1 / 2.2), rounded: 10 gives about 58.5 and so 59, 20
// gives 80 and 30 gives 96.
TEST(PaletteTest, GammaCorrectsEveryColourValue) {
    TColorManager manager;
    manager.TargetFlags.Include(TConversionFlag::cfGamma);
    const Bytes table = {10, 20, 30};
    EXPECT_EQ(EntriesOf(manager.BuildColorPalette({table.data()}, PS::psTriple8, 1, false)),
              (std::vector<Entry>{{59, 80, 96}}));
    // These words are 10, 20 and 30 times 257, which scale down to exactly the 8-bit values above.
    // The same result shows that gamma is applied after the scaling.
    const Bytes words = Words({0x0A0A, 0x1414, 0x1E1E});
    EXPECT_EQ(EntriesOf(manager.BuildColorPalette({words.data()}, PS::psTriple16, 1, false)),
              (std::vector<Entry>{{59, 80, 96}}));
}

// The palette is made for target indices, so entry i shows the source index i * source maximum div
// target maximum. From 2 to 4 bits, entries 0 to 4 show source index 0, entry 5 shows 5 * 3 div 15
// = 1, and entry 15 shows 3.
TEST(PaletteTest, EntriesMoveToTheTargetIndexDepth) {
    struct Case {
        const char* name;
        uint8_t sourceBits, targetBits;
        uint32_t count;
        std::vector<uint8_t> expectedLevels;  // grey level of each entry
    };
    // Raw entry k is the grey level k + 1, so that black marks entries left empty.
    const Case cases[] = {
        {"same depth keeps the count", 8, 8, 3, {1, 2, 3}},
        {"1 to 4 bits", 1, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
        {"2 to 4 bits", 2, 4, 4, {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4}},
        {"8 to 1 bit", 8, 1, 256, {1, 0}},  // raw entry 255 holds level 256, that is 0
        // A 2-bit target is a 4-bit pixel: 4-bit indices stay as they are,
        // and 1-bit ones widen to 4 bits.
        {"4 to 2 bits", 4, 2, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"short table widened", 1, 2, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TColorManager manager;
        manager.SetSourceSampleBits(c.sourceBits);
        manager.SetTargetSampleBits(c.targetBits);
        Bytes table;
        // Three equal bytes make one grey entry. The cast wraps k = 255 to level 0, which is why
        // the 8 to 1 bit case expects black for its second entry.
        for (uint32_t k = 0; k < c.count; ++k) table.insert(table.end(), 3, static_cast<uint8_t>(k + 1));
        std::vector<Entry> expected;
        for (uint8_t level : c.expectedLevels) expected.push_back(Grey(level));
        EXPECT_EQ(EntriesOf(manager.BuildColorPalette({table.data()}, PS::psTriple8, c.count, false)), expected);
    }
}

TEST(PaletteTest, SixteenBitIndicesNarrowWithinTheTable) {
    TColorManager manager;
    manager.SetSourceSampleBits(16);
    manager.SetTargetSampleBits(8);
    // A full 16-bit colour map: entry i of the palette shows index i * 257.
    std::vector<uint16_t> red(65536);
    // Index i * 257 scales to i * 257 * 255 div 65535 = i. Taking the first 256 entries instead
    // would give red 0 throughout, since even 255 * 255 div 65535 is 0.
    for (uint32_t k = 0; k < red.size(); ++k) red[k] = static_cast<uint16_t>(k);
    const std::vector<uint16_t> zero(65536, 0);
    auto entries = EntriesOf(manager.BuildColorPalette({red.data(), zero.data(), zero.data()}, PS::psPlanar16,
                                                       65536, false));
    ASSERT_EQ(entries.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(entries[i].red, i) << i;

    // A map of only 256 entries is never read past its end: the indices it
    // lacks stay black.
    const std::vector<uint16_t> shortMap(256, 0xFFFF);
    entries = EntriesOf(manager.BuildColorPalette({shortMap.data(), shortMap.data(), shortMap.data()},
                                                  PS::psPlanar16, 256, false));
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(entries[0], Grey(255));
    // Entry 1 asks for index 257, just past the 256 entries given, while entry 0 asks for index 0
    // and shows its white.
    EXPECT_EQ(entries[1], Grey(0));
}

TEST(PaletteTest, UnknownLayoutGivesBlackEntries) {
    TColorManager manager;
    // The bytes are not zero, so the black entry below shows that they were not used. The stated
    // count still decides how many entries are made.
    const Bytes table = {1, 2, 3};
    EXPECT_EQ(EntriesOf(manager.BuildColorPalette({table.data()}, static_cast<PS>(8), 1, false)),
              (std::vector<Entry>{Grey(0)}));
}

TEST(PaletteTest, PlanarLayoutsNeedThreePlanes) {
    TColorManager manager;
    const Bytes table = {1, 2, 3};
    // One pointer is passed where three planes are needed. The call must throw instead of reaching
    // for planes that the list does not hold.
    EXPECT_THROW(manager.BuildColorPalette({table.data()}, PS::psPlanar8, 1, false), EColorConversionError);
}

TEST(PaletteTest, GreyRamps) {
    struct Case {
        const char* name;
        // The pixel depth is the product of these two, up to 8 bits: 8 bits of three samples still
        // make 256 entries, and two 2-bit samples make 16.
        uint8_t bits, samples;
        // Reversal takes the ramp from 255 down, so entry 1 of a 4-bit ramp changes from 17 to 255
        // - 17 = 238.
        bool minimumIsWhite;
        size_t entries;
        std::vector<std::pair<size_t, uint8_t>> levels;  // entry, grey level
    };
    const Case cases[] = {
        {"1 bit", 1, 1, false, 2, {{0, 0}, {1, 255}}},
        {"1 bit reversed", 1, 1, true, 2, {{0, 255}, {1, 0}}},
        // 2- and 3-bit greys are 4-bit pixels, their values widened to 4
        // bits: 2-bit values 1, 2, 3 are entries 5, 10 and 15.
        {"2 bits", 2, 1, false, 16, {{5, 85}, {10, 170}, {15, 255}}},
        {"3 bits", 3, 1, false, 16, {{0, 0}, {15, 255}}},
        {"4 bits", 4, 1, false, 16, {{0, 0}, {1, 17}, {15, 255}}},
        {"4 bits reversed", 4, 1, true, 16, {{0, 255}, {1, 238}, {15, 0}}},
        {"8 bits of three samples capped", 8, 3, false, 256, {{0, 0}, {128, 128}, {255, 255}}},
        {"two 2-bit samples", 2, 2, false, 16, {{1, 17}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case keeps the depth and sample count of one from reaching the
        // next.
        TColorManager manager;
        manager.SetTargetSampleBits(c.bits);
        manager.SetTargetSampleCount(c.samples);
        const auto entries = EntriesOf(manager.BuildGrayPalette(c.minimumIsWhite));
        // The size is asserted first because the loop below indexes the entries directly.
        ASSERT_EQ(entries.size(), c.entries);
        for (const auto& [index, level] : c.levels) EXPECT_EQ(entries[index], Grey(level)) << "entry " << index;
    }
}

TEST(PaletteTest, GreyRampWithGamma) {
    TColorManager manager;
    manager.SetTargetSampleCount(1);
    manager.TargetFlags.Include(TConversionFlag::cfGamma);
    const auto entries = EntriesOf(manager.BuildGrayPalette(false));
    ASSERT_EQ(entries.size(), 256u);
    // Level 128 becomes 255 * (128 / 255)^(1 / 2.2), about 186.4, while the white end of the ramp
    // stays at 255.
    EXPECT_EQ(entries[128], Grey(186));
    EXPECT_EQ(entries[255], Grey(255));
}

}  // namespace
