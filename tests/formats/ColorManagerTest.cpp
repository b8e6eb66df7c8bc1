// The colour manager's set-up: side settings, converter selection and its
// errors, pixel formats, the gamma and chroma tables.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "ColorManager.h"
#include "GraphicStrings.h"

namespace {

using CM = TColorModel;

// The message of the EColorConversionError that `action` raises, or nullopt.
std::optional<std::string> ConversionErrorOf(const std::function<void()>& action) {
    // Only this exception type is caught; another one escapes and fails the calling test. Nullopt
    // stands for "nothing thrown" and stays distinct from an empty message.
    try {
        action();
    } catch (const EColorConversionError& error) {
        return error.Message();
    }
    return std::nullopt;
}

void ConvertOneRow(TColorManager& manager) {
    // Four pixels of four 16-bit samples take 32 bytes, so 64 are enough for each combination of
    // settings tried with this helper. The single source pointer means interleaved samples.
    std::vector<uint8_t> source(64, 0x40), target(64, 0);
    manager.ConvertLine({source.data()}, target.data(), 4, 0xFF);
}

TEST(ColorManagerTest, FreshManagerTurnsRGBTriplesIntoBGR) {
    TColorManager manager;
    const uint8_t source[] = {10, 20, 30, 1, 2, 3};
    uint8_t target[6] = {};
    // No setter has been called, so this runs on the defaults. The converter is chosen inside the
    // first call, which is why no set-up is pending afterwards.
    manager.ConvertLine({source}, target, 2, 0xFF);
    EXPECT_EQ(std::vector<uint8_t>(target, target + 6), (std::vector<uint8_t>{30, 20, 10, 3, 2, 1}));
    EXPECT_FALSE(manager.NeedsSetup());
}

TEST(ColorManagerTest, SettersCheckTheirRangeAndKeepTheStoredValueOnError) {
    struct Case {
        const char* name;
        std::function<void(TColorManager&, uint8_t)> set;
        std::function<uint8_t(const TColorManager&)> get;
        uint8_t value;
        const char* error;  // nullptr: accepted
    };
    // Lambdas without captures give the setters and getters one shape, so that a table row can
    // pair a setter with the getter that reads its value back.
    const auto sourceBits = [](TColorManager& m, uint8_t v) { m.SetSourceSampleBits(v); };
    const auto targetBits = [](TColorManager& m, uint8_t v) { m.SetTargetSampleBits(v); };
    const auto sourceCount = [](TColorManager& m, uint8_t v) { m.SetSourceSampleCount(v); };
    const auto targetCount = [](TColorManager& m, uint8_t v) { m.SetTargetSampleCount(v); };
    const auto getSourceBits = [](const TColorManager& m) { return m.SourceSampleBits(); };
    const auto getTargetBits = [](const TColorManager& m) { return m.TargetSampleBits(); };
    const auto getSourceCount = [](const TColorManager& m) { return m.SourceSampleCount(); };
    const auto getTargetCount = [](const TColorManager& m) { return m.TargetSampleCount(); };
    // Depths of 1 to 16 bits and counts of 1 to 4 are the accepted ranges. The setters also take
    // depths such as 3 or 5 that few converters handle; that is judged later, at selection.
    const Case cases[] = {
        {"source bits 17", sourceBits, getSourceBits, 17, GraphicStrings::InvalidSampleDepth},
        {"source bits 0", sourceBits, getSourceBits, 0, GraphicStrings::InvalidSampleDepth},
        {"source bits 3", sourceBits, getSourceBits, 3, nullptr},
        {"source bits 5", sourceBits, getSourceBits, 5, nullptr},
        {"target bits 16", targetBits, getTargetBits, 16, nullptr},
        {"target bits 0", targetBits, getTargetBits, 0, GraphicStrings::InvalidSampleDepth},
        {"source count 4", sourceCount, getSourceCount, 4, nullptr},
        {"source count 5", sourceCount, getSourceCount, 5, GraphicStrings::InvalidSampleCount},
        {"target count 0", targetCount, getTargetCount, 0, GraphicStrings::InvalidSampleCount},
        {"target count 5", targetCount, getTargetCount, 5, GraphicStrings::InvalidSampleCount},
        {"target count 1", targetCount, getTargetCount, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TColorManager manager;
        // Converting first clears the pending set-up. Without this the flag would be set from the
        // start and could not show whether the setter touched it.
        ConvertOneRow(manager);
        const uint8_t before = c.get(manager);
        const auto error = ConversionErrorOf([&] { c.set(manager, c.value); });
        if (c.error) {
            // An empty optional never equals a string, so a setter that throws nothing fails here
            // too.
            EXPECT_EQ(error, std::string(c.error));
            EXPECT_EQ(c.get(manager), before);
            EXPECT_FALSE(manager.NeedsSetup());
        } else {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(c.get(manager), c.value);
            EXPECT_TRUE(manager.NeedsSetup());
        }
    }
}

TEST(ColorManagerTest, SettingTheStoredValueAgainKeepsTheChosenConverter) {
    TColorManager manager;
    ConvertOneRow(manager);
    // These four values are the defaults already in force. Setting them must not discard the
    // converter, so a reader may repeat its settings without causing a new selection; the change
    // to BGRA below is a real one.
    manager.SetSourceSampleBits(8);
    manager.SetTargetSampleCount(3);
    manager.SetSourceModel(CM::cmRGB);
    manager.SetTargetModel(CM::cmBGR);
    EXPECT_FALSE(manager.NeedsSetup());
    manager.SetTargetModel(CM::cmBGRA);
    EXPECT_TRUE(manager.NeedsSetup());
}

TEST(ColorManagerTest, OneConversionValueSetsBothSidesAndReplacesTheFlags) {
    TColorManager manager;
    TConversion gamma;
    gamma.SourceModel = CM::cmRGBA;
    gamma.SourceSamples = 4;
    gamma.TargetFlags = {TConversionFlag::cfGamma};
    gamma.ImageGamma = 0.45f;
    manager.SetConversion(gamma);
    EXPECT_EQ(manager.SourceModel(), CM::cmRGBA);
    EXPECT_EQ(manager.SourceSampleCount(), 4);
    EXPECT_FLOAT_EQ(manager.ImageGamma(), 0.45f);
    ConvertOneRow(manager);
    ASSERT_FALSE(manager.NeedsSetup());

    // The next picture's value: no gamma of the last one carries over, and
    // unchanged sides keep the chosen converter.
    TConversion plain = gamma;
    plain.TargetFlags = {};
    plain.SourceFlags = {TConversionFlag::cfSwapBytes};
    manager.SetConversion(plain);
    EXPECT_FALSE(manager.TargetFlags.Contains(TConversionFlag::cfGamma));
    EXPECT_TRUE(manager.SourceFlags.Contains(TConversionFlag::cfSwapBytes));
    EXPECT_FALSE(manager.NeedsSetup());

    TConversion wrong = plain;
    wrong.SourceBits = 0;
    EXPECT_EQ(ConversionErrorOf([&] { manager.SetConversion(wrong); }), GraphicStrings::InvalidSampleDepth);
    TConversion chroma;
    chroma.Chroma = TChromaParameters{{0.2f}, 1, 2};
    EXPECT_EQ(ConversionErrorOf([&] { manager.SetConversion(chroma); }), GraphicStrings::VerticalSubsamplingError);
}

TEST(ColorManagerTest, SelectionFindsAConverterOrNamesWhyNot) {
    struct Case {
        CM source, target;
        uint8_t sourceBits, targetBits;
        const char* error;  // nullptr: a converter is found
    };
    const char* mismatch = GraphicStrings::IndexedNotSupported;
    const char* noMethod = GraphicStrings::ConversionUnsupported;
    const Case cases[] = {
        {CM::cmGray, CM::cmGrayAlpha, 8, 8, mismatch},  // grey with alpha is index-like only as a source
        {CM::cmGrayAlpha, CM::cmIndexed, 8, 8, nullptr},
        {CM::cmGrayAlpha, CM::cmRGB, 8, 8, mismatch},
        {CM::cmRGB, CM::cmGrayAlpha, 8, 8, noMethod},
        {CM::cmRGB, CM::cmIndexed, 8, 8, mismatch},
        {CM::cmNone, CM::cmNone, 8, 8, noMethod},
        {CM::cmCMY, CM::cmBGR, 8, 8, noMethod},
        {CM::cmGray, CM::cmGray, 16, 4, noMethod},
        {CM::cmGray, CM::cmGray, 12, 16, nullptr},  // the grey converter, which writes nothing at 12 bits
        {CM::cmGray, CM::cmGray, 16, 8, nullptr},
        {CM::cmGray, CM::cmIndexed, 5, 8, nullptr},
        {CM::cmGrayAlpha, CM::cmGray, 4, 8, noMethod},
        {CM::cmGrayAlpha, CM::cmGray, 16, 16, nullptr},
        {CM::cmIndexed, CM::cmIndexed, 16, 4, nullptr},
        {CM::cmIndexed, CM::cmIndexed, 8, 16, nullptr},
        {CM::cmIndexed, CM::cmIndexed, 16, 16, nullptr},
        {CM::cmIndexed, CM::cmIndexed, 6, 6, nullptr},
        {CM::cmGray, CM::cmGray, 12, 12, nullptr},
        // The colour models choose by model alone: a depth that the
        // converter does not know leaves the row untouched.
        {CM::cmRGB, CM::cmBGR, 12, 8, nullptr},
        {CM::cmRGB, CM::cmBGR, 8, 5, nullptr},
        {CM::cmBGRA, CM::cmRGBA, 16, 8, nullptr},
        {CM::cmBGRA, CM::cmRGBA, 16, 16, nullptr},
        {CM::cmCMYK, CM::cmRGB, 16, 8, nullptr},
        {CM::cmCIELab, CM::cmBGR, 8, 8, nullptr},
        {CM::cmYCbCr, CM::cmBGRA, 8, 8, nullptr},
        {CM::cmYCbCr, CM::cmBGRA, 8, 16, nullptr},
        {CM::cmPhotoYCC, CM::cmYCbCr, 8, 8, noMethod},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.source) << " -> " << int(c.target) << ", " << int(c.sourceBits)
                                        << " -> " << int(c.targetBits) << " bits");
        TColorManager manager;
        manager.SetSourceModel(c.source);
        manager.SetTargetModel(c.target);
        manager.SetSourceSampleBits(c.sourceBits);
        manager.SetTargetSampleBits(c.targetBits);
        EXPECT_EQ(ConversionErrorOf([&] { ConvertOneRow(manager); }),
                  c.error ? std::optional<std::string>(c.error) : std::nullopt);
        // A mismatch is found again on every row; a missing converter stays chosen.
        EXPECT_EQ(manager.NeedsSetup(), c.error == mismatch);
        EXPECT_EQ(ConversionErrorOf([&] { ConvertOneRow(manager); }),
                  c.error ? std::optional<std::string>(c.error) : std::nullopt);
    }
}

