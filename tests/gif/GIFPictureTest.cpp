// The block sequence, the picture class and the unit's registration.

#include <gtest/gtest.h>

#include <utility>

#include "GIFModelTestSupport.h"

using namespace gifmodel;

namespace {

// A 4x2 screen with `frames` frames of 4x2 pixels, frame i filled with i & 3.
GifBuilder Frames(int frames) {
    // The trailer is left out so that each test can choose how the file ends.
    GifBuilder gif;
    gif.Header(4, 2, 4);
    for (int i = 0; i < frames; ++i) gif.Image(0, 0, 4, 2, Bytes(8, uint8_t(i & 3)));
    return gif;
}

// Entry i of `reports` and entry i of `messages` come from the same call, so a test can look up
// the text of a given report.
struct ProgressLog {
    std::vector<std::pair<TProgressStage, int>> reports;
    std::vector<std::string> messages;
    void Attach(TGraphic& graphic) {
        graphic.OnProgress = [this](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect& rect,
                                    const std::string& message) {
            // Loading, saving and copying are all expected to report an empty rectangle.
            EXPECT_EQ(rect, TRect{});
            reports.emplace_back(stage, percent);
            messages.push_back(message);
        };
    }
    std::vector<int> Running() const {
        std::vector<int> percents;
        for (auto [stage, percent] : reports)
            if (stage == TProgressStage::psRunning) percents.push_back(percent);
        return percents;
    }
};

// Zero bytes between the last frame and the trailer are skipped, and a file that simply stops
// after a complete frame counts as finished. Pixel (3, 1) is the last of frame 1, so finding its
// value 1 there shows that the frame was decoded to its end.
TEST(GIFBlockSequence, EndingsThatReadWithoutWarnings) {
    GifBuilder padded = Frames(2);
    padded.Raw({0, 0, 0}).Trailer();
    GifBuilder unterminated = Frames(2);
    for (const Bytes& file : {padded.bytes(), unterminated.bytes()}) {
        Loaded loaded(file);
        EXPECT_EQ(loaded.picture.Frames().ItemCount(), 2);
        EXPECT_TRUE(loaded.warnings.messages.empty());
        EXPECT_EQ(loaded.picture.Frame(1)->PixelAt(3, 1), 1);
    }
}

// 0x99 starts no known block. The reader warns twice, in this order, and gives up without an
// exception, so the valid image behind the byte is never read and the count stays at 2.
TEST(GIFBlockSequence, StrayByteBetweenFramesStopsReading) {
    GifBuilder gif = Frames(2);
    gif.Raw({0x99});
    gif.Image(0, 0, 4, 2).Trailer();
    Loaded loaded(gif);
    EXPECT_EQ(loaded.picture.Frames().ItemCount(), 2);
    EXPECT_EQ(loaded.warnings.messages,
              (std::vector<std::string>{"Unknown GIF block type", "Invalid Image trailer"}));
}

TEST(GIFBlockSequence, DamagedFrameKeepsTheFramesBeforeIt) {
    GifBuilder gif = Frames(2);
    // Six of the nine bytes that follow 0x2C are there, so the reader runs out of data inside the
    // descriptor.
    gif.Raw({0x2C, 0, 0, 0, 0, 4, 0});  // a descriptor cut short
    Bytes file(10, 0xAA);              // the picture starts inside a larger stream
    file.insert(file.end(), gif.bytes().begin(), gif.bytes().end());
    TGIFPicture picture;
    ProgressLog progress;
    progress.Attach(picture);
    auto stream = StreamOf(file);
    stream->SetPosition(10);
    try {
        picture.LoadFromStream(*stream);
        // Reached only when the load did not throw.
        ADD_FAILURE();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Premature end of data");
    }
    // After a failed load the stream is back where the picture began, at 10 and not at 0, so a
    // caller can try to read the same bytes another way.
    EXPECT_EQ(stream->Position(), 10);
    EXPECT_EQ(picture.Frames().ItemCount(), 2);
    // The ending report is sent even when an exception leaves the load, so a progress display can
    // close; its 0 percent tells it from the 100 of a complete load.
    EXPECT_EQ(progress.reports.back(), std::make_pair(TProgressStage::psEnding, 0));
}

TEST(GIFBlockSequence, ProgressOfLoadingAndSaving) {
    GifBuilder gif = Frames(4);
    gif.Trailer();
    TGIFPicture picture;
    ProgressLog loading;
    loading.Attach(picture);
    auto stream = StreamOf(gif);
    picture.LoadFromStream(*stream);
    // One starting report, one running report for each of the four frames and one ending report.
    ASSERT_EQ(loading.reports.size(), 6u);
    EXPECT_EQ(loading.reports.front(), std::make_pair(TProgressStage::psStarting, 0));
    EXPECT_EQ(loading.reports.back(), std::make_pair(TProgressStage::psEnding, 100));
    const auto running = loading.Running();
    EXPECT_TRUE(std::is_sorted(running.begin(), running.end()));
    // The last running report comes when only the one-byte trailer is still unread, hence size -
    // 1. Loading measures progress in bytes of the stream, while saving below counts frames.
    EXPECT_EQ(running.back(), Round((gif.bytes().size() - 1) * 100.0 / gif.bytes().size()));
    EXPECT_EQ(loading.messages[1], "Loading...");

    ProgressLog saving;
    saving.Attach(picture);
    SavedBytes(picture);
    // Four frames give steps of 100 / 4.
    EXPECT_EQ(saving.Running(), (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(saving.messages[0], "Saving...");
}

TEST(GIFPicture, NewPictureIsEmpty) {
    TGIFPicture picture;
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
    EXPECT_EQ(picture.DrawFlags(), 0x060F);
    EXPECT_EQ(picture.ReductionKind(), TReductionKind::rkCube216);
    EXPECT_EQ(picture.AnimationPercent(), 100);
    EXPECT_EQ(picture.PaintBackground(), clNone);
    WORD format = 0;
    HGLOBAL data = nullptr;
    HPALETTE palette = nullptr;
    // With nothing to store, the call returns quietly although no clipboard is open. A picture
    // with frames throws in that case, as ClipboardCarriesTheGIFBytes shows.
    picture.SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(data, nullptr);
    EXPECT_TRUE(picture.Equals(&picture));
    TGIFPicture other;
    // Two empty pictures are still not equal; being empty is not enough.
    EXPECT_FALSE(picture.Equals(&other));
}

TEST(GIFPicture, SizeMustHoldEveryFrame) {
    Loaded loaded(Frames(1));
    int changes = 0;
    loaded.picture.OnChange = [&](TObject*) { ++changes; };
    // Setting the width it already has raises no change event.
    loaded.picture.SetWidth(4);
    EXPECT_EQ(changes, 0);
    // The frame reaches column 4 and row 2, so a screen of width 3 or height 1 would cut it off.
    // Both calls must leave the size as it was.
    EXPECT_THROW(loaded.picture.SetWidth(3), GIFException);
    EXPECT_THROW(loaded.picture.SetHeight(1), GIFException);
    EXPECT_EQ(loaded.picture.Width(), 4);
    EXPECT_EQ(loaded.picture.Height(), 2);
    loaded.picture.SetWidth(9);
    // Still one event in all, so the two refused calls above raised none.
    EXPECT_EQ(changes, 1);
    // The screen descriptor stores the width in 16 bits, which end at 65535.
    EXPECT_THROW(loaded.picture.SetWidth(70000), GIFException);
}

TEST(GIFPicture, AssignCopiesHeaderFramesAndFiveSettings) {
    Loaded source(Fixture("im_anim.gif"));
    // Every setting gets a value other than the default, so the checks below can tell a copied
    // setting from one left alone. Animation percent and compression kind are the two that stay
    // behind: the copy keeps 100 and LZW, not 50 and run length.
    source.picture.SetDrawFlags(0x0004);
    source.picture.SetDitherKind(TDitherKind::dkBurkes);
    source.picture.SetPaintBackground(clRed);
    source.picture.SetAnimationPercent(50);
    source.picture.SetCompressionKind(TGIFCompressionKind::gckRunLength);
    TGIFPicture copy;
    int copyWarnings = 0;
    copy.OnGIFWarning = [&](TObject*, int, const std::string&) { ++copyWarnings; };
    // Attached to the source and not to the copy, to show whose handler Assign calls.
    ProgressLog sourceProgress;
    sourceProgress.Attach(source.picture);
    copy.Assign(&source.picture);

    EXPECT_EQ(copy.Frames().ItemCount(), 3);
    EXPECT_EQ(copy.Width(), 30);
    EXPECT_EQ(TriplesOf(copy.Header().GlobalColorMap()), TriplesOf(source.picture.Header().GlobalColorMap()));
    for (int i = 0; i < 3; ++i) {
        TGIFSubImage& a = *source.picture.Frame(i);
        TGIFSubImage& b = *copy.Frame(i);
        EXPECT_EQ(b.FrameRect(), a.FrameRect());
        EXPECT_EQ(0, std::memcmp(a.Pixels(), b.Pixels(), size_t(a.PixelCount())));
        EXPECT_EQ(b.ExtensionList().ItemCount(), a.ExtensionList().ItemCount());
        ASSERT_NE(b.ControlExtension(), nullptr);
        // The copied frame has a control extension of its own; sharing the source's would tie the
        // two pictures' lifetimes and edits together.
        EXPECT_NE(b.ControlExtension(), a.ControlExtension());
        EXPECT_EQ(b.ControlExtension()->DelayTime(), 15);
    }
    EXPECT_EQ(copy.DrawFlags(), 0x0004);
    EXPECT_EQ(copy.DitherKind(), TDitherKind::dkBurkes);
    EXPECT_EQ(copy.PaintBackground(), clRed);
    EXPECT_EQ(copy.AnimationPercent(), 100);
    EXPECT_EQ(copy.CompressionKind(), TGIFCompressionKind::gckLZW);
    // The copy reported through the source's handler and keeps none.
    EXPECT_EQ(sourceProgress.Running(), (std::vector<int>{33, 67, 100}));
    EXPECT_EQ(sourceProgress.messages[0], "Copying...");
    EXPECT_FALSE(copy.OnProgress);
    EXPECT_FALSE(copy.OnGIFWarning);
    // The compression kind was not copied, so the source goes back to LZW before the bytes are
    // compared; otherwise the files would differ in their image data alone.
    source.picture.SetCompressionKind(TGIFCompressionKind::gckLZW);
    EXPECT_EQ(SavedBytes(copy), SavedBytes(source.picture));

    // Assigning a picture to itself must not clear the frames it is about to copy.
    copy.Assign(&copy);
    EXPECT_EQ(copy.Frames().ItemCount(), 3);
    // A null source empties the picture, its screen size included.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(copy.Width(), 0);
}

// A copy shares its frames' pixels until one side writes; either side can
// be freed first.
TEST(GIFPicture, CopiesSharePixelsUntilOneSideWrites) {
    auto source = std::make_unique<Loaded>(Fixture("im_anim.gif"));
    TGIFPicture copy;
    copy.Assign(&source->picture);
    const TGIFSubImage& shared = *copy.Frame(0);
    const uint8_t* before = std::as_const(*source->picture.Frame(0)).Pixels();
    EXPECT_EQ(shared.Pixels(), before);
    EXPECT_EQ(copy.Frame(0)->PixelAt(0, 0), before[0]);
    EXPECT_EQ(shared.Pixels(), before);
    EXPECT_EQ(copy.PixelBytes(), source->picture.PixelBytes());

    const Bytes original(before, before + shared.PixelCount());
    copy.Frame(0)->PixelRow(0)[0] = uint8_t(original[0] + 1);
    EXPECT_NE(shared.Pixels(), before);
    EXPECT_EQ(Bytes(before, before + shared.PixelCount()), original);
    EXPECT_EQ(copy.Frame(0)->PixelAt(0, 0), uint8_t(original[0] + 1));

    // The source goes first: the copy's second frame still has its pixels.
    const Bytes second(std::as_const(*source->picture.Frame(1)).Pixels(),
                       std::as_const(*source->picture.Frame(1)).Pixels() + copy.Frame(1)->PixelCount());
    source.reset();
    const TGIFSubImage& kept = *copy.Frame(1);
    EXPECT_EQ(Bytes(kept.Pixels(), kept.Pixels() + kept.PixelCount()), second);
    EXPECT_NO_THROW(SavedBytes(copy));
}

TEST(GIFPicture, AssignFromSomethingElseIsAConversionError) {
    TGIFPicture picture;
    TStringList text;
    EXPECT_THROW(picture.Assign(&text), EConvertError);
    EXPECT_TRUE(picture.Empty());
    TStringList notAFrame;
    // AddFrame takes a general object and checks it at run time: it must be a frame, and one
    // created for this very picture. The refused objects live on the stack here, so the picture
    // must not have taken ownership of either.
    EXPECT_THROW(picture.AddFrame(&notAFrame), GIFException);
    TGIFPicture other;
    TGIFSubImage foreign(&other);
    EXPECT_THROW(picture.AddFrame(&foreign), GIFException);
    EXPECT_TRUE(picture.Empty());
}

TEST(GIFPicture, PaletteNeedsAColourTable) {
    // A picture made without any colour (a file like it is refused).
    TGIFPicture picture;
    // Created with this picture as its owner, which AddFrame demands. The release() further down
    // hands the frame over to the picture.
    auto frame = std::make_unique<TGIFSubImage>(&picture);
    frame->ChangeBounds(0, 0, 1, 1);
    picture.AddFrame(frame.release());
    try {
        picture.GetPalette();
        ADD_FAILURE();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "No global or local color table defined");
    }
    // The guard is left on every way out: the error comes back the same.
    EXPECT_THROW(picture.GetPalette(), GIFException);

    Loaded colored(Frames(1));
    HPALETTE palette = colored.picture.GetPalette();
    ASSERT_NE(palette, nullptr);
    // The second call returns the same handle, so the palette is kept by the picture and is not
    // the caller's to delete.
    EXPECT_EQ(colored.picture.GetPalette(), palette);
    PALETTEENTRY entries[256];
    // All 256 entries are asked for, but the palette holds just the four colours of the global
    // table that Frames writes.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 256, entries), 4u);
    EXPECT_EQ(entries[1].peFlags, PC_NOCOLLAPSE);
}

TEST(GIFPicture, FormDataRoundTrip) {
    Loaded source(Fixture("gb_extensions.gif"));
    TMemoryStream stored;
    source.picture.WriteData(stored);
    // ReadData starts at the current position, which WriteData left at the end.
    stored.SetPosition(0);
    TGIFPicture restored;
    restored.ReadData(stored);
    EXPECT_EQ(SavedBytes(restored), SavedBytes(source.picture));
    EXPECT_EQ(restored.ClassName(), "TGIFPicture");
}

TEST(GIFPicture, ClipboardWithoutGIFDataIsRefused) {
    Loaded loaded(Frames(1));
    // None of these is the id of the registered GIF format. Format 0 matters on its own, since it
    // must not match when no format has been registered.
    for (WORD format : {WORD(0), WORD(1), WORD(2)}) {
        try {
            loaded.picture.LoadFromClipboardFormat(format, nullptr, nullptr);
            ADD_FAILURE();
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), "Format de Presse-papiers non supporté");
        }
    }
    // The refusal comes before the old content is dropped, so the frame is still there.
    EXPECT_EQ(loaded.picture.Frames().ItemCount(), 1);
}

