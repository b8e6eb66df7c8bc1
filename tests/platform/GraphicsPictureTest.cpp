// The picture classes' metaclass, the abstract picture's notifications, the
// picture holder and the registry of picture classes.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Graphics.h"

namespace {

// A picture of one byte, read and written as that byte; a byte of 0xFF in a
// file is a damaged file.
class TByteGraphic : public TGraphic {
    // Goes with the GRAPHIC_CLASS_IMPLEMENTATION line below, which names the parent class.
    DECLARE_GRAPHIC_CLASS(TByteGraphic)
public:
    // Doubles as the picture's width, so tests can read it through a TPicture.
    uint8_t value = 0;
    // Counts the copies taken from another TByteGraphic, so a test can tell that a picture was
    // filled through Assign.
    int assigned = 0;
    // Takes the byte from another TByteGraphic or a descendant; a source of another kind is left
    // to TGraphic.
    void Assign(const TPersistent* source) override {
        if (auto other = dynamic_cast<const TByteGraphic*>(source)) {
            value = other->value;
            ++assigned;
            Changed(this);  // must not reach the picture that makes the copy
            return;
        }
        TGraphic::Assign(source);
    }
    void Draw(TCanvas&, const TRect&) override {}
    bool GetEmpty() const override { return false; }
    int GetHeight() const override { return 1; }
    int GetWidth() const override { return value; }
    void SetHeight(int) override {}
    // Keeps the low eight bits, so 256 would become 0, and then reports the change, even when the
    // width stays the same.
    void SetWidth(int width) override {
        value = static_cast<uint8_t>(width);
        Changed(this);
    }
    // The byte is stored and progress is reported before the damage check, so a failed load leaves
    // 0xFF in this object. A picture that wants to keep its old contents must therefore load into
    // a new graphic.
    void LoadFromStream(TStream& stream) override {
        stream.ReadBuffer(&value, 1);
        Progress(this, TProgressStage::psRunning, 50, false, Rect(0, 0, 1, 1), "Loading...");
        if (value == 0xFF) throw EInvalidGraphic("damaged");
    }
    void SaveToStream(TStream& stream) override { stream.WriteBuffer(&value, 1); }
    // Takes nothing from the handles, so tests can pass null ones and look just at which class was
    // created.
    void LoadFromClipboardFormat(WORD, HGLOBAL, HPALETTE) override {}
    void SaveToClipboardFormat(WORD&, HGLOBAL&, HPALETTE&) override {}
};

// Behaves as its parent does and adds a class of its own, for the tests of inheritance and of
// which class gets picked.
class TByteChild : public TByteGraphic {
    DECLARE_GRAPHIC_CLASS(TByteChild)
};

GRAPHIC_CLASS_IMPLEMENTATION(TByteGraphic, TGraphic)
GRAPHIC_CLASS_IMPLEMENTATION(TByteChild, TByteGraphic)

std::string WriteTempFile(const std::string& name, uint8_t byte) {
    std::string path = testing::TempDir() + name;
    // The stream is local, so the file is closed by the time the caller opens the path.
    TFileStream file(path, fmCreate);
    file.WriteBuffer(&byte, 1);
    return path;
}

// Compares with regard to case, unlike the lookup in LoadFromFile, so "tst" and "TST" count as two
// rows.
bool HasExtension(const std::string& extension) {
    for (const TFileFormat& row : TPicture::FileFormats())
        if (row.Extension == extension) return true;
    return false;
}

TEST(GraphicClass, KnowsItsNameParentAndConstructor) {
    const TGraphicClass& child = TByteChild::StaticClass();
    EXPECT_EQ(child.ClassName(), "TByteChild");
    EXPECT_EQ(child.ClassParent(), &TByteGraphic::StaticClass());
    EXPECT_TRUE(child.InheritsFrom(&TGraphic::StaticClass()));
    // A class counts as inheriting from itself, which is what lets unregistering a class remove
    // its own rows along with its descendants'.
    EXPECT_TRUE(child.InheritsFrom(&child));
    EXPECT_FALSE(TByteGraphic::StaticClass().InheritsFrom(&child));
    // Create returns a new object that the caller owns.
    std::unique_ptr<TGraphic> made(child.Create());
    // Comparing addresses works because a class has a single TGraphicClass object.
    EXPECT_EQ(&made->ClassType(), &child);
    EXPECT_TRUE(TBitmap::StaticClass().InheritsFrom(&TGraphic::StaticClass()));
}

TEST(Graphic, ChangedSetsModifiedAndProgressReachesItsHandler) {
    TByteGraphic graphic;
    int changes = 0;
    graphic.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &graphic);
        ++changes;
    };
    // SetWidth calls Changed, which sets the modified mark and calls OnChange with the graphic as
    // sender.
    graphic.SetWidth(3);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(graphic.Modified());
    // Clearing the mark is not a change to the picture, so the count stays at 1.
    graphic.SetModified(false);
    EXPECT_FALSE(graphic.Modified());
    EXPECT_EQ(changes, 1);

    TRect seen;
    graphic.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool redraw, const TRect& rect,
                             const std::string& message) {
        EXPECT_EQ(stage, TProgressStage::psEnding);
        EXPECT_EQ(percent, 100);
        EXPECT_TRUE(redraw);
        EXPECT_EQ(message, "done");
        seen = rect;
        // Abort throws EAbort, which passes out of Progress to the caller; that is how a handler
        // stops a long load. The rectangle is stored first, so it can still be checked.
        Abort();
    };
    EXPECT_THROW(graphic.Progress(&graphic, TProgressStage::psEnding, 100, true, Rect(1, 2, 3, 4), "done"), EAbort);
    EXPECT_EQ(seen, Rect(1, 2, 3, 4));
}

