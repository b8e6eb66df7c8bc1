// Row converters of palette indices and grey levels without a 16-bit side,
// and of 16-bit indices: packing between depths, rescaling, byte order and
// the column mask.

#include <gtest/gtest.h>

#include "ColorTestSupport.h"

namespace {

using namespace color_test;
using CM = TColorModel;

struct IndexCase {
    const char* name;
    CM model;
    uint8_t sourceBits, targetBits;
    bool swap;
    Bytes source;
    uint32_t count;
    uint8_t mask;
    uint8_t fill;
    Bytes expected;  // the whole target row
};

void RunCases(std::initializer_list<IndexCase> cases) {
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.name);
        TColorManager manager;
        manager.SetSourceModel(c.model);
        manager.SetTargetModel(c.model);
        manager.SetSourceSampleBits(c.sourceBits);
        manager.SetTargetSampleBits(c.targetBits);
        if (c.swap) manager.SourceFlags.Include(TConversionFlag::cfSwapBytes);
        EXPECT_EQ(Convert(manager, {c.source}, c.expected.size(), c.count, c.mask, c.fill), c.expected);
    }
}

TEST(RowConverterIndexTest, RepacksAndRescalesIndices) {
    RunCases({
        // Values 0, 1, 2, 3 widened to 4 bits become 0, 5, 10, 15.
        {"2 to 4 bits", CM::cmIndexed, 2, 4, false, {0b00011011}, 4, 0xFF, 0x00, {0x05, 0xAF}},
        {"1 to 8 bits", CM::cmIndexed, 1, 8, false, {0b10000000}, 2, 0xFF, 0x77, {255, 0}},
        {"8 to 4 bits", CM::cmGray, 8, 4, false, {255, 17, 16}, 3, 0xFF, 0x00, {0xF1, 0x00}},
        {"4 to 1 bit", CM::cmIndexed, 4, 1, false, {0xF0, 0x7F}, 4, 0xFF, 0x00, {0b10010000}},
        // Equal depths and every pixel: the row's bytes are copied as they stand.
        {"4 bits copied", CM::cmIndexed, 4, 4, false, {0x12, 0x34, 0x56}, 3, 0xFF, 0xEE, {0x12, 0x34, 0xEE}},
        // A skipped pixel keeps its field; the other half of the byte is kept.
        {"4 bits masked", CM::cmIndexed, 4, 4, false, {0x9A}, 3, 0x40, 0x11, {0x19, 0x11}},
        {"2 to 4 bits masked", CM::cmIndexed, 2, 4, false, {0b11100000}, 3, 0xA0, 0x00, {0xF0, 0xA0}},
        {"8 bits masked", CM::cmGray, 8, 8, false, {5, 6}, 4, 0x30, 0xEE, {0xEE, 0xEE, 5, 6}},
        // Source depths that do not divide 8 run on as one bit stream.
        {"12 to 8 bits", CM::cmIndexed, 12, 8, false, {0xFF, 0xF0, 0x01}, 2, 0xFF, 0x00, {255, 0}},
        // 2- and 3-bit targets are 4-bit pixels: values 5 and 6 of 3 bits
        // become 10 and 12; 2-bit values 0 to 3 become 0, 5, 10, 15.
        {"3 to 3 bits masked", CM::cmIndexed, 3, 3, false, {0b10111000}, 3, 0x60, 0x00, {0x0A, 0xC0}},
        {"2 to 2 bits", CM::cmIndexed, 2, 2, false, {0b00011011}, 4, 0xFF, 0x00, {0x05, 0xAF}},
    });
}

TEST(RowConverterIndexTest, SixteenBitIndices) {
    RunCases({
        // Three values into 4 bits: high and low half of the first byte, the
        // high half of the second; the low half of the second is kept.
        {"16 to 4 bits", CM::cmIndexed, 16, 4, false, Words({0xFFFF, 0x0000, 0x8888}), 3, 0xFF, 0x0F, {0xF0, 0x8F}},
        {"16 to 8 bits swapped", CM::cmIndexed, 16, 8, true, Words({0x00FF, 0xFFFF}), 2, 0xFF, 0, {254, 255}},
        {"16 to 2 bits widened to 4", CM::cmIndexed, 16, 2, false, Words({0xFFFF, 0x5555}), 2, 0xFF, 0, {0xF5}},
        // 16 to 16 bits: copied, swapped, or pixel by pixel under the mask.
        {"16 to 16 bits", CM::cmIndexed, 16, 16, false, Words({0x1234, 0xFFFF}), 2, 0xFF, 0, Words({0x1234, 0xFFFF})},
        {"16 to 16 bits swapped", CM::cmIndexed, 16, 16, true, Words({0x1234}), 1, 0xFF, 0, Words({0x3412})},
        {"16 to 16 bits masked", CM::cmIndexed, 16, 16, false, Words({0xABCD}), 2, 0x40, 0x11,
         {0x11, 0x11, 0xCD, 0xAB}},
        // Into 16 bits as v * 65535 div (2^S - 1).
        {"1 to 16 bits", CM::cmIndexed, 1, 16, false, {0b10000000}, 2, 0xFF, 0, Words({0xFFFF, 0})},
        {"4 to 16 bits", CM::cmIndexed, 4, 16, false, {0x5F}, 2, 0xFF, 0, Words({21845, 65535})},
        {"8 to 16 bits masked", CM::cmIndexed, 8, 16, false, {1}, 2, 0x40, 0x11, {0x11, 0x11, 0x01, 0x01}},
    });
}

}  // namespace
