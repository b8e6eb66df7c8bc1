// The format registry: its table operations, their mirror in the platform's
// picture registry, and the unit's start-up and shutdown registrations.

#include <gtest/gtest.h>

#include "FormatTable.h"
#include "GraphicFormats.h"
#include "GraphicStrings.h"
#include "Jpeg.h"

namespace {

// Two unrelated classes and one descendant are enough for these tests: Alpha and Beta compete for
// extensions, and AlphaChild shows what a removal does to classes derived from the one removed.
class TAlphaGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TAlphaGraphic)
};
class TAlphaChildGraphic : public TAlphaGraphic {
    DECLARE_GRAPHIC_CLASS(TAlphaChildGraphic)
};
class TBetaGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TBetaGraphic)
};
// The second argument names the parent and has to agree with the C++ base above; the removal tests
// rely on AlphaChild being known as a descendant of Alpha.
GRAPHIC_CLASS_IMPLEMENTATION(TAlphaGraphic, TFormatGraphic)
GRAPHIC_CLASS_IMPLEMENTATION(TAlphaChildGraphic, TAlphaGraphic)
GRAPHIC_CLASS_IMPLEMENTATION(TBetaGraphic, TFormatGraphic)

const TGraphicClass& Alpha = TAlphaGraphic::StaticClass();
const TGraphicClass& AlphaChild = TAlphaChildGraphic::StaticClass();
// Kept as references because the tests compare classes by address, as in PictureClass == &Beta.
const TGraphicClass& Beta = TBetaGraphic::StaticClass();

// The platform's rows for an extension, oldest first.
std::vector<TFileFormat> PlatformRows(const std::string& extension) {
    // The platform's list belongs to TPicture as a whole, not to a test's local TFileFormatList,
    // so the result also holds rows that other code registered for the same extension. The rows
    // are copies and stay valid when the list changes afterwards.
    std::vector<TFileFormat> rows;
    // Case is ignored, so a format added as "AAB" is found under "aab".
    for (const TFileFormat& row : TPicture::FileFormats())
        if (SameText(row.Extension, extension)) rows.push_back(row);
    return rows;
}

TEST(Registry, AddFormatMirrorsEveryRowIntoThePlatform) {
    TFileFormatList list;
    list.AddFormat("aaa", "Alpha images", "", 8, false, Alpha);
    // The third argument is the extension's own text and the second the class's common one.
    // Leaving the common text empty here keeps "Alpha images" as the class's description.
    list.AddFormat("AAB", "", "Second alpha", 10, false, Alpha);
    list.AddFormat("bbb", "", "", 8, false, Beta);
    ASSERT_EQ(list.ExtensionEntryCount(), 3);
    ASSERT_EQ(list.ClassEntryCount(), 2);
    // UseCount is the number of extensions that point at the class, here aaa and AAB.
    EXPECT_EQ(list.ClassEntries(0).UseCount, 2);
    // The entry keeps the spelling it was added with, while the lookup two lines below ignores
    // case.
    EXPECT_EQ(list.ExtensionEntries(1).Ext, "AAB");
    EXPECT_EQ(list.ExtensionEntries(1).Kinds, 10);
    EXPECT_EQ(list.IndexOfExtension("aab"), 1);
    EXPECT_EQ(list.IndexOfExtension(""), -1);
    // The lookup wants the class itself: a registered parent does not answer for its child.
    EXPECT_EQ(list.IndexOfClass(AlphaChild), -1);

    ASSERT_EQ(PlatformRows("aaa").size(), 1u);
    ASSERT_EQ(PlatformRows("aab").size(), 1u);
    ASSERT_EQ(PlatformRows("bbb").size(), 1u);
    // The platform gets the extension's own text if there is one, otherwise the class's. So aaa
    // shows the common text, aab shows "Second alpha", and bbb, added with neither, shows an empty
    // string.
    EXPECT_EQ(PlatformRows("aaa")[0].Description, "Alpha images");
    EXPECT_EQ(PlatformRows("aab")[0].Description, "Second alpha");
    EXPECT_EQ(PlatformRows("bbb")[0].Description, "");

    // A later non-empty common description becomes the class's.
    list.AddFormat("aac", "Renamed alpha", "", 8, false, Alpha);
    EXPECT_EQ(list.ClassEntries(0).ClassDescription, "Renamed alpha");
    // An empty extension registers nothing anywhere.
    list.AddFormat("", "x", "y", 8, false, Beta);
    EXPECT_EQ(list.ExtensionEntryCount(), 4);
}

