// The platform's registry that the program's start-up leaves, in a process
// of its own: the platform makes its four built-in rows only for the first
// registration of a run.

#include <gtest/gtest.h>

#include "GIFPicture.h"
#include "GraphicFormats.h"
#include "Jpeg.h"

namespace {

// The platform's registry after the program's start-up: its four built-in
// rows, the JPEG unit's two, this unit's 39 in their order, the GIF class's;
// and after the shutdown, nothing.
TEST(PlatformRegistry, FortySixRowsAfterStartUpAndNoneAfterShutdown) {
    InitializeJpegUnit();
    InitializeGraphicFormatsUnit();
    InitializeGIFPictureUnit();
    const std::vector<TFileFormat> platform = TPicture::FileFormats();
    ASSERT_EQ(platform.size(), 46u);
    const char* builtIn[] = {"wmf", "emf", "ico", "bmp", "jpeg", "jpg"};
    for (size_t i = 0; i < std::size(builtIn); ++i) EXPECT_TRUE(SameText(platform[i].Extension, builtIn[i])) << i;
    const TFileFormatList& list = *FormatRegistry();
    for (int i = 0; i < list.ExtensionEntryCount(); ++i) {
        const TFileFormat& row = platform[6 + size_t(i)];
        EXPECT_EQ(row.Extension, list.ExtensionEntries(i).Ext);
        EXPECT_EQ(row.GraphicClass, list.ExtensionEntries(i).ClassEntry->PictureClass);
    }
    EXPECT_TRUE(SameText(platform[45].Extension, "gif"));

    FinalizeGIFPictureUnit();
    FinalizeGraphicFormatsUnit();
    EXPECT_TRUE(TPicture::FileFormats().empty());
    FinalizeJpegUnit();
}

}  // namespace
