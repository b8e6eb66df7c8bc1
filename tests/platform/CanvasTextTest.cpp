// Text on device contexts: clipped text is the visible part of the same text
// drawn whole, text far larger than its picture costs no more than the
// picture, and the machine's fonts change none of it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "Forms.h"
#include "Graphics.h"
#include "TextSamples.h"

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

// Text past Qt's 2^25-pixel layout range and fonts past its engines' sizes
// still draw what is asked: the letters at their places and at their size.
TEST_F(CanvasTextTest, TextBeyondTheTextEnginesRangeKeepsItsPlacesAndSize) {
    // The 500001st letter of a string 38 million pixels long lies where the
    // first letter of a short string does.
    Page probe(8, 8, -64);
    TCanvas canvas;
    canvas.SetHandle(probe.dc);
    canvas.Font().SetName("Arial");
    canvas.Font().SetHeight(-64);
    canvas.Font().SetStyle(fsBold);
    const int advance = canvas.TextWidth("M");
    ASSERT_EQ(canvas.TextWidth("MMMM"), 4 * advance);
    Page shortText(64, 80, -64), longText(64, 80, -64);
    ASSERT_EQ(shortText.Text(0, 0, "MM"), 1);
    ASSERT_EQ(longText.Text(-500000 * advance, 0, std::string(600000, 'M')), 1);
    int inked = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(GetPixel(longText.dc, x, y), GetPixel(shortText.dc, x, y)) << x << "," << y;
            inked += GetPixel(longText.dc, x, y) == RGB(0, 0, 0);
        }
    EXPECT_GT(inked, 500);

    // Inside the stem of an "l" a million pixels tall (its ink lies from
    // 0.07 to 0.2 of the font height across and from 0.18 to 0.9 down).
    Page stem(16, 12, -(1 << 20));
    ASSERT_EQ(stem.Text(-145000, -577000, "l"), 1);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(GetPixel(stem.dc, x, y), RGB(0, 0, 0)) << x << "," << y;
}

// What `command` prints.
std::string OutputOf(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// The same pixels with the machine's whole font set as with only the fonts
// of the platform's package: the family is asked for by name and hinted
// alike, and controls use that font.
TEST_F(CanvasTextTest, TextHasTheSamePixelsWhateverFontsTheMachineHolds) {
    const std::string onlyPlatformFonts = OutputOf("FONTCONFIG_FILE='" PLATFORM_FONTS_CONFIG "' '" TEXT_SAMPLES_PROGRAM "'");
    ASSERT_EQ(onlyPlatformFonts.substr(0, onlyPlatformFonts.find('\n')), "Arimo;Cousine;Monospace;Sans Serif;Serif;Tinos;");
    const std::string samples = SamplesOf(onlyPlatformFonts);
    ASSERT_GT(samples.size(), 20000u);
    EXPECT_EQ(SamplesOf(DrawTextSamples()), samples);
}

}  // namespace