TEST(Registry, SecondRegistrationRaisesWithoutChangingAnything) {
    TFileFormatList list;
    list.AddFormat("tga", "Alpha images", "", 8, false, Alpha);
    try {
        // The clash is found although the case differs and the class is another one, because the
        // fifth argument, which allows replacing, is false. The message repeats the spelling of
        // this second call.
        list.AddFormat("TGA", "", "", 8, false, Beta);
        ADD_FAILURE() << "registered twice";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Attempt to register TGA twice.");
    }
    EXPECT_EQ(list.ExtensionEntryCount(), 1);
    // Beta must not be left behind as a class entry without extensions, so the check for a clash
    // has to come before the class is added.
    EXPECT_EQ(list.ClassEntryCount(), 1);
    EXPECT_EQ(PlatformRows("tga").size(), 1u);
}

TEST(Registry, ReplaceMovesTheExtensionToTheNewClass) {
    TFileFormatList list;
    list.AddFormat("rrr", "Alpha images", "Own text", 8, false, Alpha);
    list.AddFormat("rrr", "Alpha again", "", 16, true, Alpha);  // same class: nothing changes
    EXPECT_EQ(list.ClassEntries(0).ClassDescription, "Alpha images");
    EXPECT_EQ(PlatformRows("rrr").size(), 1u);

    // With replacing allowed and a different class, the extension's entry is pointed at Beta but
    // otherwise kept: its own text and its kinds stay as first registered, and the empty text and
    // the 16 passed here are ignored.
    list.AddFormat("rrr", "Beta images", "", 16, true, Beta);
    // Has to hold before the next line, which expects Beta at index 0, the place that Alpha's
    // entry gave up.
    ASSERT_EQ(list.ClassEntryCount(), 1);  // Alpha's count fell to 0
    EXPECT_EQ(list.ClassEntries(0).PictureClass, &Beta);
    EXPECT_EQ(list.ExtensionEntries(0).ExtDescription, "Own text");
    EXPECT_EQ(list.ExtensionEntries(0).Kinds, 8);
    // The old class lost its last extension: its platform rows go with its
    // entry, as a removal takes them.
    const auto rows = PlatformRows("rrr");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].GraphicClass, &Beta);
    // The own text kept in the table is used for the new platform row too, ahead of "Beta images".
    EXPECT_EQ(rows[0].Description, "Own text");
}

TEST(Registry, ReplaceKeepsTheOldClassWhileItHasOtherExtensions) {
    TFileFormatList list;
    list.AddFormat("rr1", "Alpha images", "", 8, false, Alpha);
    list.AddFormat("rr2", "", "", 8, false, Alpha);
    list.AddFormat("rr1", "Beta images", "", 8, true, Beta);
    EXPECT_EQ(PlatformRows("rr2").size(), 1u);
    // Platform rows go when their whole class goes. Alpha still serves rr2, so its old row for rr1
    // stays and Beta's is added behind it.
    ASSERT_EQ(PlatformRows("rr1").size(), 2u);
    // Index 1 is the newer row, since PlatformRows keeps the order of registration.
    EXPECT_EQ(PlatformRows("rr1")[1].GraphicClass, &Beta);
}

