// The colour lookups: the cube, grey and black-and-white rules and the fast
// lookup's inverse table over any palette.

#include <gtest/gtest.h>

#include <vector>

#include "GIFColorLookups.h"

namespace {

struct Answer {
    int index;
    int red, green, blue;
    bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << a.index << " (" << a.red << "," << a.green << "," << a.blue << ")";
}

Answer Ask(TColorLookup& lookup, int red, int green, int blue) {
    uint8_t r = 1, g = 1, b = 1;
    const int index = lookup.NearestIndex(uint8_t(red), uint8_t(green), uint8_t(blue), r, g, b);
    return {index, r, g, b};
}

TEST(ColorLookup, FixedLookupsFollowTheirRules) {
    TNetscapeColorLookup cube;
    TGrayScaleLookup gray;
    TMonochromeLookup mono;
    EXPECT_EQ(cube.ColorCount(), 216);
    EXPECT_EQ(gray.ColorCount(), 256);
    EXPECT_EQ(mono.ColorCount(), 2);

    struct Case {
        TColorLookup* lookup;
        int red, green, blue;
        Answer expected;
    };
    const Case cases[] = {
        {&cube, 0, 0, 0, {0, 0, 0, 0}},
        {&cube, 255, 255, 255, {215, 255, 255, 255}},
        // Levels are (c + 3) div 51: 47 is still level 0, 48 already 1,
        // 98 still 1 and 99 level 2; not the nearest level.
        {&cube, 47, 48, 98, {0 * 36 + 1 * 6 + 1, 0, 51, 51}},
        {&cube, 99, 0, 200, {2 * 36 + 0 + 3, 102, 0, 153}},
        {&gray, 0, 0, 0, {0, 0, 0, 0}},
        {&gray, 255, 255, 255, {255, 255, 255, 255}},
        // (77 × 200 + 150 × 100 + 29 × 50) >> 8 = 124.
        {&gray, 200, 100, 50, {124, 124, 124, 124}},
        {&mono, 0, 0, 0, {0, 0, 0, 0}},
        {&mono, 255, 255, 255, {1, 255, 255, 255}},
        // 256 × 127 is not above 127 × 256; 256 × 128 is.
        {&mono, 127, 127, 127, {0, 0, 0, 0}},
        {&mono, 128, 128, 128, {1, 255, 255, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ask(*c.lookup, c.red, c.green, c.blue), c.expected)
            << c.lookup->ClassName() << " (" << c.red << "," << c.green << "," << c.blue << ")";
}

HPALETTE PaletteOf(const std::vector<PALETTEENTRY>& entries) {
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = WORD(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) palette.palPalEntry[i] = entries[i];
    return CreatePalette(&palette);
}

struct PaletteHandle {
    HPALETTE handle;
    explicit PaletteHandle(const std::vector<PALETTEENTRY>& entries) : handle(PaletteOf(entries)) {}
    ~PaletteHandle() { DeleteObject(handle); }
};

TEST(ColorLookup, FastLookupSearchesOncePerColourCell) {
    PaletteHandle palette(
        {{0, 0, 0, 0}, {200, 0, 0, 0}, {200, 0, 0, 0}, {0, 0, 100, 0}, {16, 0, 0, 0}, {24, 8, 8, 0}});
    TFastColorLookup lookup(palette.handle);
    EXPECT_EQ(lookup.ColorCount(), 6);
    // Two entries of one colour: the lower index answers.
    EXPECT_EQ(Ask(lookup, 200, 0, 0), (Answer{1, 200, 0, 0}));
    // Not in the palette: the smallest sum of differences, the lowest index
    // on a tie (0 and 3 are both 50 away).
    EXPECT_EQ(Ask(lookup, 0, 0, 50), (Answer{0, 0, 0, 0}));
    EXPECT_EQ(Ask(lookup, 0, 0, 90), (Answer{3, 0, 0, 100}));
    // (9, 0, 0) is found nearest to index 4 and decides its whole cell
    // (8..15, 0..7, 0..7): (8, 7, 7), nearer to index 5, still gets 4.
    EXPECT_EQ(Ask(lookup, 9, 0, 0), (Answer{4, 16, 0, 0}));
    EXPECT_EQ(Ask(lookup, 8, 7, 7), (Answer{4, 16, 0, 0}));
    // A cell seeded by a palette entry answers it without a search:
    // (23, 7, 7) is nearer to index 5, but index 4 seeded its cell.
    EXPECT_EQ(Ask(lookup, 23, 7, 7), (Answer{4, 16, 0, 0}));
}

TEST(ColorLookup, FastLookupWithoutEntriesHasNoColours) {
    TFastColorLookup none(nullptr);
    EXPECT_EQ(none.ColorCount(), 0);
    PaletteHandle palette({{1, 2, 3, 0}});
    TFastColorLookup one(palette.handle);
    EXPECT_EQ(one.ColorCount(), 1);
    EXPECT_EQ(Ask(one, 255, 255, 255), (Answer{0, 1, 2, 3}));
}

}  // namespace