TEST(ColorManagerTest, SelectionMarksTheAlphaOfEachSideFromItsModel) {
    TColorManager manager;
    manager.SetSourceModel(CM::cmRGBA);
    manager.SetTargetModel(CM::cmBGR);
    // The flag is set by hand against a model without alpha. Selection must clear it as well as
    // set the source's flag, or a target changed from BGRA to BGR would keep a stale alpha.
    manager.TargetFlags.Include(TConversionFlag::cfAlpha);
    ConvertOneRow(manager);
    EXPECT_TRUE(manager.SourceFlags.Contains(TConversionFlag::cfAlpha));
    EXPECT_FALSE(manager.TargetFlags.Contains(TConversionFlag::cfAlpha));
}

TEST(ColorManagerTest, PlanesMustCoverEverySampleTheConverterReads) {
    struct Case {
        CM source;
        size_t pointers;
        bool accepted;
    };
    // One pointer means interleaved samples and is accepted for RGB. With more, there must be at
    // least one plane for each sample of the model: RGB needs three, RGBA and CMYK four.
    const Case cases[] = {
        {CM::cmRGB, 1, true},   {CM::cmRGB, 2, false},   {CM::cmRGB, 3, true},
        {CM::cmRGB, 4, true},  // a spare fourth plane is not read
        {CM::cmRGBA, 3, false}, {CM::cmRGBA, 4, true},   {CM::cmCMYK, 3, false},
        {CM::cmCMYK, 4, true},  {CM::cmCIELab, 2, false}, {CM::cmYCbCr, 3, true},
    };
    std::vector<uint8_t> plane(64, 0x40), target(64, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.source) << " with " << c.pointers << " pointers");
        TColorManager manager;
        manager.SetSourceModel(c.source);
        // All the pointers name the same buffer, which is enough because only acceptance is
        // checked, not the converted values.
        const std::vector<const void*> planes(c.pointers, plane.data());
        // No sample count is set in this test, so the number of planes required follows from the
        // source model.
        const auto error = ConversionErrorOf([&] { manager.ConvertLine(planes, target.data(), 4, 0xFF); });
        EXPECT_EQ(error, c.accepted ? std::nullopt : std::optional<std::string>(GraphicStrings::ConversionUnsupported));
    }
    TColorManager manager;
    // An empty list has no first plane to read, so it must be refused before a converter touches
    // the source.
    const std::vector<const void*> none;
    EXPECT_EQ(ConversionErrorOf([&] { manager.ConvertLine(none, target.data(), 4, 0xFF); }),
              std::string(GraphicStrings::ConversionUnsupported));
}

