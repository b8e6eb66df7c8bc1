// The clipboard: registered formats and one entry per open and close.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstring>

#include "Clipbrd.h"
#include "Forms.h"

namespace {

// A movable block has no fixed address, so it is locked just for the copy. A successful
// SetClipboardData takes the block over; after a failed one it still belongs to the caller.
HGLOBAL BlockOf(const std::string& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

std::string BytesOf(HGLOBAL block) {
    if (block == nullptr) return "<none>";
    std::string bytes(GlobalSize(block), '\0');
    std::memcpy(bytes.data(), GlobalLock(block), bytes.size());
    GlobalUnlock(block);
    return bytes;
}

class ClipboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt picks its platform when the application object is created, so this comes before the
        // forms unit starts. The final 0 keeps a value that the environment already has.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        InitializeFormsUnit();
    }
};

TEST_F(ClipboardTest, NamesRegisterOnceWithoutRegardToCase) {
    UINT gif = RegisterClipboardFormatA("GIF Image");
    // Registered formats start at 0xC000, clear of the predefined ones such as CF_DIB.
    EXPECT_GE(gif, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatA("gif image"), gif);
    EXPECT_NE(RegisterClipboardFormatA("Other Format"), gif);
    // The spelling of the first registration is kept, even after the lower-case one.
    EXPECT_EQ(ClipboardFormatName(gif), "GIF Image");
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
}

TEST_F(ClipboardTest, FormatsOfOneOpenAndCloseRoundTripAsOneEntry) {
    UINT gif = RegisterClipboardFormatA("GIF Image");
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // The length is given because the data holds a zero byte, where a plain C string would end: 6
    // letters and digits plus 3 bytes.
    const std::string gifBytes("GIF89a\0\1\2", 9);
    ASSERT_NE(SetClipboardData(gif, BlockOf(gifBytes)), nullptr);
    ASSERT_NE(SetClipboardData(CF_DIB, BlockOf("packed dib")), nullptr);
    ASSERT_TRUE(CloseClipboard());

    // The desktop holds one entry with both formats.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QString::fromStdString(ClipboardMimeType(gif))));
    EXPECT_TRUE(data->hasFormat(QString::fromStdString(ClipboardMimeType(CF_DIB))));

    // Asking whether a format is there works on a closed clipboard; fetching its data does not.
    EXPECT_TRUE(IsClipboardFormatAvailable(gif));
    EXPECT_EQ(GetClipboardData(gif), nullptr);  // only while open
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(BytesOf(GetClipboardData(gif)), gifBytes);
    EXPECT_EQ(BytesOf(GetClipboardData(CF_DIB)), "packed dib");
    EXPECT_EQ(GetClipboardData(RegisterClipboardFormatA("Other Format")), nullptr);
    ASSERT_TRUE(CloseClipboard());

    // A new entry replaces the whole previous one.
    Clipboard().SetAsHandle(CF_DIB, BlockOf("second"));
    EXPECT_FALSE(IsClipboardFormatAvailable(gif));
    EXPECT_EQ(BytesOf(Clipboard().GetAsHandle(CF_DIB)), "second");
    Clipboard().Clear();
    EXPECT_FALSE(Clipboard().HasFormat(CF_DIB));
}

TEST_F(ClipboardTest, CallsNeedAnOpenClipboard) {
    EXPECT_FALSE(EmptyClipboard());
    HGLOBAL block = BlockOf("x");
    EXPECT_EQ(SetClipboardData(CF_DIB, block), nullptr);
    // The refused call did not take the block, so it is freed here.
    GlobalFree(block);
    EXPECT_FALSE(CloseClipboard());
}

}  // namespace
