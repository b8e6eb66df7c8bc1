// Row converters of the colour models: red-green-blue in either order, grey,
// CMYK, L*a*b*, YCbCr and PhotoYCC, with the column mask.

#include <gtest/gtest.h>

#include "ColorTestSupport.h"

namespace {

using namespace color_test;
using CM = TColorModel;
using CF = TConversionFlag;

// A single entry in planes holds interleaved samples; several entries hold one sample each, in the
// source model's order. count is in target pixels, those skipped by mask included, so the source
// may hold fewer pixels than count.
struct RowCase {
    const char* name;
    CM source, target;
    uint8_t sourceBits, targetBits;
    TConversionFlags sourceFlags, targetFlags;
    std::vector<Bytes> planes;
    uint32_t count;
    uint8_t mask;
    Bytes expected;  // the whole target row; it starts filled with 0xEE
};

// Each case gets a fresh manager, so no model, depth or flag carries over, and a failed comparison
// does not stop the cases after it.
void RunCases(const std::vector<RowCase>& cases) {
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        TColorManager manager;
        manager.SetSourceModel(c.source);
        manager.SetTargetModel(c.target);
        manager.SetSourceSampleBits(c.sourceBits);
        manager.SetTargetSampleBits(c.targetBits);
        manager.SourceFlags = c.sourceFlags;
        manager.TargetFlags = c.targetFlags;
        // The expected row also sets the target's length, so a byte still at 0xEE in it asserts
        // that the converter left that byte alone.
        EXPECT_EQ(Convert(manager, c.planes, c.expected.size(), c.count, c.mask), c.expected);
    }
}

// Alpha is copied when both models have it; otherwise it is dropped or the target's byte stays as
// it was. Planes follow the source order: for BGRA the first plane is blue, so 30, 20, 10, 99
// become 10, 20, 30, 99. The byte swap comes before narrowing: 0x00FF turns into 0xFF00 and gives
// 254, where the unswapped word gives 0.
TEST(RowConverterColorTest, RedGreenBlueFamily) {
    const Bytes twoPixels = {10, 20, 30, 40, 50, 60};
    const Bytes twoPixelsAlpha = {10, 20, 30, 40, 50, 60, 70, 80};
    RunCases({
        {"RGB to BGR", CM::cmRGB, CM::cmBGR, 8, 8, {}, {}, {twoPixels}, 2, 0xFF, {30, 20, 10, 60, 50, 40}},
        {"RGB to RGB", CM::cmRGB, CM::cmRGB, 8, 8, {}, {}, {twoPixels}, 2, 0xFF, twoPixels},
        {"BGR to RGB", CM::cmBGR, CM::cmRGB, 8, 8, {}, {}, {twoPixels}, 2, 0xFF, {30, 20, 10, 60, 50, 40}},
        {"BGR to BGR", CM::cmBGR, CM::cmBGRA, 8, 8, {}, {}, {twoPixels}, 2, 0xFF,
         {10, 20, 30, 0xEE, 40, 50, 60, 0xEE}},
        {"RGBA to BGR drops alpha", CM::cmRGBA, CM::cmBGR, 8, 8, {}, {}, {twoPixelsAlpha}, 2, 0xFF,
         {30, 20, 10, 70, 60, 50}},
        {"RGB to BGRA keeps target alpha", CM::cmRGB, CM::cmBGRA, 8, 8, {}, {}, {twoPixels}, 2, 0xFF,
         {30, 20, 10, 0xEE, 60, 50, 40, 0xEE}},
        {"RGBA to BGRA copies alpha", CM::cmRGBA, CM::cmBGRA, 8, 8, {}, {}, {twoPixelsAlpha}, 2, 0xFF,
         {30, 20, 10, 40, 70, 60, 50, 80}},
        {"RGB planes", CM::cmRGB, CM::cmBGR, 8, 8, {}, {}, {{10, 11}, {20, 21}, {30, 31}}, 2, 0xFF,
         {30, 20, 10, 31, 21, 11}},
        {"BGRA planes to RGBA", CM::cmBGRA, CM::cmRGBA, 8, 8, {}, {}, {{30}, {20}, {10}, {99}}, 1, 0xFF,
         {10, 20, 30, 99}},
        // 16 to 8 bits as v * 255 div 65535: 0xFF00 gives 254, not 255.
        {"16 to 8", CM::cmRGB, CM::cmBGR, 16, 8, {}, {}, {Words({0x00FF, 0xFF00, 0xFFFF})}, 1, 0xFF, {255, 254, 0}},
        {"16 to 8 swapped", CM::cmRGB, CM::cmBGR, 16, 8, {CF::cfSwapBytes}, {}, {Words({0x00FF, 0xFF00, 0xFFFF})},
         1, 0xFF, {255, 0, 254}},
    });
}