TEST(PictureRegistry, StartsWithThePlatformsFourRows) {
    std::vector<TFileFormat> rows = TPicture::FileFormats();
    // Other tests add rows to the same registry, so the test asks for at least four and looks at
    // the first four places.
    ASSERT_GE(rows.size(), 4u);
    const char* extensions[] = {"wmf", "emf", "ico", "bmp"};
    const TGraphicClass* classes[] = {&TMetafile::StaticClass(), &TMetafile::StaticClass(), &TIcon::StaticClass(),
                                      &TBitmap::StaticClass()};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].Extension, extensions[i]);
        EXPECT_EQ(rows[i].GraphicClass, classes[i]);
    }
    EXPECT_TRUE(TPicture::SupportsClipboardFormat(CF_BITMAP));
}

TEST(PictureRegistry, NewestRowWinsWithoutRegardToCase) {
    TPicture::RegisterFileFormat("tst", "Test", TByteGraphic::StaticClass());
    TPicture::RegisterFileFormat("TST", "Test child", TByteChild::StaticClass());
    TPicture picture;
    // "TsT" fits both rows when case is ignored, and the row registered last decides. The byte 7
    // comes back as the width.
    picture.LoadFromFile(WriteTempFile("picture.TsT", 7));
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(&picture.Graphic()->ClassType(), &TByteChild::StaticClass());
    EXPECT_EQ(picture.Width(), 7);

    // Unregistering a class removes its descendants' rows too.
    TPicture::UnregisterGraphicClass(TByteGraphic::StaticClass());
    EXPECT_FALSE(HasExtension("tst"));
    EXPECT_FALSE(HasExtension("TST"));
    EXPECT_TRUE(HasExtension("bmp"));
}

