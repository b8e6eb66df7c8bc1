// The converters against the bitmap row of the target side: for every pair
// of colour models, sample counts and bit depths from 1 to 16, the chosen
// converter writes no byte beyond a row of the pixel format the target side
// implies, or the selection raises. The bytes after the row are a guard,
// poisoned for AddressSanitizer when the tests are built with it.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ColorManager.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define POISON(address, size) ((void)(address), (void)(size))
#define UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

using CM = TColorModel;

constexpr uint32_t Pixels = 13;  // not a multiple of 2, 4 or 8
constexpr size_t GuardBytes = 32;
constexpr uint8_t GuardValue = 0xA5;

bool IndexLike(CM model) { return model == CM::cmIndexed || model == CM::cmGray; }

// Bits of one pixel of the bitmap a reader makes for the target side. Index
// and grey converters write one sample per pixel, whatever the sample count,
// so their row is that of one sample.
int TargetRowBits(const TColorManager& manager) {
    if (!IndexLike(manager.TargetModel())) return BitsPerPixelOf(manager.PixelFormatOf(1));
    static TColorManager oneSample;
    oneSample.SetTargetSampleCount(1);
    oneSample.SetTargetSampleBits(manager.TargetSampleBits());
    return BitsPerPixelOf(oneSample.PixelFormatOf(1));
}

struct Outcome {
    int converted = 0, refused = 0;
};

// One selection and one row; false when a byte past the row was written.
bool RowStaysInside(TColorManager& manager, const std::vector<const void*>& source, Outcome& outcome) {
    const size_t rowBytes = (size_t(Pixels) * size_t(TargetRowBits(manager)) + 7) / 8;
    std::unique_ptr<uint8_t[]> target(new uint8_t[rowBytes + GuardBytes]);
    std::fill_n(target.get(), rowBytes + GuardBytes, GuardValue);
    POISON(target.get() + rowBytes, GuardBytes);
    try {
        manager.ConvertLine(source, target.get(), Pixels, 0xFF);
    } catch (const EColorConversionError&) {
        UNPOISON(target.get() + rowBytes, GuardBytes);
        ++outcome.refused;
        return true;
    }
    UNPOISON(target.get() + rowBytes, GuardBytes);
    ++outcome.converted;
    for (size_t i = rowBytes; i < rowBytes + GuardBytes; ++i)
        if (target[i] != GuardValue) return false;
    return true;
}

// Both sides of one model and one sample.
void SetOneSampleSides(TColorManager& manager, CM model, uint8_t sourceBits, uint8_t targetBits) {
    manager.SetSourceModel(model);
    manager.SetTargetModel(model);
    manager.SetSourceSampleCount(1);
    manager.SetTargetSampleCount(1);
    manager.SetSourceSampleBits(sourceBits);
    manager.SetTargetSampleBits(targetBits);
}

}  // namespace