// Whole photographic rows are swapped 16 pixels at a time: every width
// around those blocks, each pixel distinct, nothing written past the row.
TEST(RowConverterColorTest, RGBToBGRRowsOfEveryWidthAroundItsBlocks) {
    for (uint32_t width = 1; width <= 70; ++width) {
        SCOPED_TRACE(width);
        Bytes row(size_t(width) * 3);
        for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 7 + 1);
        Bytes expected(row.size() + 5, 0xEE);
        for (size_t i = 0; i < row.size(); i += 3) {
            expected[i] = row[i + 2];
            expected[i + 1] = row[i + 1];
            expected[i + 2] = row[i];
        }
        TColorManager manager;
        manager.SetSourceModel(CM::cmRGB);
        manager.SetTargetModel(CM::cmBGR);
        manager.SetSourceSampleBits(8);
        manager.SetTargetSampleBits(8);
        EXPECT_EQ(Convert(manager, {row}, expected.size(), width), expected);
    }
}

// Alpha 128 has to stay 128 where the table would make it 186. 16-bit samples are narrowed before
// the lookup: 0x0A0A becomes 10 and then 59.
TEST(RowConverterColorTest, GammaAppliesToColourSamplesOnly) {
    // The default gamma table maps 10, 20, 30, 128 to 59, 80, 96, 186.
    RunCases({
        {"8 to 8", CM::cmRGBA, CM::cmBGRA, 8, 8, {}, {CF::cfGamma}, {{10, 20, 30, 128}}, 1, 0xFF, {96, 80, 59, 128}},
        {"16 to 8 swapped", CM::cmRGBA, CM::cmRGBA, 16, 8, {CF::cfSwapBytes}, {CF::cfGamma},
         {Words({0x0A0A, 0x1414, 0x1E1E, 0x8080})}, 1, 0xFF, {59, 80, 96, 128}},
    });
}

// Mask bits are taken from the highest down, one per target pixel, and start again after eight.
// With 0x60 the first target pixel is passed over, and the next two still receive the first and
// second source pixels.
TEST(RowConverterColorTest, MaskSkipsPixelsWithoutConsumingSource) {
    const Bytes four = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint8_t e = 0xEE;
    RunCases({
        {"0xAA over eight pixels", CM::cmRGB, CM::cmRGB, 8, 8, {}, {}, {four}, 8, 0xAA,
         {1, 2, 3, e, e, e, 4, 5, 6, e, e, e, 7, 8, 9, e, e, e, 10, 11, 12, e, e, e}},
        {"0x80 repeats after eight pixels", CM::cmRGB, CM::cmRGB, 8, 8, {}, {}, {four}, 9, 0x80,
         {1, 2, 3, e, e, e, e, e, e, e, e, e, e, e, e, e, e, e, e, e, e, e, e, e, 4, 5, 6}},
        {"planes advance together", CM::cmRGB, CM::cmBGR, 8, 8, {}, {}, {{1, 2}, {3, 4}, {5, 6}}, 3, 0x60,
         {e, e, e, 5, 3, 1, 6, 4, 2}},
        {"grey", CM::cmGrayAlpha, CM::cmGray, 8, 8, {}, {}, {{7, 0, 9, 0}}, 4, 0x50, {e, 7, e, 9}},
    });
}

// The gamma flag has no effect on grey: 0x8080 narrows to 128 and stays there instead of becoming
// 186. An indexed target takes the grey level itself.
TEST(RowConverterColorTest, GreyRowsWithASixteenBitSide) {
    RunCases({
        {"grey and alpha drops alpha", CM::cmGrayAlpha, CM::cmIndexed, 8, 8, {}, {}, {{10, 99, 20, 99}}, 2, 0xFF,
         {10, 20}},
        {"16 to 8", CM::cmGray, CM::cmGray, 16, 8, {}, {}, {Words({0xFF00, 0xFFFF})}, 2, 0xFF, {254, 255}},
        {"16 to 8 swapped", CM::cmGray, CM::cmGray, 16, 8, {CF::cfSwapBytes}, {}, {Words({0xFF00, 0x00FF})}, 2,
         0xFF, {0, 254}},
        {"no gamma on grey", CM::cmGray, CM::cmGray, 16, 8, {}, {CF::cfGamma}, {Words({0x8080})}, 1, 0xFF, {128}},
    });
}

