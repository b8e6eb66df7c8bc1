// Text on device contexts: clipped text is the visible part of the same text
// drawn whole, and text far larger than its picture costs no more than the
// picture.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "Forms.h"
#include "Graphics.h"

namespace {

class CanvasTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        InitializeFormsUnit();
    }

    // A white 24-bit picture in its own context, with a black Arial font of
    // the given logical height on a grey opaque background.
    struct Page {
        HDC dc;
        HBITMAP bitmap;
        HFONT font;
        HGDIOBJ previousFont;
        Page(int width, int height, LONG fontHeight)
            : dc(CreateCompatibleDC(nullptr)), bitmap(CreateBitmap(width, height, 1, 24, nullptr)) {
            SelectObject(dc, bitmap);
            PatBlt(dc, 0, 0, width, height, WHITENESS);
            LOGFONTA logFont{};
            logFont.lfHeight = fontHeight;
            logFont.lfWeight = FW_BOLD;
            std::strcpy(logFont.lfFaceName, "Arial");
            font = CreateFontIndirectA(&logFont);
            previousFont = SelectObject(dc, font);
            SetTextColor(dc, RGB(0, 0, 0));
            SetBkColor(dc, RGB(128, 128, 128));
            SetBkMode(dc, OPAQUE);
        }
        ~Page() {
            SelectObject(dc, previousFont);
            DeleteObject(font);
            DeleteDC(dc);
            DeleteObject(bitmap);
        }
        BOOL Text(int x, int y, const std::string& text) {
            return TextOutA(dc, x, y, text.data(), static_cast<int>(text.size()));
        }
    };
};

TEST_F(CanvasTextTest, ClippedTextIsTheVisiblePartOfTheWholeText) {
    const std::string text = "Wij Ag";
    Page whole(90, 40, -16);
    ASSERT_EQ(whole.Text(20, 4, text), 1);
    struct Case {
        int offsetX, offsetY;  // of the small page's origin in the whole one
        bool clipRect;
    } cases[] = {{30, 0, false}, {-10, 10, false}, {0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsetX * 100 + c.offsetY);
        Page part(40, 16, -16);
        if (c.clipRect) IntersectClipRect(part.dc, 25, 3, 38, 12);
        ASSERT_EQ(part.Text(20 - c.offsetX, 4 - c.offsetY, text), 1);
        int inked = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 40; ++x) {
                bool inside = !c.clipRect || (x >= 25 && x < 38 && y >= 3 && y < 12);
                int wx = x + c.offsetX, wy = y + c.offsetY;
                bool onWhole = wx >= 0 && wy >= 0 && wx < 90 && wy < 40;
                COLORREF expected = inside && onWhole ? GetPixel(whole.dc, wx, wy) : RGB(255, 255, 255);
                COLORREF actual = GetPixel(part.dc, x, y);
                ASSERT_EQ(actual, expected) << x << "," << y;
                inked += actual == RGB(0, 0, 0);
            }
        EXPECT_GT(inked, 5);
    }
}

TEST_F(CanvasTextTest, HugeFontsAndLongStringsCostOnlyTheVisibleArea) {
    auto started = std::chrono::steady_clock::now();
    Page huge(16, 12, -(1 << 24));
    EXPECT_EQ(huge.Text(-3, -5, "WWWW"), 1);
    Page longText(16, 12, -2000);
    EXPECT_EQ(longText.Text(0, 0, std::string(20000, 'M')), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // The opaque background of the long string covers the whole picture.
    EXPECT_EQ(GetPixel(longText.dc, 15, 11), RGB(128, 128, 128));
}

}  // namespace
