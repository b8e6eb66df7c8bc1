// The about box: closed by a right-click anywhere, links that open and look
// as they did once the mouse has left them.

#include <gtest/gtest.h>

#include <QTimer>
#include <memory>

#include "AsUrlLabel.h"
#include "GPanel.h"
#include "Propos.h"
#include "ShellApi.h"
#include "TestSupport.h"

namespace {

class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartPlatformOnce();
        about_ = std::make_unique<TProposForm>(nullptr);
        // The form is also reachable through this global, which TearDown clears so that no later
        // test finds a pointer to a destroyed form.
        ProposForm = about_.get();
    }
    void TearDown() override {
        about_.reset();
        ProposForm = nullptr;
    }

    // Shows the box modally and runs `during` inside the show; false when
    // the show had to be ended by the safety timer.
    bool ShowModalRunning(const std::function<void()>& during) {
        // ShowModal blocks until the box closes, so the work is queued beforehand; the zero timer
        // fires once the event loop runs. `during` has to close the box itself, or the safety
        // timer does so after ten seconds.
        QTimer::singleShot(0, during);
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [&] { about_->SetModalResult(mrAbort); });
        safety.start(10000);
        about_->ShowModal();
        // A single-shot timer is inactive once it has fired, so still active means the box closed
        // by itself.
        return safety.isActive();
    }

    std::unique_ptr<TProposForm> about_;
};

TEST_F(AboutBoxTest, RightClickOnAnyPartClosesIt) {
    TControl* parts[] = {about_.get(), about_->Image1, about_->Image2, about_->GPanel1, about_->GPanel2,
                         about_->Image3, about_->AsUrlLabel2, about_->Label4};
    // The same form is shown again for each part, so this also checks that a closed box can be
    // reopened.
    for (TControl* part : parts) {
        SCOPED_TRACE(part->Name());
        EXPECT_TRUE(ShowModalRunning([&] { part->DoContextPopup(TPoint{}); }));
        EXPECT_FALSE(about_->Visible());
    }
}

TEST_F(AboutBoxTest, LeftClickOnALinkOpensItAndTheBoxStaysOpen) {
    std::vector<std::string> opened;
    // Records the links in place of opening them; true reports success. It refers to a local, so
    // it is removed before the test ends.
    SetShellOpenHandler([&](const std::string& link) {
        opened.push_back(link);
        return true;
    });
    bool stillShown = false;
    EXPECT_TRUE(ShowModalRunning([&] {
        about_->AsUrlLabel2->Click();
        about_->AsUrlLabel3->Click();
        // Read while the box is still up, since the next line closes it and the check follows only
        // after the show.
        stillShown = about_->Visible();
        about_->DoContextPopup(TPoint{});
    }));
    SetShellOpenHandler(nullptr);
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(opened, (std::vector<std::string>{"mailto:tavrelin@example.org", "www.example.org/tavrelin"}));
}

// The defaulted comparison takes in all members, so a property added here and in LookOf is
// compared without further change.
struct LinkLook {
    std::string caption, fontName;
    int fontHeight;
    TColor fontColor, color;
    TFontStyles fontStyle;
    TAlignment alignment;
    TTextLayout layout;
    bool operator==(const LinkLook&) const = default;
};

LinkLook LookOf(TAsUrlLabel& link) {
    return {link.Caption(),      link.Font().Name(), link.Font().Height(), link.Font().Color(),
            link.Color(),        link.Font().Style(), link.Alignment(),    link.Layout()};
}

TEST_F(AboutBoxTest, HoverOverALinkAndAwayRestoresItsLookExactly) {
    struct Case {
        TAsUrlLabel* link;
        TColor hoverColor;
    };
    const Case cases[] = {{about_->AsUrlLabel2, 0x804000}, {about_->AsUrlLabel3, clMaroon}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link->Name());
        LinkLook before = LookOf(*c.link);
        // Pins the resting look, so that the hover below is a real change and the final comparison
        // proves a return.
        EXPECT_EQ(before.fontName, "Arial");
        EXPECT_EQ(before.fontColor, clBlack);
        c.link->MouseEnter();
        EXPECT_EQ(c.link->Font().Style(), fsUnderline);
        EXPECT_EQ(c.link->Font().Color(), c.hoverColor);
        EXPECT_EQ(c.link->Font().Height(), -16);
        EXPECT_EQ(c.link->Layout(), tlCenter);
        c.link->MouseLeave();
        EXPECT_EQ(LookOf(*c.link), before);
    }
}

}  // namespace
