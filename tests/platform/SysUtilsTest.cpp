/*
 * Pins down the text, number and file name helpers by example, including their rounding, their
 * overflow results and their French error messages. Each test calls free functions with literal
 * values and shares no state.
 */
#include <gtest/gtest.h>

#include "Graphics.h"
#include "SysUtils.h"

TEST(SysUtils, FormatSubstitutesStringsAndIntegers) {
    EXPECT_EQ(Format("Impossible d'ouvrir le fichier %s", {"a.gif"}), "Impossible d'ouvrir le fichier a.gif");
    // %% prints one percent sign and consumes no argument, so the three arguments fill the other
    // three places in order.
    EXPECT_EQ(Format("%d%% of %s (%d)", {50LL, "x", -3LL}), "50% of x (-3)");
    EXPECT_THROW(Format("%s", {}), EConvertError);
}

TEST(SysUtils, StrToIntAcceptsOnlyWholeIntegers) {
    EXPECT_EQ(StrToInt(" 42 "), 42);
    EXPECT_EQ(StrToInt("-7"), -7);
    try {
        StrToInt("4x");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'4x' n'est pas une valeur entière correcte");
    }
    // The number is well formed but does not fit 32 bits, so it raises instead of wrapping.
    EXPECT_THROW(StrToInt("99999999999"), EConvertError);
}

TEST(SysUtils, StrToFloatUsesADotWhateverTheLocale) {
    EXPECT_DOUBLE_EQ(StrToFloat("2.5"), 2.5);
    EXPECT_THROW(StrToFloat("2,5"), EConvertError);
}

TEST(SysUtils, RoundHalvesToEven) {
    struct Case { double in; long long out; };
    // Only exact halves go to the even neighbour: 2.5 gives 2 while 2.5001 gives 3.
    for (Case c : {Case{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}})
        EXPECT_EQ(Round(c.in), c.out) << c.in;
}

TEST(SysUtils, MulDivRoundsAndRefusesZeroDivisor) {
    EXPECT_EQ(MulDiv(10, 3, 4), 8);            // 7.5 rounds up
    // -7.5 goes away from zero, unlike Round above.
    EXPECT_EQ(MulDiv(-10, 3, 4), -8);
    EXPECT_EQ(MulDiv(1 << 30, 8, 16), 1 << 29);  // product beyond 32 bits
    // A zero divisor and an overflow both give -1, so a caller cannot tell them from a true result
    // of -1.
    EXPECT_EQ(MulDiv(5, 5, 0), -1);
}

TEST(SysUtils, MulDivGivesMinusOneWhenTheResultOverflows) {
    EXPECT_EQ(MulDiv(2'000'000'000, 100, 1), -1);
    EXPECT_EQ(MulDiv(-2'000'000'000, 100, 3), -1);
    // The product, 200000000000, exceeds 32 bits, but only the quotient has to fit.
    EXPECT_EQ(MulDiv(2'000'000'000, 100, 100), 2'000'000'000);
}

TEST(SysUtils, FileNameHelpers) {
    EXPECT_EQ(ExtractFileName("/home/a/b.GIF"), "b.GIF");
    // The dot belongs to the folder a.d, so the file has no extension.
    EXPECT_EQ(ExtractFileExt("/home/a.d/b"), "");
    EXPECT_EQ(ExtractFileExt("/home/a/b.tar.GIF"), ".GIF");
    EXPECT_EQ(ChangeFileExt("/x.d/pic.cut", ".pal"), "/x.d/pic.pal");
    EXPECT_EQ(ChangeFileExt("/x.d/pic", ".pal"), "/x.d/pic.pal");
    // Only ASCII letters are lowered; the accented capital keeps its bytes.
    EXPECT_EQ(LowerCase("AbÉ"), "abÉ");
    EXPECT_EQ(CompareText("abc", "ABD") < 0, true);
}