TEST(GIFUnit, RegistersTheGIFExtensionUntilShutdown) {
    // Counts the rows by class and not by extension, so a second registration of the class under
    // any extension would show up as well.
    const auto gifRows = [] {
        int rows = 0;
        for (const TFileFormat& format : TPicture::FileFormats())
            if (format.GraphicClass == &TGIFPicture::StaticClass()) {
                EXPECT_EQ(LowerCase(format.Extension), "gif");
                EXPECT_EQ(format.Description, "GIF Image");
                ++rows;
            }
        return rows;
    };
    // Exactly one row must exist after this call, and FinalizeGIFPictureUnit must remove it. A row
    // left behind would keep pointing at the class after shutdown.
    InitializeGIFPictureUnit();
    EXPECT_EQ(gifRows(), 1);
    FinalizeGIFPictureUnit();
    EXPECT_EQ(gifRows(), 0);
    // The extension registries come back on first use after shutdown.
    EXPECT_EQ(LookupLabel(0xF9), &TGIFGraphicControlExtension::StaticClass());
}

}  // namespace

namespace {

// The platform's picture holder finds the class by extension and by the
// class name stored with form data.
TEST(GIFUnit, PictureHolderLoadsAndStoresGIFPictures) {
    InitializeGIFPictureUnit();
    // A failed ASSERT returns from the test at once; the destructor still takes the registration
    // back, so the next test starts clean. Being declared before the holders, it runs after they
    // are gone.
    struct Finalize {
        ~Finalize() { FinalizeGIFPictureUnit(); }
    } finalize;

    TPicture holder;
    holder.LoadFromFile(std::string(FIXTURE_DIR) + "/im_anim.gif");
    auto loaded = dynamic_cast<TGIFPicture*>(holder.Graphic());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Frames().ItemCount(), 3);

