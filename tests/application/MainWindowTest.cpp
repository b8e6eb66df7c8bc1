// The main window's browsing and preview: the first file of each folder, the
// fit, the exception filter and the mouse wheel.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <memory>

#include "ImgAspct.h"
#include "Programme.h"
#include "TestSupport.h"

namespace {

// Stands for a picture class whose reader raises its own descendant of the
// invalid-graphic error, as the GIF class does.
class EPictureRefused : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

// SetUp registers it for "psd", so such a file gets as far as a reader and is refused there,
// whatever its bytes are.
class TRefusingBitmap : public TBitmap {
    DECLARE_GRAPHIC_CLASS(TRefusingBitmap)
public:
    void LoadFromStream(TStream&) override { throw EPictureRefused("refused"); }
};
GRAPHIC_CLASS_IMPLEMENTATION(TRefusingBitmap, TBitmap)

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartPlatformOnce();
        // Static because the registration outlives the form and TearDown does not undo it; later
        // tests in the same process must not add it again.
        static bool registered = false;
        if (!registered) TPicture::RegisterFileFormat("psd", "Refusing bitmap", TRefusingBitmap::StaticClass());
        registered = true;
        // The window starts in the process's folder: an empty one here.
        ASSERT_EQ(chdir(MakeTemporaryFolder().c_str()), 0);
        folder_ = MakeTemporaryFolder();
        form_ = std::make_unique<TPrincipalForm>(nullptr);
        PrincipalForm = form_.get();
        form_->DoCreate();
    }
    void TearDown() override {
        form_.reset();
        PrincipalForm = nullptr;
    }

    std::string InFolder(const std::string& name) const { return folder_ + "/" + name; }
    // Separate from SetUp so that a test can write its files first.
    void OpenFolder() { form_->DirectoryListBox1->SetDirectory(folder_); }
    // As the user's click does: the platform runs the handler and hands an
    // exception to the error box.
    void SelectFile(int row) { form_->FileListBox1->ListWidget()->setCurrentRow(row); }
    TRect PreviewBounds() const { return form_->Image1->BoundsRect(); }

    std::string folder_;
    std::unique_ptr<TPrincipalForm> form_;
};

TEST_F(MainWindowTest, EmptyFolderGivesAnEmptyPreviewAtTheBoxCentreWithoutAMessage) {
    TPromptRecorder prompts;
    OpenFolder();
    EXPECT_EQ(PreviewMaxWidth, 151);
    EXPECT_EQ(PreviewMaxHeight, 119);
    EXPECT_EQ(CurrentFile, "");
    EXPECT_EQ(form_->Image1->Picture().Graphic(), nullptr);
    // The box is 161 x 129, so an empty picture sits at 80.5 and 64.5; halves round to the even
    // number, giving 80 and 64.
    EXPECT_EQ(PreviewBounds(), Bounds(80, 64, 0, 0));
    EXPECT_TRUE(prompts.Prompts().empty());
}

TEST_F(MainWindowTest, NewFolderPreviewsItsFirstFileFittedAndSelectionsFollow) {
    WriteBitmapFile(InFolder("b.bmp"), 120, 100);
    // Written second yet listed first: the list sorts by name without regard to case, not by time
    // of writing.
    WriteBitmapFile(InFolder("A.bmp"), 400, 300);
    TPromptRecorder prompts;

    OpenFolder();
    EXPECT_EQ(CurrentFile, InFolder("A.bmp"));
    EXPECT_EQ(form_->FileEdit->Text(), InFolder("A.bmp"));
    EXPECT_EQ(form_->Image1->Picture().Width(), 400);
    // The width is the larger excess: 400 shrinks to 151 and 300 x 151 / 400 = 113.25 gives 113.
    // The top is (129 - 113) / 2 = 8.
    EXPECT_EQ(PreviewBounds(), Bounds(5, 8, 151, 113));
    EXPECT_TRUE(form_->Image1->Stretch());
    EXPECT_FALSE(form_->Image1->AutoSize());

    SelectFile(1);
    EXPECT_EQ(CurrentFile, InFolder("b.bmp"));
    // Fits unscaled, so it is only centred: 20.5 and 14.5 round to the even 20 and 14.
    EXPECT_EQ(PreviewBounds(), Bounds(20, 14, 120, 100));

    // The hidden "Premier" button goes back to the first file.
    form_->Premier->Click();
    EXPECT_EQ(form_->FileListBox1->ItemIndex(), 0);
    EXPECT_EQ(PreviewBounds(), Bounds(5, 8, 151, 113));
    EXPECT_TRUE(prompts.Prompts().empty());
}