TEST(ColorManagerTest, PixelFormatFollowsSamplesAndBits) {
    struct Case {
        uint8_t samples, bits;
        TPixelFormat format;
    };
    using PF = TPixelFormat;
    // Where a depth has no bitmap format of its own, a wider or narrower one may stand in: one
    // sample of 2 bits gives a 4-bit picture and one of 16 bits an 8-bit picture. Three samples
    // use 15 bits up to a depth of 5 and 24 bits from 6 on. Combinations without a match give
    // pfCustom.
    const Case cases[] = {
        {1, 1, PF::pf1bit},    {1, 2, PF::pf4bit},    {1, 4, PF::pf4bit},    {1, 5, PF::pfCustom},
        {1, 6, PF::pfCustom},  {1, 8, PF::pf8bit},    {1, 16, PF::pf8bit},   {3, 5, PF::pf15bit},
        {3, 1, PF::pf15bit},   {3, 6, PF::pf24bit},   {3, 8, PF::pf24bit},   {3, 16, PF::pf24bit},
        {4, 8, PF::pf32bit},   {4, 16, PF::pf32bit},  {4, 7, PF::pfCustom},  {2, 8, PF::pfCustom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.samples) << " x " << int(c.bits));
        TColorManager manager;
        // Four samples are a target with alpha.
        if (c.samples == 4) manager.SetTargetModel(CM::cmBGRA);
        manager.SetTargetSampleCount(c.samples);
        manager.SetTargetSampleBits(c.bits);
        // Side 1 is the target and side 0 the source. No row has been converted, so the answer
        // comes from the settings alone and can be asked for before the bitmap is allocated.
        EXPECT_EQ(manager.PixelFormatOf(1), c.format);
        EXPECT_EQ(manager.PixelFormatOf(0), TPixelFormat::pf24bit);  // the source side keeps its defaults
    }
    // A colour target holds the samples of its model: Lab with an extra
    // channel into blue, green, red is a 24-bit picture, and a target with
    // alpha given three samples a 32-bit one.
    TColorManager lab;
    lab.SetSourceModel(CM::cmCIELab);
    lab.SetSourceSampleCount(4);
    lab.SetTargetModel(CM::cmBGR);
    // The count of 4 includes the extra channel, yet BGR holds three samples. Going by the count
    // would make a 32-bit picture whose fourth byte no BGR converter fills.
    lab.SetTargetSampleCount(4);
    EXPECT_EQ(lab.PixelFormatOf(1), PF::pf24bit);
    TColorManager alpha;
    alpha.SetTargetModel(CM::cmRGBA);
    alpha.SetTargetSampleCount(3);
    EXPECT_EQ(alpha.PixelFormatOf(1), PF::pf32bit);
}