TEST(PictureRegistry, UnknownExtensionNamesItInLowerCase) {
    TPicture picture;
    // The dot in the directory name a.b must not be taken for the start of an extension, and a
    // name without one is reported as a lone dot. Neither file is written here, so the extension
    // has to be refused before the file is opened.
    for (auto [name, message] : {std::pair{"/tmp/a.b/picture.XYZ", "Extension de fichier graphique inconnue (.xyz)"},
                                 std::pair{"/tmp/picture", "Extension de fichier graphique inconnue (.)"}}) {
        try {
            picture.LoadFromFile(name);
            // Reached when the load does not throw, which is a failure in itself.
            ADD_FAILURE() << name;
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(PictureRegistry, ClipboardFormatsRegisterAndGoWithTheirClass) {
    TPicture::RegisterClipboardFormat(0xC123, TByteChild::StaticClass());
    EXPECT_TRUE(TPicture::SupportsClipboardFormat(0xC123));
    TPicture picture;
    picture.LoadFromClipboardFormat(0xC123, nullptr, nullptr);
    EXPECT_EQ(&picture.Graphic()->ClassType(), &TByteChild::StaticClass());
    // The format was registered for the child, yet unregistering the parent removes it.
    TPicture::UnregisterGraphicClass(TByteGraphic::StaticClass());
    EXPECT_FALSE(TPicture::SupportsClipboardFormat(0xC123));
    EXPECT_THROW(picture.LoadFromClipboardFormat(0xC123, nullptr, nullptr), EInvalidGraphic);
}

TEST(PictureRegistry, LookupsOnOtherThreadsMeetRegistrations) {
    std::atomic<bool> done{false};
    // Looks up a class without pause while the main thread adds 500 rows and removes them, so the
    // registry is read while it grows and while it shrinks.
    std::thread reader([&] {
        while (!done) (void)TPicture::FindClassByName("TBitmap");
    });
    for (int i = 0; i < 500; ++i) TPicture::RegisterFileFormat("x" + std::to_string(i), "", TByteGraphic::StaticClass());
    TPicture::UnregisterGraphicClass(TByteGraphic::StaticClass());
    // Set after the removal, so the reader is kept going through both phases.
    done = true;
    reader.join();
    EXPECT_FALSE(HasExtension("x1"));
}

TEST(Picture, LoadFromFileReplacesThePictureOnlyOnSuccess) {
    TPicture::RegisterFileFormat("one", "Test", TByteGraphic::StaticClass());
    TPicture picture;
    int changes = 0, progress = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    picture.OnProgress = [&](TObject*, TProgressStage, uint8_t, bool, const TRect&, const std::string&) { ++progress; };
    // The graphic reports progress once while it loads, and that call must reach the picture's
    // handler. Taking over the loaded graphic then counts as one change.
    picture.LoadFromFile(WriteTempFile("good.one", 5));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(progress, 1);
    // Kept to show that after the failed load the picture holds the very same object and not an
    // equal one.
    TGraphic* loaded = picture.Graphic();
    EXPECT_THROW(picture.LoadFromFile(WriteTempFile("bad.one", 0xFF)), EInvalidGraphic);
    EXPECT_EQ(picture.Graphic(), loaded);
    EXPECT_EQ(picture.Width(), 5);
    // The loaded graphic's changes reach the picture.
    loaded->SetWidth(6);
    EXPECT_EQ(changes, 2);
    // The registry is shared by the whole process, so the test's rows are removed before the next
    // test runs.
    TPicture::UnregisterGraphicClass(TByteGraphic::StaticClass());
}

TEST(Picture, GraphicIsACopyWiredAfterItsAssign) {
    TByteChild source;
    source.value = 9;
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    picture.SetGraphic(&source);
    // The cast succeeds only if the copy was created with the source's own class and not with the
    // parent's.
    auto* copy = dynamic_cast<TByteChild*>(picture.Graphic());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &source);
    EXPECT_EQ(copy->value, 9);
    EXPECT_EQ(copy->assigned, 1);
    EXPECT_EQ(changes, 1);  // the copy's own change during Assign did not reach the picture
    // The source has no link to the picture, so its changes go unnoticed, while those of the copy
    // are counted.
    source.SetWidth(1);
    EXPECT_EQ(changes, 1);
    copy->SetWidth(2);
    EXPECT_EQ(changes, 2);
    // A null graphic empties the picture, whose width is then 0.
    picture.SetGraphic(nullptr);
    EXPECT_EQ(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Width(), 0);
}

TEST(Picture, StoredDataIsTheClassNameThenTheGraphicsData) {
    // ReadData finds the class by its stored name, so it has to be registered before the data is
    // read back.
    TPicture::RegisterFileFormat("one", "Test", TByteGraphic::StaticClass());
    TByteGraphic source;
    source.value = 42;
    TPicture picture;
    picture.SetGraphic(&source);
    TMemoryStream data;
    picture.WriteData(data);
    // The name is preceded by its length in one byte, 12, and followed by what SaveToStream
    // writes, here one byte: 14 bytes in all.
    const uint8_t expected[] = {12, 'T', 'B', 'y', 't', 'e', 'G', 'r', 'a', 'p', 'h', 'i', 'c', 42};
    ASSERT_EQ(data.Size(), int64_t(sizeof expected));
    EXPECT_EQ(std::memcmp(data.Memory(), expected, sizeof expected), 0);

    // Writing left the position at the end, so the stream is rewound before reading.
    data.SetPosition(0);
    TPicture restored;
    restored.ReadData(data);
    ASSERT_NE(restored.Graphic(), nullptr);
    EXPECT_EQ(restored.Width(), 42);

    // A class nobody registered leaves the picture empty, without an error.
    TPicture::UnregisterGraphicClass(TByteGraphic::StaticClass());
    data.SetPosition(0);
    // The picture still holds the graphic from the first read, so the null below shows that it was
    // emptied.
    restored.ReadData(data);
    EXPECT_EQ(restored.Graphic(), nullptr);
}

TEST(Picture, BitmapsLoadThroughTheBuiltInRow) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(3, 2);
    // The capital extension must still find the "bmp" row.
    std::string path = testing::TempDir() + "picture.BMP";
    bitmap.SaveToFile(path);
    TPicture picture;
    picture.LoadFromFile(path);
    ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 3);
    std::remove(path.c_str());
}

}  // namespace