TEST_F(MainWindowTest, PicturesThatCannotBeReadPreviewAsNothingWithoutAMessage) {
    struct Case {
        const char* name;
        const char* bytes;
    };
    const Case cases[] = {
        {"c.pcx", "a mask extension without a reader"},
        {"d.bmp", "a bitmap file without its header bytes"},
        {"e.psd", "a reader raising a descendant of the error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder_ = MakeTemporaryFolder();
        // Sorts before the case's file and can be read, so the preview is filled first and the
        // check for an empty one below means something.
        WriteBitmapFile(InFolder("a.bmp"), 400, 300);
        WriteBytes(InFolder(c.name), c.bytes);
        TPromptRecorder prompts;
        OpenFolder();
        ASSERT_EQ(form_->Image1->Picture().Width(), 400);

        SelectFile(1);
        EXPECT_EQ(CurrentFile, InFolder(c.name));
        EXPECT_EQ(form_->Image1->Picture().Graphic(), nullptr);
        EXPECT_EQ(PreviewBounds(), Bounds(80, 64, 0, 0));
        // Only CurrentFile has moved on; the edit field keeps the last file that could be
        // previewed.
        EXPECT_EQ(form_->FileEdit->Text(), InFolder("a.bmp"));
        EXPECT_TRUE(prompts.Prompts().empty());
    }
}

TEST_F(MainWindowTest, TruncatedBitmapShowsTheErrorBoxAndLeavesTheEmptiedPreviewInPlace) {
    WriteBitmapFile(InFolder("a.bmp"), 400, 300);
    WriteBitmapFile(InFolder("t.bmp"), 120, 100);
    truncate(InFolder("t.bmp").c_str(), 200);  // header whole, pixels cut short
    // Opened before the recorder starts; a.bmp comes first, so the cut file is not read until it
    // is selected.
    OpenFolder();
    TPromptRecorder prompts;

    SelectFile(1);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].Type, mtError);
    EXPECT_EQ(prompts.Prompts()[0].Caption, " TAVRELIN ( Version 1.0 )");
    EXPECT_EQ(prompts.Prompts()[0].Text, "Erreur de lecture du flux");
    EXPECT_EQ(form_->Image1->Picture().Graphic(), nullptr);
    // These are still the bounds of a.bmp. The error stopped the handler after the picture was
    // emptied but before the fit, whereas a refused file gets the centre position.
    EXPECT_EQ(PreviewBounds(), Bounds(5, 8, 151, 113));
    EXPECT_EQ(form_->FileEdit->Text(), InFolder("a.bmp"));
}

// Turns the wheel one notch down over `widget`.
void TurnWheel(QWidget* widget) {
    QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    // Qt counts 120 units to a wheel notch, and a negative vertical value scrolls down, away from
    // the 0 the lists start at.
    QWheelEvent event(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

TEST_F(MainWindowTest, MouseWheelScrollsNoneOfTheListsOrBoxes) {
    // Forty files, f10 to f49, are enough to overflow the list. They are empty, as only their
    // names matter.
    for (int i = 0; i < 40; ++i) WriteBytes(InFolder("f" + std::to_string(10 + i) + ".bmp"), "");
    OpenFolder();
    form_->Show();
    // Lets the layout run, since the scroll bars have no true range before it.
    QApplication::processEvents();
    QListWidget* files = form_->FileListBox1->ListWidget();
    auto* thumbnails = static_cast<QScrollArea*>(form_->ScrollBox2->Widget());
    // With no room to scroll, a position of 0 would prove nothing, so the test stops here if there
    // is none.
    ASSERT_GT(files->verticalScrollBar()->maximum(), 0);
    ASSERT_GT(thumbnails->verticalScrollBar()->maximum(), 0);

    // Sent to the viewport, the inner widget of a scroll area that receives the wheel when the
    // mouse is over its contents.
    TurnWheel(files->viewport());
    TurnWheel(thumbnails->viewport());
    TurnWheel(form_->ImageAspect3->Widget());
    EXPECT_EQ(files->verticalScrollBar()->value(), 0);
    EXPECT_EQ(thumbnails->verticalScrollBar()->value(), 0);

    // Without the window's handler the same turn does scroll.
    form_->OnMouseWheel = nullptr;
    TurnWheel(files->viewport());
    EXPECT_GT(files->verticalScrollBar()->value(), 0);
    form_->Hide();
}

}  // namespace