// Each colour is 255 - (ink + black - ink * black div 255). Narrowing comes before the inversion:
// 0x00FF swapped is 0xFF00, narrows to 254 and gives 1, whereas inverting the 16-bit value first
// would leave 255, which narrows to 0.
TEST(RowConverterColorTest, CMYK) {
    RunCases({
        // Full black gives black; no black gives the inverse of each ink.
        {"black", CM::cmCMYK, CM::cmBGR, 8, 8, {}, {}, {{0, 0, 0, 255}}, 1, 0xFF, {0, 0, 0}},
        {"no black", CM::cmCMYK, CM::cmBGR, 8, 8, {}, {}, {{10, 20, 30, 0}}, 1, 0xFF, {225, 235, 245}},
        {"to RGB", CM::cmCMYK, CM::cmRGB, 8, 8, {}, {}, {{10, 20, 30, 0}}, 1, 0xFF, {245, 235, 225}},
        // 100 + 51 - 100 * 51 div 255 = 131, so 255 - 131.
        {"ink over grey", CM::cmCMYK, CM::cmRGB, 8, 8, {}, {}, {{100, 0, 255, 51}}, 1, 0xFF, {124, 204, 0}},
        {"planes", CM::cmCMYK, CM::cmBGRA, 8, 8, {}, {}, {{10}, {20}, {30}, {0}}, 1, 0xFF, {225, 235, 245, 0xEE}},
        {"16 to 8 swapped", CM::cmCMYK, CM::cmRGB, 16, 8, {CF::cfSwapBytes}, {},
         {Words({0x00FF, 0x0000, 0xFFFF, 0x0000})}, 1, 0xFF, {1, 255, 0}},
    });
}

TEST(RowConverterColorTest, CIELab) {
    // With the first flag lightness 255 stands for 100; with the second a sample of 128 stands for
    // a chroma of 0. Without them lightness is taken as it is and chroma is a signed byte, so 0xEC
    // is -20.
    const CF byteLightness = CF::cfLabByteLightness, bias = CF::cfLabChromaBias;
    // Results are rounded, not cut off: 0.18419 * 255 is 46.97 and gives 47.
    RunCases({
        // L 100, a = b = 0 gives X = Y = Z = 1: white.
        {"white", CM::cmCIELab, CM::cmBGR, 8, 8, {}, {}, {{100, 0, 0}}, 1, 0xFF, {255, 255, 255}},
        {"black", CM::cmCIELab, CM::cmBGR, 8, 8, {}, {}, {{0, 0, 0}}, 1, 0xFF, {0, 0, 0}},
        {"byte lightness and bias", CM::cmCIELab, CM::cmRGB, 8, 8, {byteLightness, bias}, {}, {{255, 128, 128}}, 1,
         0xFF, {255, 255, 255}},
        // L 50, a 0, b 0: fy = 66/116, Y = 0.18419; R = 0.999 Y, G = B = Y.
        {"mid grey", CM::cmCIELab, CM::cmRGB, 8, 8, {}, {}, {{50}, {0}, {0}}, 1, 0xFF, {47, 47, 47}},
        // a* of -128 (signed byte 0x80) pushes towards green.
        {"signed a", CM::cmCIELab, CM::cmRGB, 8, 8, {}, {}, {{50, 0x80, 0}}, 1, 0xFF, {0, 84, 43}},
        // Below L 8 the linear branch: L 5, a 20, b -20.
        {"dark", CM::cmCIELab, CM::cmRGB, 8, 8, {}, {}, {{5, 20, 0xEC}}, 1, 0xFF, {4, 0, 5}},
        {"16-bit source, big-endian", CM::cmCIELab, CM::cmBGR, 16, 8, {CF::cfSwapBytes, byteLightness, bias}, {},
         {Words({0xFFFF, 0x0080, 0x0080})}, 1, 0xFF, {255, 255, 255}},
    });
}

// Chroma counts as the distance from its centre, so centred samples leave the luminance in all
// three colours. Sums are clamped: 100 + 178 is 278 and becomes 255.
TEST(RowConverterColorTest, YCbCrAndPhotoYCC) {
    RunCases({
        {"neutral chroma is grey", CM::cmYCbCr, CM::cmBGR, 8, 8, {}, {}, {{77, 128, 128}}, 1, 0xFF, {77, 77, 77}},
        // Red = Y + Round(127 * 1.402) = 178; green = Y - 91; blue = Y.
        {"full red chroma", CM::cmYCbCr, CM::cmRGB, 8, 8, {}, {}, {{100}, {128}, {255}}, 1, 0xFF, {255, 9, 100}},
        {"16 to 8 narrows first", CM::cmYCbCr, CM::cmRGB, 16, 8, {CF::cfSwapBytes}, {},
         {Words({0x4D4D, 0x8080, 0x8080})}, 1, 0xFF, {77, 77, 77}},
        // PhotoYCC centres C1 on 156 and C2 on 137.
        {"PhotoYCC neutral", CM::cmPhotoYCC, CM::cmBGR, 8, 8, {}, {}, {{90, 156, 137}}, 1, 0xFF, {90, 90, 90}},
    });
}

