// The ditherers: the serpentine walk, each kernel's weights in both
// directions and at the picture's edges, skipped pixels and clamping.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "GIFColorLookups.h"

namespace {

// Answers black for the bright seed pixel and every other colour as itself,
// so that only the seed's error is spread; remembers the red value asked for.
class SeedLookup : public TColorLookup {
public:
    SeedLookup() : TColorLookup(nullptr) { colorCount_ = 256; }
    uint8_t NearestIndex(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                         uint8_t& outBlue) override {
        lastRed = red;
        const bool seed = red >= 150;
        outRed = seed ? 0 : red;
        outGreen = green;
        outBlue = blue;
        return red;
    }
    int lastRed = -1;
};

// Always the same colour.
class FixedLookup : public TColorLookup {
public:
    explicit FixedLookup(uint8_t value) : TColorLookup(nullptr), value_(value) { colorCount_ = 1; }
    uint8_t NearestIndex(uint8_t red, uint8_t, uint8_t, uint8_t& outRed, uint8_t& outGreen,
                         uint8_t& outBlue) override {
        asked.push_back(red);
        outRed = outGreen = outBlue = value_;
        return 0;
    }
    std::vector<int> asked;

private:
    uint8_t value_;
};

struct Weight {
    int row;     // rows below the seed
    int offset;  // columns ahead (+) or behind (-) in the seed row's direction
    int weight;
};

struct Kernel {
    const char* name;
    std::function<std::unique_ptr<TDitherEngine>(int width, TColorLookup* lookup)> create;
    int divisor;
    std::vector<Weight> weights;
};

template <class T>
std::unique_ptr<TDitherEngine> Make(int width, TColorLookup* lookup) {
    return std::make_unique<T>(width, lookup);
}

// The kernels whose weights land where they say (Floyd-Steinberg, whose
// cells work otherwise, has a test of its own).
const std::vector<Kernel>& Kernels() {
    static const std::vector<Kernel> kernels = {
        {"Stucki", Make<TStuckiDitherer>, 42,
         {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
          {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}},
        {"Sierra", Make<TSierraDitherer>, 32,
         {{0, 1, 5}, {0, 2, 3}, {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
          {2, -1, 2}, {2, 0, 3}, {2, 1, 2}}},
        {"Jarvis-Judice-Ninke", Make<TJaJuNiDitherer>, 48,
         {{0, 1, 7}, {0, 2, 5}, {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
          {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}},
        {"Stevenson-Arce", Make<TSteveArcheDitherer>, 200,
         {{0, 2, 32}, {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16}, {2, -2, 12}, {2, 0, 26},
          {2, 2, 12}, {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}},
        {"Burkes", Make<TBurkesDitherer>, 32,
         {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}},
    };
    return kernels;
}

using Grid = std::map<std::pair<int, int>, int>;  // (x, y) -> red value asked for

// Walks `rows` rows of `width` pixels, all black but the seed, and records
// the red value each pixel reached the lookup with. Checks the walk's order
// on the way: left to right first, then alternating.
Grid Walk(TDitherEngine& ditherer, SeedLookup& lookup, int width, int rows, int seedX, int seedY, int seed,
          int skipX = -1, int skipY = -1) {
    Grid grid;
    for (int y = 0; y < rows; ++y) {
        const int step = y % 2 == 0 ? 1 : -1;
        EXPECT_EQ(ditherer.Direction(), step);
        EXPECT_EQ(ditherer.Column(), step > 0 ? 0 : width - 1);
        int expectedX = step > 0 ? 0 : width - 1;
        for (int x = ditherer.Column(); x >= 0 && x < width; x = ditherer.Column(), expectedX += step) {
            EXPECT_EQ(x, expectedX);
            if (x == skipX && y == skipY) {
                ditherer.SkipPixel();
                continue;
            }
            uint8_t r, g, b;
            const int value = x == seedX && y == seedY ? seed : 0;
            ditherer.DitherPixel(uint8_t(value), 0, 0, r, g, b);
            grid[{x, y}] = lookup.lastRed;
        }
        EXPECT_EQ(expectedX, step > 0 ? width : -1);
        ditherer.StartNextRow();
    }
    return grid;
}

// The seed's error is divisor × 15 at most 255, so that every pixel it
// reaches gets weight × (seed div divisor) exactly.
int SeedFor(const Kernel& kernel) { return kernel.divisor * (255 / kernel.divisor); }

TEST(Dither, KernelsSpreadTheirWeightsAheadInEachRowsDirection) {
    struct Placement {
        int width, seedX, seedY;
    };
    // Rows 0 run to the right, rows 1 to the left; narrow pictures put
    // weights beside the picture, in margin cells that must not come back.
    const Placement placements[] = {{9, 4, 0}, {9, 4, 1}, {1, 0, 0}, {1, 0, 1}, {2, 0, 0}, {2, 1, 1}, {3, 2, 1}};
    for (const Kernel& kernel : Kernels()) {
        for (const Placement& p : placements) {
            SCOPED_TRACE(std::string(kernel.name) + " width " + std::to_string(p.width) + " seed at (" +
                         std::to_string(p.seedX) + ", " + std::to_string(p.seedY) + ")");
            SeedLookup lookup;
            auto ditherer = kernel.create(p.width, &lookup);
            const int seed = SeedFor(kernel);
            const int rows = p.seedY + 5;
            Grid actual = Walk(*ditherer, lookup, p.width, rows, p.seedX, p.seedY, seed);

            Grid expected;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < p.width; ++x) expected[{x, y}] = 0;
            expected[{p.seedX, p.seedY}] = seed;
            const int ahead = p.seedY % 2 == 0 ? 1 : -1;
            for (const Weight& w : kernel.weights) {
                const int x = p.seedX + ahead * w.offset;
                if (x >= 0 && x < p.width) expected[{x, p.seedY + w.row}] = w.weight * (seed / kernel.divisor);
            }
            EXPECT_EQ(actual, expected);
        }
    }
}

// Floyd-Steinberg reads the cell of its own column (column x left to right,
// x + 2 right to left), and a pixel without error leaves the cell and the
// pending values as they are. With the seed's error of 240 at (4, 0): 7/16
// to the next pixel; the 3/16 cell is read again every other row, since no
// pixel after it has an error; the 5/16 wait in the pending values until the
// row ends and land in cell 9, which column 7 of the row below reads and the
// end of the row after that overwrites; the 1/16 go.
TEST(Dither, FloydSteinbergCellsAndErrorFreePixels) {
    SeedLookup lookup;
    TFloydSteinbergDitherer ditherer(9, &lookup);
    const Grid actual = Walk(ditherer, lookup, 9, 5, 4, 0, 240);
    Grid expected;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) expected[{x, y}] = 0;
    expected[{4, 0}] = 240;
    expected[{5, 0}] = 105;
    for (int y : {1, 3}) expected[{2, y}] = 45;
    expected[{7, 1}] = 75;
    for (int y : {2, 4}) expected[{4, y}] = 45;
    EXPECT_EQ(actual, expected);

    // One pixel wide, the row below reads cell 2 and the seed's own cell 0
    // comes back on the next left-to-right row.
    SeedLookup narrowLookup;
    TFloydSteinbergDitherer narrow(1, &narrowLookup);
    EXPECT_EQ(Walk(narrow, narrowLookup, 1, 3, 0, 0, 240), (Grid{{{0, 0}, 240}, {{0, 1}, 0}, {{0, 2}, 45}}));
}

TEST(Dither, NearestColourCarriesNoError) {
    TNetscapeColorLookup cube;
    TDitherEngine nearest(3, &cube);
    for (int y = 0; y < 4; ++y) {
        for (int x = nearest.Column(); x >= 0 && x < 3; x = nearest.Column()) {
            uint8_t r, g, b;
            EXPECT_EQ(nearest.DitherPixel(20, 20, 20, r, g, b), 0);
            EXPECT_EQ(r, 0);
        }
        nearest.StartNextRow();
    }
}

// After a skipped pixel the row's cells lag one column: the next pixel
// reads the cell the skipped one would have read.
TEST(Dither, SkippedPixelLeavesItsCellToTheNextPixel) {
    for (const Kernel& kernel : Kernels()) {
        SCOPED_TRACE(kernel.name);
        SeedLookup lookup;
        auto ditherer = kernel.create(9, &lookup);
        const int seed = SeedFor(kernel);
        // The seed at (4, 0) reaches row 1, which runs to the left; (6, 1)
        // is skipped.
        Grid actual = Walk(*ditherer, lookup, 9, 2, 4, 0, seed, 6, 1);
        const int unit = seed / kernel.divisor;
        std::map<int, int> nextRow;
        for (const Weight& w : kernel.weights)
            if (w.row == 1) nextRow[4 + w.offset] = w.weight * unit;
        for (int x = 0; x < 9; ++x) {
            if (x == 6) continue;
            // Columns left of the skipped one read the cell one to the right.
            const int cellColumn = x < 6 ? x + 1 : x;
            EXPECT_EQ((actual[{x, 1}]), nextRow.count(cellColumn) ? nextRow[cellColumn] : 0) << "column " << x;
        }
    }
}

TEST(Dither, ValuesAreClampedBeforeTheLookupAndTheErrorTakenFromThem) {
    // Black for everything: 255 leaves an error of 255, whose 7/16 push 250
    // past 255; the error of the clamped 255 is again 255, not 362.
    FixedLookup black(0);
    TFloydSteinbergDitherer up(3, &black);
    uint8_t r, g, b;
    for (int value : {255, 250, 0}) up.DitherPixel(uint8_t(value), 0, 0, r, g, b);
    EXPECT_EQ(black.asked, (std::vector<int>{255, 255, (7 * 255 + 8) / 16}));
    // White for everything: 0 leaves an error of -255 that drives the next
    // pixel below 0.
    FixedLookup white(255);
    TStuckiDitherer down(3, &white);
    for (int value : {0, 0, 0}) down.DitherPixel(uint8_t(value), 0, 0, r, g, b);
    EXPECT_EQ(white.asked[1], 0);
}

}  // namespace