TEST(Registry, RemovingTheLastExtensionUnregistersTheClassAndItsDescendants) {
    TFileFormatList list;
    list.AddFormat("aaa", "Alpha images", "", 8, false, Alpha);
    list.AddFormat("aab", "", "", 8, false, Alpha);
    list.AddFormat("kid", "Child images", "", 8, false, AlphaChild);

    // An extension that is not in the table is ignored without an error.
    list.RemoveFormat("never", Alpha);
    EXPECT_EQ(list.ExtensionEntryCount(), 3);

    list.RemoveFormat("AAA", Alpha);
    EXPECT_EQ(list.ExtensionEntryCount(), 2);
    // Alpha falls from two extensions to one and keeps its entry, so nothing is unregistered from
    // the platform yet.
    EXPECT_EQ(list.ClassEntries(0).UseCount, 1);
    EXPECT_EQ(PlatformRows("aaa").size(), 1u) << "the platform keeps its row while the class has others";

    // This takes Alpha's count to 0, which removes its class entry and, in one step, its platform
    // rows, including the one for aaa that outlived the earlier removal.
    list.RemoveFormat("aab", Alpha);
    EXPECT_EQ(list.IndexOfClass(Alpha), -1);
    EXPECT_TRUE(PlatformRows("aaa").empty());
    EXPECT_TRUE(PlatformRows("kid").empty()) << "the descendant's platform row goes with its parent";
    // The table counts by exact class, so AlphaChild keeps its entry there even though the
    // platform has dropped it. With aaa and aab gone, kid has moved up from index 2 to 0.
    EXPECT_EQ(list.IndexOfExtension("kid"), 0) << "the table keeps the descendant's entry";
}

TEST(Registry, EmptyExtensionRemovesEveryExtensionOfTheClass) {
    TFileFormatList list;
    list.AddFormat("aaa", "Alpha images", "", 8, false, Alpha);
    list.AddFormat("bbb", "Beta images", "", 8, false, Beta);
    // Added after bbb on purpose of order: Alpha's extensions now stand at 0 and 2 with Beta's
    // between them, so the removal has to cope with entries that shift while it runs.
    list.AddFormat("aab", "", "", 8, false, Alpha);
    // An empty extension means all of the class's extensions here, unlike in AddFormat, where it
    // makes the call do nothing.
    list.RemoveFormat("", Alpha);
    ASSERT_EQ(list.ExtensionEntryCount(), 1);
    EXPECT_EQ(list.ExtensionEntries(0).Ext, "bbb");
    EXPECT_EQ(list.ClassEntryCount(), 1);
    EXPECT_TRUE(PlatformRows("aab").empty());
    EXPECT_EQ(PlatformRows("bbb").size(), 1u);
    list.RemoveFormat("", AlphaChild);  // no class entry: nothing happens
    EXPECT_EQ(list.ExtensionEntryCount(), 1);

    // Clears the platform's rows for the remaining classes as well as the table.
    list.ClearAll();
    EXPECT_EQ(list.ClassEntryCount(), 0);
    EXPECT_TRUE(PlatformRows("bbb").empty());
}