TEST(RowConverterColorTest, SixteenBitTargets) {
    const Bytes untouched3(3, 0xEE);
    RunCases({
        // 8 to 16 bits is v * 257, after the gamma table for colour only.
        {"RGB 8 to 16", CM::cmRGB, CM::cmBGR, 8, 16, {}, {}, {{0x01, 0x80, 0xFF}}, 1, 0xFF,
         Words({0xFFFF, 0x8080, 0x0101})},
        {"RGBA 8 to 16 with gamma", CM::cmRGBA, CM::cmBGRA, 8, 16, {}, {CF::cfGamma}, {{10, 20, 30, 128}}, 1, 0xFF,
         Words({96 * 257, 80 * 257, 59 * 257, 128 * 257})},
        // 16 to 16 bits: copied or swapped, never gamma-corrected.
        {"RGB 16 to 16 swapped", CM::cmRGB, CM::cmBGR, 16, 16, {CF::cfSwapBytes}, {CF::cfGamma},
         {Words({0x0102, 0x0304, 0x0506})}, 1, 0xFF, Words({0x0605, 0x0403, 0x0201})},
        {"BGRA 16 to RGBA 16", CM::cmBGRA, CM::cmRGBA, 16, 16, {}, {}, {Words({1, 2, 3, 4})}, 1, 0xFF,
         Words({3, 2, 1, 4})},
        {"grey 8 to 16", CM::cmGray, CM::cmGray, 8, 16, {}, {}, {{0x01, 0xFF}}, 2, 0xFF, Words({0x0101, 0xFFFF})},
        {"grey 16 to 16 swapped", CM::cmGray, CM::cmGray, 16, 16, {CF::cfSwapBytes}, {}, {Words({0x1234})}, 1, 0xFF,
         Words({0x3412})},
        {"grey and alpha 16 to 16", CM::cmGrayAlpha, CM::cmGray, 16, 16, {}, {}, {Words({7, 99, 8, 99})}, 2, 0xFF,
         Words({7, 8})},
        {"CMYK 8 to 16", CM::cmCMYK, CM::cmBGR, 8, 16, {}, {}, {{0, 100, 255, 0}}, 1, 0xFF, Words({0, 39835, 65535})},
        {"CMYK 16 to 16", CM::cmCMYK, CM::cmBGR, 16, 16, {}, {}, {Words({0, 0x8000, 0xFFFF, 0})}, 1, 0xFF,
         Words({0, 32767, 65535})},
        {"Lab 8 to 16", CM::cmCIELab, CM::cmRGB, 8, 16, {}, {}, {{100, 0, 0}}, 1, 0xFF, Words({65535, 65535, 65535})},
        {"YCbCr 8 to 16", CM::cmYCbCr, CM::cmBGR, 8, 16, {}, {}, {{90, 128, 128}}, 1, 0xFF, Words({23130, 23130, 23130})},
        {"YCbCr 16 to 16, neutral chroma", CM::cmYCbCr, CM::cmRGB, 16, 16, {}, {}, {Words({0x1234, 0x8000, 0x8000})},
         1, 0xFF, Words({0x1234, 0x1234, 0x1234})},
        // PhotoYCC 16 to 16 in floating point, each result kept to 0..65535.
        {"PhotoYCC 16 to 16 clamps", CM::cmPhotoYCC, CM::cmBGR, 16, 16, {}, {},
         {Words({0, 40092, 0, 65535, 40092, 35209})}, 2, 0xFF, Words({0, 32644, 0, 65535, 65535, 65535})},
        // Depths the chosen converter does not handle: the row stays as it was.
        {"RGB of 12 bits", CM::cmRGB, CM::cmBGR, 12, 8, {}, {}, {Bytes(6, 0x40)}, 1, 0xFF, untouched3},
        {"RGB into 5 bits", CM::cmRGB, CM::cmBGR, 8, 5, {}, {}, {Bytes(3, 0x40)}, 1, 0xFF, untouched3},
        {"grey of 12 into 16 bits", CM::cmGray, CM::cmGray, 12, 16, {}, {}, {Bytes(4, 0x40)}, 2, 0xFF, Bytes(4, 0xEE)},
    });
}

}  // namespace