TEST(ColorManagerTest, GammaTableFollowsBothGammas) {
    TColorManager manager;
    // This is a reference to the manager's own table, so the checks below see each rebuild without
    // fetching it again.
    const auto& lut = manager.GammaLut();
    EXPECT_EQ(lut[0], 0);
    EXPECT_EQ(lut[128], 186);  // Round((128/255)^(1/2.2) * 255)
    EXPECT_EQ(lut[255], 255);

    manager.AdjustGamma(1.0f, 1.0f);
    // With both gammas at 1 the exponent is 1, and each value maps to itself.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(lut[i], i);

    // Values that are not positive fall back to the defaults, 1.0 for the image and 2.2 for the
    // screen. The call before had set the screen gamma to 1.0, so reading 2.2 shows that the
    // default is used and not the previous value.
    manager.AdjustGamma(0.0f, -1.0f);
    EXPECT_EQ(manager.ImageGamma(), 1.0f);
    EXPECT_EQ(manager.ScreenGamma(), 2.2f);
    EXPECT_EQ(lut[128], 186);

    // A NaN compares false with every number, so a check for values at or below zero would let it
    // through and spoil the whole table.
    manager.AdjustGamma(std::numeric_limits<float>::quiet_NaN(), 2.2f);
    EXPECT_EQ(manager.ImageGamma(), 1.0f);
}

