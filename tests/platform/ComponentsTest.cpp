// The component packs' stand-ins.

#include <gtest/gtest.h>

#include "AsUrlLabel.h"
#include "Forms.h"
#include "GPanel.h"
#include "ImgAspct.h"
#include "ShellApi.h"

namespace {

class ComponentsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        InitializeFormsUnit();
    }
};

TEST_F(ComponentsTest, UrlLabelTakesTheHoverLookAndRestoresItsOwnExactly) {
    TAsUrlLabel link(nullptr);
    // With automatic sizing off, the change of caption cannot alter the bounds that are compared
    // at the end.
    link.SetAutoSize(false);
    link.SetBounds(127, 8, 192, 18);
    link.SetCaption("contact");
    link.Font().SetName("Arial");
    link.Font().SetHeight(-16);
    link.Font().SetColor(clBlack);
    link.SetColor(clWhite);
    link.SetAlignment(taCenter);
    link.SetLayout(tlBottom);
    // The hover look differs from the normal one in caption, font style and colour, background,
    // alignment and layout, so a property that is not swapped or not restored shows up.
    link.SetHoverCaption("write to us");
    link.HoverFont().SetName("Arial");
    link.HoverFont().SetHeight(-16);
    link.HoverFont().SetStyle(fsUnderline);
    link.HoverFont().SetColor(static_cast<TColor>(RGB(0, 64, 128)));
    link.SetHoverColor(clBtnFace);
    link.SetHoverAlignment(taLeftJustify);
    link.SetHoverLayout(tlCenter);

    link.MouseEnter();
    EXPECT_EQ(link.Caption(), "write to us");
    EXPECT_EQ(link.Font().Style(), fsUnderline);
    EXPECT_EQ(link.Font().Color(), static_cast<TColor>(RGB(0, 64, 128)));
    EXPECT_EQ(link.Color(), clBtnFace);
    EXPECT_EQ(link.Alignment(), taLeftJustify);
    EXPECT_EQ(link.Layout(), tlCenter);
    link.MouseEnter();  // entering again must not remember the hover look
    link.MouseLeave();
    EXPECT_EQ(link.Caption(), "contact");
    EXPECT_EQ(link.Font().Name(), "Arial");
    EXPECT_EQ(link.Font().Height(), -16);
    EXPECT_EQ(link.Font().Style(), 0);
    EXPECT_EQ(link.Font().Color(), clBlack);
    EXPECT_EQ(link.Color(), clWhite);
    EXPECT_EQ(link.Alignment(), taCenter);
    EXPECT_EQ(link.Layout(), tlBottom);
    EXPECT_EQ(link.BoundsRect(), Bounds(127, 8, 192, 18));
}

TEST_F(ComponentsTest, UrlLabelClickRunsItsEventThenOpensTheTrimmedLink) {
    std::vector<std::string> calls;
    // Records the link instead of starting a program, and writes to the same list as the click
    // event, so the list shows which came first.
    SetShellOpenHandler([&](const std::string& link) {
        calls.push_back("open " + link);
        return true;
    });
    TAsUrlLabel link(nullptr);
    link.SetUrl("  mailto:contact@example.org ");
    link.OnClick = [&](TObject*) { calls.push_back("click"); };
    link.Click();
    // The handler refers to a local vector, so it is removed before that vector goes out of scope.
    SetShellOpenHandler({});
    EXPECT_EQ(calls, (std::vector<std::string>{"click", "open mailto:contact@example.org"}));
}

TEST(ShellTest, OnlyTheOpenVerbOpensAndThereIsNoTaskBar) {
    std::vector<std::string> opened;
    SetShellOpenHandler([&](const std::string& link) {
        opened.push_back(link);
        return true;
    });
    // ShellExecute reports success as a value above 32 and an error as a small code. The verb is
    // matched without regard to case: "Open" works, and "print" is refused without reaching the
    // handler.
    EXPECT_GT(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "Open", "http://example.org", nullptr, nullptr, 1)), 32);
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "print", "x", nullptr, nullptr, 1)), SE_ERR_ACCESSDENIED);
    SetShellOpenHandler({});
    EXPECT_EQ(opened, std::vector<std::string>{"http://example.org"});
    EXPECT_EQ(FindWindowA("Shell_TrayWnd", nullptr), nullptr);
    EXPECT_NE(FindWindowA("TThreadWindow", nullptr), nullptr);
    // A null window, such as the failed task bar search returns, is accepted and simply gives
    // false.
    EXPECT_FALSE(ShowWindow(nullptr, SW_HIDE));
}

TEST(ImageAspectTest, PictureFitsWithItsAspectKeptAndCentred) {
    // The box is 135 x 100 and fractions are dropped. 400 x 300 at full height is 133 wide, which
    // leaves 2 columns and starts at 1. 100 x 50 at full width is 67 high, which leaves 33 rows
    // and starts at 16. A 0 x 0 picture gives an empty rectangle, not a division by zero.
    struct Case {
        int width, height;
        TRect expected;
    } cases[] = {
        {400, 300, Rect(1, 0, 134, 100)},  // wider: full height
        {100, 50, Rect(0, 16, 135, 83)},   // small: enlarged to full width
        {135, 100, Rect(0, 0, 135, 100)},  // same ratio: the tie takes full width
        {10, 200, Rect(65, 0, 70, 100)},
        {0, 0, TRect{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TImageAspect::FitRect(135, 100, c.width, c.height), c.expected) << c.width << "x" << c.height;
}

TEST_F(ComponentsTest, GradientPanelRunsFromStartToEndColour) {
    TGPanel panel(nullptr);
    // A bevel would take up the edges, and the first and last columns are checked for the exact
    // start and end colours.
    panel.SetBevelOuter(bvNone);
    // Eleven columns make ten steps, so column 5 is exactly half way.
    panel.SetBounds(0, 0, 11, 3);
    panel.SetStartColor(clBlack);
    panel.SetEndColor(static_cast<TColor>(RGB(200, 100, 50)));
    TBitmap& face = panel.PaintOffscreen();
    // Each pixel is read as 32 bits with red in bits 16 to 23, green in 8 to 15 and blue lowest;
    // the mask drops the top byte, which holds no colour. This is the reverse of the RGB macro's
    // order.
    auto pixel = [&](int x) { return static_cast<const uint32_t*>(face.ScanLine(1))[x] & 0xFFFFFF; };
    EXPECT_EQ(pixel(0), 0x000000u);
    EXPECT_EQ(pixel(5), 0x643219u);  // half way: 100, 50, 25
    EXPECT_EQ(pixel(10), 0xC86432u);
}

}  // namespace
