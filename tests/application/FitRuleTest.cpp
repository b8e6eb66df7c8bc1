// The fit rule shared by the preview and the zoom.

#include <gtest/gtest.h>

#include "FitRule.h"

namespace {

struct FitCase {
    int pictureWidth, pictureHeight;
    TRect expected;  // left, top, right, bottom
};

// The preview: fit box 151 x 119 inside the 161 x 129 box.
TEST(FitRuleTest, PreviewTable) {
    const FitCase cases[] = {
        {400, 300, Bounds(5, 8, 151, 113)},
        {160, 150, Bounds(5, -6, 151, 142)},   // longer side scaled, shorter one clipped
        {150, 140, Bounds(5, -6, 151, 141)},   // only the shorter side is too large: enlarged
        {100, 200, Bounds(50, 5, 60, 119)},    // 59.5 rounds to 60
        {200, 200, Bounds(21, 5, 119, 119)},   // a square scales by its height
        {302, 101, Bounds(5, 39, 151, 50)},    // 50.5 rounds to 50
        {120, 100, Bounds(20, 14, 120, 100)},  // fits: never enlarged
        {151, 119, Bounds(5, 5, 151, 119)},
        {152, 50, Bounds(5, 39, 151, 50)},
        {0, 0, Bounds(80, 64, 0, 0)},
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(FitPictureBounds(c.pictureWidth, c.pictureHeight, 151, 119, 161, 129), c.expected)
            << c.pictureWidth << " x " << c.pictureHeight;
}

// The zoom: a 1024 x 728 box, so a 1014 x 718 fit box.
TEST(FitRuleTest, ZoomTable) {
    const FitCase cases[] = {
        {3000, 1000, Bounds(5, 195, 1014, 338)},
        {1000, 3000, Bounds(392, 5, 239, 718)},   // 239.333 rounds to 239
        {1000, 900, Bounds(5, -92, 1014, 913)},   // shorter side too large: scaled up by the longer one's factor
        {200, 100, Bounds(412, 314, 200, 100)},
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(FitPictureBounds(c.pictureWidth, c.pictureHeight, 1014, 718, 1024, 728), c.expected)
            << c.pictureWidth << " x " << c.pictureHeight;
}

}  // namespace