TEST(ColorManagerTest, ChromaParametersCheckTheSubsamplingPair) {
    struct Case {
        uint8_t horizontal, vertical;
        const char* error;
    };
    // Each step must be 1, 2 or 4, and the vertical one may not exceed the horizontal one. The
    // pair 2, 3 breaks both rules and reports the invalid step, so that check comes first; 1, 2
    // has valid steps and fails on their order alone.
    const Case cases[] = {
        {1, 2, GraphicStrings::VerticalSubsamplingError}, {3, 1, GraphicStrings::InvalidSubsampling},
        {2, 3, GraphicStrings::InvalidSubsampling},       {4, 1, nullptr},
        {4, 4, nullptr},                                  {0, 0, GraphicStrings::InvalidSubsampling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.horizontal) << ", " << int(c.vertical));
        TColorManager manager;
        const auto error = ConversionErrorOf([&] { manager.SetChromaParameters({0.25f}, c.horizontal, c.vertical); });
        EXPECT_EQ(error, c.error ? std::optional<std::string>(c.error) : std::nullopt);
        // The weights are taken before the steps are checked.
        EXPECT_EQ(manager.LumaWeights()[0], 0.25f);
        // A fresh manager has steps of 1, and a refused pair leaves both untouched, including the
        // one that was valid by itself.
        EXPECT_EQ(manager.ChromaStepH(), c.error ? 1 : c.horizontal);
        EXPECT_EQ(manager.ChromaStepV(), c.error ? 1 : c.vertical);
    }
}