// Every row of the unit's start-up, in the order of registration.
TEST(Registry, StartUpRegistersTheRowsInOrder) {
    using namespace GraphicStrings;
    // The JPEG unit is started before the formats unit and ended after it, so it is up for as long
    // as the table holds rows for TJPEGImage.
    InitializeJpegUnit();
    InitializeGraphicFormatsUnit();
    ASSERT_NE(FormatRegistry(), nullptr);
    const TFileFormatList& list = *FormatRegistry();
    struct Row {
        const char* ext;
        const TGraphicClass* cls;
        const char* platformDescription;
        uint8_t kinds;
    };
    // Compared index by index with the table, so the order counts as much as the content. A format
    // added to the start-up needs its row at the same place here, and its class or higher count in
    // the uses table below.
    const Row rows[] = {
        {"bmp", &TBitmap::StaticClass(), DescriptionBitmaps, 8},
        {"ico", &TIcon::StaticClass(), DescriptionIcons, 8},
        {"wmf", &TMetafile::StaticClass(), DescriptionMetafiles, 16},
        {"emf", &TMetafile::StaticClass(), DescriptionEnhancedMetafiles, 16},
        {"jfif", &TJPEGImage::StaticClass(), DescriptionJFIF, 8},
        {"jpg", &TJPEGImage::StaticClass(), DescriptionJPG, 8},
        {"jpe", &TJPEGImage::StaticClass(), DescriptionJPE, 8},
        {"jpeg", &TJPEGImage::StaticClass(), DescriptionJPEG, 8},
        {"rle", &TBitmap::StaticClass(), DescriptionRLEBitmaps, 8},
        {"dib", &TBitmap::StaticClass(), DescriptionDIBBitmaps, 8},
        {"win", &TTargaGraphic::StaticClass(), DescriptionTruevision, 8},
        {"vst", &TTargaGraphic::StaticClass(), DescriptionTruevision, 8},
        {"vda", &TTargaGraphic::StaticClass(), DescriptionTruevision, 8},
        {"tga", &TTargaGraphic::StaticClass(), DescriptionTruevision, 8},
        {"icb", &TTargaGraphic::StaticClass(), DescriptionTruevision, 8},
        {"tiff", &TTIFFGraphic::StaticClass(), DescriptionMacTIFF, 12},
        {"tif", &TTIFFGraphic::StaticClass(), DescriptionPCTIF, 12},
        {"fax", &TTIFFGraphic::StaticClass(), DescriptionGFIFax, 12},
        {"eps", &TEPSGraphic::StaticClass(), DescriptionEPS, 8},
        {"pcx", &TPCXGraphic::StaticClass(), DescriptionPCX, 8},
        {"pcc", &TPCXGraphic::StaticClass(), DescriptionPCX, 8},
        {"scr", &TPCXGraphic::StaticClass(), DescriptionWordScreenCapture, 8},
        {"rpf", &TRLAGraphic::StaticClass(), DescriptionAliasWavefront, 8},
        {"rla", &TRLAGraphic::StaticClass(), DescriptionAliasWavefront, 8},
        {"sgi", &TSGIGraphic::StaticClass(), DescriptionSGITrueColor, 8},
        {"rgba", &TSGIGraphic::StaticClass(), DescriptionSGITrueColorAlpha, 8},
        {"rgb", &TSGIGraphic::StaticClass(), DescriptionSGITrueColor, 8},
        {"bw", &TSGIGraphic::StaticClass(), DescriptionSGIMono, 8},
        {"psd", &TPSDGraphic::StaticClass(), DescriptionPhotoshop, 10},
        {"pdd", &TPSDGraphic::StaticClass(), DescriptionPhotoshop, 10},
        {"ppm", &TPPMGraphic::StaticClass(), DescriptionPortablePixmap, 8},
        {"pgm", &TPPMGraphic::StaticClass(), DescriptionPortableGraymap, 8},
        {"pbm", &TPPMGraphic::StaticClass(), DescriptionPortableBitmap, 8},
        {"cel", &TAutodeskGraphic::StaticClass(), DescriptionAutodesk, 8},
        {"pic", &TAutodeskGraphic::StaticClass(), DescriptionAutodesk, 8},
        {"pcd", &TPCDGraphic::StaticClass(), DescriptionPhotoCD, 8},
        {"cut", &TCUTGraphic::StaticClass(), DescriptionDrHalo, 8},
        {"psp", &TPSPGraphic::StaticClass(), DescriptionPaintShopPro, 24},
        {"png", &TPNGGraphic::StaticClass(), DescriptionPNG, 8},
    };
    // Must stop the test on a mismatch, because the loop runs to the list's count and uses it to
    // index rows.
    ASSERT_EQ(list.ExtensionEntryCount(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < list.ExtensionEntryCount(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.ext);
        EXPECT_EQ(list.ExtensionEntries(i).Ext, row.ext);
        EXPECT_EQ(list.ExtensionEntries(i).ClassEntry->PictureClass, row.cls);
        EXPECT_EQ(list.ExtensionEntries(i).Kinds, row.kinds);
        const auto platform = PlatformRows(row.ext);
        // Calling back() on an empty vector would be undefined, so a missing row ends the test
        // here.
        ASSERT_FALSE(platform.empty());
        // The newest row is the one compared, since the platform may hold an older one for the
        // same extension.
        EXPECT_EQ(platform.back().GraphicClass, row.cls);
        EXPECT_EQ(platform.back().Description, row.platformDescription);
    }
    // Classes stand in the order of their first extension, and later extensions raise the count in
    // place: rle and dib come after the JPEG rows, yet they bring TBitmap at index 0 to 3. The
    // counts add up to the 39 rows above.
    const std::pair<const TGraphicClass*, int> uses[] = {{&TBitmap::StaticClass(), 3},
                                                         {&TIcon::StaticClass(), 1},
                                                         {&TMetafile::StaticClass(), 2},
                                                         {&TJPEGImage::StaticClass(), 4},
                                                         {&TTargaGraphic::StaticClass(), 5},
                                                         {&TTIFFGraphic::StaticClass(), 3},
                                                         {&TEPSGraphic::StaticClass(), 1},
                                                         {&TPCXGraphic::StaticClass(), 3},
                                                         {&TRLAGraphic::StaticClass(), 2},
                                                         {&TSGIGraphic::StaticClass(), 4},
                                                         {&TPSDGraphic::StaticClass(), 2},
                                                         {&TPPMGraphic::StaticClass(), 3},
                                                         {&TAutodeskGraphic::StaticClass(), 2},
                                                         {&TPCDGraphic::StaticClass(), 1},
                                                         {&TCUTGraphic::StaticClass(), 1},
                                                         {&TPSPGraphic::StaticClass(), 1},
                                                         {&TPNGGraphic::StaticClass(), 1}};
    ASSERT_EQ(list.ClassEntryCount(), static_cast<int>(std::size(uses)));
    for (int i = 0; i < list.ClassEntryCount(); ++i) {
        EXPECT_EQ(list.ClassEntries(i).PictureClass, uses[i].first);
        EXPECT_EQ(list.ClassEntries(i).UseCount, uses[i].second);
    }

    // A PNG file now loads through the platform's picture by its extension.
    TPicture picture;
    // Has to run before the unit is finalized, as the reader is found through the registered
    // extension. FIXTURE_DIR must be a string literal, for the compiler joins it with the path.
    picture.LoadFromFile(FIXTURE_DIR "/png/own_c2_d08.png");
    EXPECT_NE(dynamic_cast<TPNGGraphic*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 37);
    // So do TIFF files, whichever of the three extensions they carry.
    picture.LoadFromFile(FIXTURE_DIR "/tiff/rgb8_none_le.tif");
    EXPECT_NE(dynamic_cast<TTIFFGraphic*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 61);
    FinalizeGraphicFormatsUnit();
    FinalizeJpegUnit();
}

TEST(Registry, ShutdownRemovesTheRowsAgain) {
    InitializeJpegUnit();
    InitializeGraphicFormatsUnit();
    FinalizeGraphicFormatsUnit();
    // The registry object exists between the unit's start-up and shutdown; afterwards the accessor
    // returns null, so a caller has to test it.
    EXPECT_EQ(FormatRegistry(), nullptr);
    // Checked while the JPEG unit is still up: jfif and jpe, which the formats unit registered for
    // TJPEGImage, must be gone by now.
    for (const char* ext : {"png", "rle", "dib", "jfif", "jpe", "bmp", "tga", "icb", "pcx", "scr", "ppm", "pgm", "pbm",
                            "cel", "pic", "sgi", "rgba", "rgb", "bw", "rpf", "rla", "cut", "psd", "pdd", "pcd", "psp",
                            "tif", "tiff", "fax", "eps"})
        EXPECT_TRUE(PlatformRows(ext).empty()) << ext;
    FinalizeJpegUnit();
}

TEST(Registry, RemovingTheTIFFClassTakesTheEPSRowWithIt) {
    using namespace GraphicStrings;
    TFileFormatList list;
    list.AddFormat("tif", DescriptionTIFF, DescriptionPCTIF, TIFFKinds, false, TTIFFGraphic::StaticClass());
    list.AddFormat("eps", DescriptionEPS, "", RasterKind, false, TEPSGraphic::StaticClass());
    // Names the TIFF class alone. The EPS row disappears from the platform because a class is
    // unregistered there together with its descendants, the same rule that the AlphaChild test
    // shows.
    list.RemoveFormat("", TTIFFGraphic::StaticClass());
    EXPECT_TRUE(PlatformRows("eps").empty());
    // The entry was added second and moved to index 0 when tif was removed.
    EXPECT_EQ(list.IndexOfExtension("eps"), 0) << "the table keeps EPS until its ClearAll";
    // Clears an entry whose platform row is already gone, so ClearAll has to accept a class that
    // the platform no longer lists.
    list.ClearAll();
}

}  // namespace
