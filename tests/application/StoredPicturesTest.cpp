// The windows' decorative pictures: stored as the picture holder stores
// pictures, empty without an error until the GIF class is registered.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "Programme.h"
#include "Propos.h"
#include "StoredPictures.h"
#include "TestSupport.h"
#include "TransBtn.h"

#include "GIFPicture.h"

namespace {

// Reads the name as a length byte followed by that many characters: for "TBitmap" the byte is 7,
// so at least 8 bytes must be stored. A missing, empty or cut-off picture gives "" here, so the
// comparison fails without reading past the data.
std::string StoredClassName(const std::string& name) {
    const TStoredPicture* stored = FindStoredPicture(name);
    if (stored == nullptr || stored->Size == 0 || stored->Data[0] + 1u > stored->Size) return "";
    return std::string(reinterpret_cast<const char*>(stored->Data + 1), stored->Data[0]);
}

TEST(StoredPicturesTest, EachPictureStartsWithItsClassName) {
    EXPECT_EQ(StoredClassName("AboutAnimation.gif"), "TGIFPicture");
    EXPECT_EQ(StoredClassName("Band.gif"), "TGIFPicture");
    EXPECT_EQ(StoredClassName("AboutButtonFace.bmp"), "TBitmap");
    EXPECT_EQ(FindStoredPicture("Missing.gif"), nullptr);
    TPicture picture;
    EXPECT_THROW(LoadStoredPicture(picture, "Missing.gif"), Exception);
}

TEST(StoredPicturesTest, WithoutTheGIFClassOnlyTheBitmapFacesShow) {
    StartPlatformOnce();
    // The test depends on the GIF class being absent, so it stops here if another test has left it
    // registered.
    ASSERT_EQ(TPicture::FindClassByName("TGIFPicture"), nullptr);
    ASSERT_EQ(chdir(MakeTemporaryFolder().c_str()), 0);
    TPrincipalForm main(nullptr);
    TProposForm about(nullptr);
    EXPECT_EQ(main.Image2->Picture().Graphic(), nullptr);
    EXPECT_EQ(main.TransparentButton1->Picture().Graphic(), nullptr);
    EXPECT_EQ(about.Image2->Picture().Graphic(), nullptr);
    // These faces are stored as TBitmap, which needs no registration by the test, so they load
    // where the GIF pictures stay empty.
    TGraphic* face = main.TransparentButton2->Picture().Graphic();
    TGraphic* hover = main.TransparentButton2->HoverPicture().Graphic();
    ASSERT_NE(face, nullptr);
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(face->ClassName(), "TBitmap");
    EXPECT_EQ(face->Width(), 100);
    EXPECT_EQ(hover->Height(), 48);
}

TEST(StoredPicturesTest, WithTheGIFClassTheWindowsShowTheirPictures) {
    StartPlatformOnce();
    // Must come before the forms are built: their constructors read the stored pictures, and a
    // class registered later would leave them empty.
    InitializeGIFPictureUnit();
    {
        ASSERT_EQ(chdir(MakeTemporaryFolder().c_str()), 0);
        TPrincipalForm main(nullptr);
        TProposForm about(nullptr);
        EXPECT_EQ(main.Image2->Picture().Width(), 458);
        EXPECT_EQ(main.Image4->Picture().Width(), 810);
        EXPECT_EQ(main.TransparentButton4->HoverPicture().Height(), 48);
        EXPECT_EQ(about.Image1->Picture().Height(), 55);

        auto* animation = dynamic_cast<TGIFPicture*>(about.Image2->Picture().Graphic());
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->Width(), 145);
        EXPECT_EQ(animation->Height(), 109);
        // Stops on any other count, so that the loop below asks only for frames 0 to 10.
        ASSERT_EQ(animation->Frames().ItemCount(), 11);
        std::vector<int> delays;
        for (int i = 0; i < 11; ++i) {
            TGIFGraphicControlExtension* control = animation->Frame(i)->ControlExtension();
            // A frame without a control extension is recorded as -1, which shows up as a mismatch
            // in the list instead of a null access.
            delays.push_back(control != nullptr ? control->DelayTime() : -1);
        }
        // GIF delays count hundredths of a second: the first frame stays for 1.5 seconds, the
        // other ten for 60 ms each.
        EXPECT_EQ(delays, (std::vector<int>{150, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}));
        const TGIFAppExtNSLoop* loop = nullptr;
        const TGIFExtensionList& extensions = animation->Frame(0)->ExtensionList();
        // The looping extension is looked for on the first frame, among extensions of other kinds;
        // the search ends at the first match.
        for (int i = 0; i < extensions.ItemCount() && loop == nullptr; ++i)
            loop = dynamic_cast<const TGIFAppExtNSLoop*>(extensions.ItemAt(i));
        ASSERT_NE(loop, nullptr);
        // In the looping extension, 0 means repeat without end.
        EXPECT_EQ(loop->RepeatCount(), 0);
    }
    // Runs after the inner block has destroyed both forms, so no TGIFPicture of theirs outlives
    // its class's registration.
    FinalizeGIFPictureUnit();
}

}  // namespace