TEST(ColorManagerTest, ChromaWeightsThatWouldDivideByZeroAreRefused) {
    TColorManager manager;
    manager.SetChromaParameters({0.2125f}, 1, 1);  // one weight changes Kr only
    EXPECT_EQ(manager.LumaWeights(), (std::array<float, 3>{0.2125f, 0.587f, 0.114f}));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The green weight is the divisor in the green tables, so 0 cannot be used. The first list
    // also has a valid red weight of 0.3: the stored weights staying as they were shows that a
    // refused list is not taken in part.
    for (const std::vector<float>& weights : {std::vector<float>{0.3f, 0.0f, 0.1f}, std::vector<float>{nan}}) {
        EXPECT_EQ(ConversionErrorOf([&] { manager.SetChromaParameters(weights, 1, 1); }),
                  std::string(GraphicStrings::InvalidLumaWeights));
        EXPECT_EQ(manager.LumaWeights(), (std::array<float, 3>{0.2125f, 0.587f, 0.114f}));
    }
}

TEST(ColorManagerTest, ChromaTablesAreBuiltAtSelectionWithTheModelsOffsets) {
    TColorManager manager;
    manager.SetSourceModel(CM::cmYCbCr);
    // Setting the model only marks the set-up as pending; the tables stay empty until a row is
    // converted.
    EXPECT_TRUE(manager.CrRedTable().empty());
    ConvertOneRow(manager);
    ASSERT_EQ(manager.CrRedTable().size(), 256u);
    // YCbCr chroma is centred on 128, so index 255 stands for 127. The factor comes from the red
    // weight: 2 * (1 - 0.299) = 1.402. The blue one is likewise 2 * (1 - 0.114) = 1.772.
    EXPECT_EQ(manager.CrRedTable()[255], 178);  // Round(127 * 1.402)
    EXPECT_EQ(manager.CrRedTable()[128], 0);
    EXPECT_EQ(manager.CbBlueTable()[0], -227);  // Round(-128 * 1.772)
    // Green takes a share of both chroma tables, weighted by red or blue and divided by green: 127
    // * 0.299 * 1.402 / 0.587 is about 90.7, which gives -91. Both green entries are negative here
    // because a high chroma value lowers green.
    EXPECT_EQ(manager.CrGreenTable()[255], -91);  // -Round(127 * 0.299 * 1.402 / 0.587)
    EXPECT_EQ(manager.CbGreenTable()[255], -44);  // -Round(127 * 0.114 * 1.772 / 0.587)

    // New weights act only from the next selection on.
    manager.SetChromaParameters({0.5f}, 1, 1);
    EXPECT_EQ(manager.CrRedTable()[255], 178);
    // The model change forces a new selection, which picks up the red weight of 0.5 stored above.
    manager.SetSourceModel(CM::cmPhotoYCC);
    ConvertOneRow(manager);
    // PhotoYCC has its own zero points, 137 for Cr and 156 for Cb. Index 255 is thus 118 above the
    // centre, and the new weight makes the factor 2 * (1 - 0.5) = 1.0.
    EXPECT_EQ(manager.CrRedTable()[137], 0);
    EXPECT_EQ(manager.CbBlueTable()[156], 0);
    EXPECT_EQ(manager.CrRedTable()[255], 118);  // Round(118 * 1.0)
}

TEST(ColorManagerTest, ByteAndWordHelpers) {
    // Values outside 0 to 255 are clamped to the nearer end and not wrapped, which would turn 256
    // into 0.
    EXPECT_EQ(LimitToByte(-1), 0);
    EXPECT_EQ(LimitToByte(0), 0);
    EXPECT_EQ(LimitToByte(200), 200);
    EXPECT_EQ(LimitToByte(256), 255);
    // The arguments are the value, the new maximum and the old maximum. 0xFF00 is 65280, and 65280
    // * 255 / 65535 is just over 254. Full scale maps to full scale in both directions, as with 3
    // of 3 becoming 15 of 15.
    EXPECT_EQ(ScaleWord(0xFF00, 255, 65535), 254);
    EXPECT_EQ(ScaleWord(0xFFFF, 255, 65535), 255);
    EXPECT_EQ(ScaleWord(0x01, 65535, 255), 0x0101);
    EXPECT_EQ(ScaleWord(3, 15, 3), 15);
}

}  // namespace