TEST(ConverterRowBounds, EveryChosenConverterWritesWithinItsTargetRow) {
    const CM targets[] = {CM::cmIndexed, CM::cmGray, CM::cmGrayAlpha, CM::cmRGB,
                          CM::cmRGBA,    CM::cmBGR,  CM::cmBGRA};
    // Sources far larger than any row reads: four planes of 16-bit samples,
    // or the same bytes interleaved.
    std::vector<uint8_t> samples(size_t(Pixels) * 4 * 2 * 4, 0x5A);
    const std::vector<const void*> interleaved{samples.data()};
    std::vector<const void*> planes;
    for (int p = 0; p < 4; ++p) planes.push_back(samples.data() + size_t(p) * Pixels * 8);
    Outcome outcome;
    for (int source = 0; source <= int(CM::cmPhotoYCC); ++source)
        for (CM target : targets) {
            // One manager for the pair: every change of a side chooses again.
            TColorManager manager;
            manager.SetSourceModel(CM(source));
            manager.SetTargetModel(target);
            for (uint8_t sourceCount = 1; sourceCount <= 4; ++sourceCount)
                for (uint8_t targetCount = 1; targetCount <= 4; ++targetCount)
                    for (uint8_t sourceBits = 1; sourceBits <= 16; ++sourceBits)
                        for (uint8_t targetBits = 1; targetBits <= 16; ++targetBits) {
                            manager.SetSourceSampleCount(sourceCount);
                            manager.SetTargetSampleCount(targetCount);
                            manager.SetSourceSampleBits(sourceBits);
                            manager.SetTargetSampleBits(targetBits);
                            auto describe = [&](const std::vector<const void*>& pointers) {
                                return testing::Message()
                                       << "source model " << source << " x" << int(sourceCount) << " of "
                                       << int(sourceBits) << " bits, target model " << int(target) << " x"
                                       << int(targetCount) << " of " << int(targetBits) << " bits, "
                                       << pointers.size() << " pointers";
                            };
                            const int refusedBefore = outcome.refused;
                            ASSERT_TRUE(RowStaysInside(manager, interleaved, outcome)) << describe(interleaved);
                            // A refusal of the sides does not depend on the
                            // pointers: planes are tried where a converter was found.
                            if (outcome.refused == refusedBefore) {
                                ASSERT_TRUE(RowStaysInside(manager, planes, outcome)) << describe(planes);
                            }
                        }
        }
    // Both outcomes occur: the table is no list of refusals.
    EXPECT_GT(outcome.converted, 1000);
    EXPECT_GT(outcome.refused, 1000);
}

TEST(ConverterRowBounds, WiderPixelsStopAtTheRowAndDepthsThatWiden) {
    // 12-bit grey into the 8-bit row of a 64-pixel picture once copied 96
    // bytes: the copy stops at the 42 whole pixels (63 bytes) the row holds.
    TColorManager grey12;
    SetOneSampleSides(grey12, CM::cmGray, 12, 12);
    std::vector<uint8_t> source(256, 0xFF), row(64 + GuardBytes, 0);
    grey12.ConvertLine({source.data()}, row.data(), 64, 0xFF);
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 63), std::vector<uint8_t>(63, 255));
    EXPECT_EQ(std::vector<uint8_t>(row.begin() + 63, row.end()), std::vector<uint8_t>(GuardBytes + 1, 0));

    // 16-bit colour into the 24-bit row of a 4-pixel picture: the two pixels
    // that fit; the same call into a row of the caller's size converts all.
    TColorManager wide;
    wide.SetTargetSampleBits(16);
    const uint8_t rgb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<uint8_t> bitmapRow(12 + GuardBytes, 0xEE), ownRow(24, 0xEE);
    wide.ConvertLine({rgb}, bitmapRow.data(), 4, 0xFF);
    EXPECT_EQ(bitmapRow[11], 4);  // the high byte of the red sample of pixel 1: 4 * 257
    EXPECT_EQ(std::vector<uint8_t>(bitmapRow.begin() + 12, bitmapRow.end()), std::vector<uint8_t>(GuardBytes, 0xEE));
    wide.ConvertLine({rgb}, std::span<uint8_t>(ownRow), 4, 0xFF);
    EXPECT_EQ(ownRow[22], 10);  // pixel 3's red: 10 * 257
    EXPECT_EQ(ownRow[23], 10);

    // Index fields of 6 bits have no bitmap row: nothing is written.
    TColorManager six;
    SetOneSampleSides(six, CM::cmIndexed, 6, 6);
    std::vector<uint8_t> untouched(16, 0xEE);
    six.ConvertLine({source.data()}, untouched.data(), 8, 0xFF);
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0xEE));

    TColorManager twoBits;
    SetOneSampleSides(twoBits, CM::cmIndexed, 2, 2);
    EXPECT_EQ(twoBits.PixelFormatOf(1), TPixelFormat::pf4bit);
    const uint8_t values[] = {0b00011011};
    uint8_t pixels[2] = {};
    twoBits.ConvertLine({values}, pixels, 4, 0xFF);
    EXPECT_EQ(pixels[0], 0x05);
    EXPECT_EQ(pixels[1], 0xAF);
}