    TMemoryStream stored;
    holder.WriteData(stored);
    const Bytes bytes = BytesOf(stored);
    ASSERT_GT(bytes.size(), 12u);
    // Byte 0 is the length of the class name, bytes 1 to 11 hold the name, and the picture's own
    // data begins at byte 12.
    EXPECT_EQ(bytes[0], 11);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 12), "TGIFPicture");
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 18), "GIF89a");

    stored.SetPosition(0);
    TPicture restored;
    // This holder starts without a graphic, so the stored name alone decides which class is
    // created.
    restored.ReadData(stored);
    auto copy = dynamic_cast<TGIFPicture*>(restored.Graphic());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SavedBytes(*copy), SavedBytes(*loaded));
}

}  // namespace

namespace {

TEST(GIFUnit, ClipboardCarriesTheGIFBytes) {
    InitializeGIFPictureUnit();
    struct Finalize {
        ~Finalize() { FinalizeGIFPictureUnit(); }
    } finalize;
    ASSERT_NE(GIFClipboardFormat(), 0);
    // Windows gives the same id for a name that is already registered, which pins the name the
    // unit uses without reading it.
    EXPECT_EQ(GIFClipboardFormat(), RegisterClipboardFormatA("gif image"));
    EXPECT_TRUE(TPicture::SupportsClipboardFormat(GIFClipboardFormat()));

    Loaded source(Fixture("im_anim.gif"));
    WORD format = 0;
    HGLOBAL data = nullptr;
    HPALETTE palette = nullptr;
    // A closed clipboard refuses the data.
    try {
        source.picture.SaveToClipboardFormat(format, data, palette);
        ADD_FAILURE();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Failed to store GIF on clipboard");
    }

    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptied first, so the paste below cannot find data left by another program.
    EmptyClipboard();
    source.picture.SaveToClipboardFormat(format, data, palette);
    CloseClipboard();

    ASSERT_TRUE(OpenClipboard(nullptr));
    TGIFPicture pasted;
    // No data handle is passed, so the bytes must come from the open clipboard. It was closed and
    // opened again in between, which shows that the data outlives the session that stored it.
    pasted.LoadFromClipboardFormat(GIFClipboardFormat(), nullptr, nullptr);
    CloseClipboard();
    EXPECT_EQ(SavedBytes(pasted), SavedBytes(source.picture));
}

}  // namespace

namespace {

TEST(GIFPicture, ComposedBitmapHasTheLogicalScreensSize) {
    // The whole screen: a copy of the first frame's rendering. A smaller
    // first frame is painted into a bitmap of the screen's size.
    for (const char* name : {"im_gradient.gif", "im_anim.gif"}) {
        SCOPED_TRACE(name);
        Loaded loaded(Fixture(name));
        TBitmap bitmap;
        bitmap.Assign(&loaded.picture);
        EXPECT_EQ(bitmap.Width(), loaded.picture.Width());
        EXPECT_EQ(bitmap.Height(), loaded.picture.Height());
        // The same pointer, not an equal bitmap: the composed picture is kept in the buffer bitmap
        // and belongs to the picture, so callers must not free it.
        EXPECT_EQ(loaded.picture.ComposedBitmap(), loaded.picture.BufferBitmap());
    }
    TGIFPicture empty;
    // Without frames there is nothing to compose, so callers have to expect null.
    EXPECT_EQ(empty.ComposedBitmap(), nullptr);
}

}  // namespace
