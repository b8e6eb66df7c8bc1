// One frame: its descriptor on reading and writing, its bounds on the
// logical screen and its pixel access.

#include <gtest/gtest.h>

#include "GIFModelTestSupport.h"

using namespace gifmodel;

namespace {

TEST(GIFFrame, ZeroSizedDescriptorTakesTheLogicalScreen) {
    GifBuilder gif;
    // Only the width is 0, yet both sides are taken from the screen: the frame becomes 100x80, not
    // 100x50.
    gif.Header(100, 80).Raw({0x2C}).Word(0).Word(0).Word(0).Word(50).Raw({0});
    // In 3-bit codes, lowest bits first, 0x44 0x01 gives 4 (clear), 0 (the pixel) and 5 (end). The
    // 7999 pixels left without data cause no warning; the only one is about the size.
    gif.Raw({2, 2, 0x44, 0x01, 0}).Trailer();  // code size 2: clear, pixel 0, end
    Loaded loaded(gif);
    ASSERT_EQ(loaded.picture.Frames().ItemCount(), 1);
    EXPECT_EQ(loaded.picture.Frame(0)->Width(), 100);
    EXPECT_EQ(loaded.picture.Frame(0)->Height(), 80);
    EXPECT_EQ(loaded.picture.Frame(0)->PixelCount(), 8000);
    EXPECT_EQ(loaded.warnings.messages, std::vector<std::string>{"Image exceeds Logical Screen size"});
}

TEST(GIFFrame, ExtensionsBeforeTheTrailerMakeAnEmptyFrame) {
    GifBuilder gif;
    gif.Header(4, 1, 4).Image(0, 0, 4, 1).Comment("end").Trailer();
    Loaded loaded(gif);
    ASSERT_EQ(loaded.picture.Frames().ItemCount(), 2);
    TGIFSubImage& last = *loaded.picture.Frame(1);
    EXPECT_TRUE(last.IsEmpty());
    TMemoryStream stream;
    // An empty frame writes its extensions and neither a descriptor nor image data, so a comment
    // behind the last image comes back unchanged.
    last.SaveToStream(stream);
    EXPECT_EQ(BytesOf(stream), (Bytes{0x21, 0xFE, 3, 'e', 'n', 'd', 0}));
    EXPECT_TRUE(loaded.warnings.messages.empty());
}

// The packed byte of the first frame's descriptor as read and as written.
std::pair<int, int> PackedFieldsReadAndWritten(int packed, int localColors) {
    GifBuilder gif;
    gif.Header(3, 2, 4).Raw({0x2C}).Word(0).Word(0).Word(3).Word(2).Raw({packed});
    for (int i = 0; i < localColors; ++i) gif.Raw({i, i, i});
    TMemoryStream data;
    const uint8_t pixels[6] = {0, 1, 2, 3, 2, 1};
    WriteImageData(data, pixels, 3, 2, packed & 0x40, 4, 2, TGIFCompressionKind::gckLZW);
    for (uint8_t b : BytesOf(data)) gif.Raw({b});
    gif.Trailer();
    Loaded loaded(gif);
    const int read = loaded.picture.Frame(0)->Descriptor().PackedFields;
    const Bytes written = SavedBytes(loaded.picture);
    // The signature takes 6 bytes, the screen descriptor 7 and the global table of 4 colours 12.
    // The frame's separator comes next, and its packed byte lies 9 further on, behind four 16-bit
    // fields.
    const size_t descriptor = 13 + 12;
    EXPECT_EQ(written[descriptor], 0x2C);
    // Reading the saved file again shows that the pixels keep their row order even where the
    // interlace bit was changed on writing.
    Loaded again(written);
    EXPECT_EQ(0, std::memcmp(again.picture.Frame(0)->Pixels(), pixels, 6));
    return {read, written[descriptor + 9]};
}

TEST(GIFFrame, PackedFieldsOnWriting) {
    // A local table of 256 entries, interlaced: written plain, same table.
    EXPECT_EQ(PackedFieldsReadAndWritten(0xC7, 256), std::make_pair(0xC7, 0x87));
    // No local table: interlace and reserved bits are kept.
    EXPECT_EQ(PackedFieldsReadAndWritten(0x58, 0), std::make_pair(0x58, 0x58));
    // Without a local table the sort flag 0x20 and the size bits 0x07 describe nothing, and they
    // are cleared.
    EXPECT_EQ(PackedFieldsReadAndWritten(0x27, 0), std::make_pair(0x27, 0x00));
}

TEST(GIFFrame, BoundsChanges) {
    TGIFPicture picture;
    WarningLog warnings;
    warnings.Attach(picture);
    picture.SetWidth(100);
    picture.SetHeight(100);
    TGIFSubImage frame(&picture);
    frame.ChangeBounds(0, 0, 5, 5);
    frame.PixelRow(4)[4] = 9;
    frame.SetBoundValue(1, 20);  // a move keeps the pixels
    EXPECT_EQ(frame.PixelAt(4, 4), 9);
    frame.SetBoundValue(3, 10);  // a new size gives new zeroed pixels
    EXPECT_EQ(frame.PixelCount(), 50);
    EXPECT_EQ(frame.PixelAt(4, 4), 0);
    EXPECT_EQ(frame.BoundValue(1), 20);
    EXPECT_EQ(frame.BoundValue(9), 0);
    EXPECT_TRUE(warnings.messages.empty());

    // 90 + 20 = 110 passes the screen width of 100, so the screen is widened to hold the frame and
    // two warnings are logged.
    frame.ChangeBounds(90, 0, 20, 10);
    EXPECT_EQ(picture.Width(), 110);
    EXPECT_EQ(warnings.messages, (std::vector<std::string>{"Image width too small for contained frames",
                                                          "Image exceeds Logical Screen size"}));

    // On a screen that has no size yet, the same change sets it to 110x10 and gives no warning.
    TGIFPicture empty;
    WarningLog quiet;
    quiet.Attach(empty);
    TGIFSubImage grows(&empty);
    grows.ChangeBounds(90, 0, 20, 10);
    EXPECT_EQ(empty.Width(), 110);
    EXPECT_EQ(empty.Height(), 10);
    EXPECT_TRUE(quiet.messages.empty());
}

TEST(GIFFrame, PixelAccessOutsideTheFrameIsRefused) {
    TGIFPicture picture;
    TGIFSubImage frame(&picture);
    EXPECT_THROW(frame.RequirePixels(), GIFException);
    frame.ChangeBounds(0, 0, 3, 2);
    // The points lie one step beyond each side of the 3x2 frame; (2, 1), checked at the end, is
    // the last one inside.
    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, 2}, {0, -1}}) {
        try {
            frame.PixelAt(x, y);
            ADD_FAILURE() << x << "," << y;
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), "Invalid pixel coordinates");
        }
    }
    EXPECT_EQ(frame.PixelAt(2, 1), 0);
}

TEST(GIFFrame, VersionAndActiveColorMap) {
    TGIFPicture picture;
    TGIFSubImage frame(&picture);
    EXPECT_EQ(frame.RequiredVersion(), 1);
    // With both maps empty the local one is active. The global map takes over once it has a
    // colour, and gives way again as soon as the local map has one too.
    EXPECT_EQ(&frame.ActiveColorMap(), &frame.LocalColorMap());
    picture.Header().GlobalColorMap().AddColor(1);
    EXPECT_EQ(&frame.ActiveColorMap(), &picture.Header().GlobalColorMap());
    frame.LocalColorMap().AddColor(2);
    frame.LocalColorMap().AddColor(3);
    EXPECT_EQ(&frame.ActiveColorMap(), &frame.LocalColorMap());
    frame.ChangeBounds(0, 0, 2, 1);
    frame.PixelRow(0)[1] = 1;
    // Both colours are used once, so sorting keeps their order and only sets the sorted flag. That
    // flag is enough to raise the required version to 2, as is the extension on the other frame
    // below.
    frame.LocalColorMap().SortByUse();
    EXPECT_EQ(frame.RequiredVersion(), 2);
    TGIFSubImage plain(&picture);
    plain.ExtensionList().AddItem(new TGIFCommentExtension(&plain));
    EXPECT_EQ(plain.RequiredVersion(), 2);
}

TEST(GIFFrame, FramesOutsideTheScreenLeaveItAsItIs) {
    // A 2x2 screen with a 3x2 frame at (1, 1) and a 2x2 frame at left 65535:
    // both are read as they are, without a word.
    GifBuilder gif;
    gif.Header(2, 2).Image(1, 1, 3, 2, {1, 0, 1, 0, 1, 0}).Image(65535, 0, 2, 2, {1, 1, 1, 1}).Trailer();
    Loaded loaded(gif);
    // Reading leaves a screen that has a size alone, whereas ChangeBounds would widen it.
    EXPECT_EQ(loaded.picture.Width(), 2);
    EXPECT_EQ(loaded.picture.Height(), 2);
    EXPECT_TRUE(loaded.warnings.messages.empty());
    ASSERT_EQ(loaded.picture.Frames().ItemCount(), 2);
    TGIFSubImage& overlapping = *loaded.picture.Frame(0);
    // Pixel coordinates count from the frame's own corner, so (1, 1) is the middle of its second
    // row even though the screen cuts it off. On the screen only 2 - 1 = 1 column and 1 row are
    // visible.
    EXPECT_EQ(overlapping.PixelAt(1, 1), 1);
    EXPECT_EQ(overlapping.VisibleWidth(), 1);
    EXPECT_EQ(overlapping.VisibleHeight(), 1);
    // The 16-bit position is read as unsigned. A frame wholly outside the screen has a visible
    // width of 0, not a negative one.
    EXPECT_EQ(loaded.picture.Frame(1)->Left(), 65535);
    EXPECT_EQ(loaded.picture.Frame(1)->VisibleWidth(), 0);
}

TEST(GIFFrame, ZeroSizedScreenTakesTheFramesExtent) {
    // As other viewers show such files; a screen side that has a size keeps it.
    GifBuilder gif;
    gif.Header(0, 0).Image(1, 1, 3, 2).Image(0, 0, 2, 4).Trailer();
    Loaded loaded(gif);
    // Each side takes the farthest edge of all the frames: 1 + 3 = 4 across from the first, 0 + 4
    // = 4 down from the second.
    EXPECT_EQ(loaded.picture.Width(), 4);
    EXPECT_EQ(loaded.picture.Height(), 4);
    GifBuilder tall;
    tall.Header(0, 9).Image(5, 0, 3, 2).Trailer();
    Loaded second(tall);
    EXPECT_EQ(second.picture.Width(), 8);
    EXPECT_EQ(second.picture.Height(), 9);
}

TEST(GIFFrame, FramesBeyondTheCeilingAreRefused) {
    struct Case {
        int left, width, height;
    } cases[] = {{0, 65535, 65535}, {0, 20000, 20000}};
    // 65535 x 65535 is 4294836225, more than a signed 32-bit number holds, so the size check needs
    // wider arithmetic. 20000 x 20000 does fit in one and still has to be refused.
    for (const Case& c : cases) {
        GifBuilder gif;
        gif.Header(10, 10).Raw({0x2C}).Word(c.left).Word(0).Word(c.width).Word(c.height).Raw({0, 2, 0}).Trailer();
        TGIFPicture picture;
        auto stream = StreamOf(gif);
        try {
            picture.LoadFromStream(*stream);
            ADD_FAILURE() << c.left << " " << c.width;
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), "Invalid image dimensions: the picture is too large");
        }
        EXPECT_EQ(picture.Frames().ItemCount(), 0);
        EXPECT_EQ(picture.PixelBytes(), 0);
    }
}

TEST(GIFFrame, AllFramesTogetherStayWithinTheCeiling) {
    // Each frame may be large; all of them together may not pass the ceiling.
    GifBuilder gif;
    gif.Header(8, 8).Image(0, 0, 8, 8).Image(0, 0, 8, 8).Trailer();
    TGIFPicture picture;
    // Leaves room for 100 bytes. The first frame takes 64 of them, and the second would need 64
    // where 36 are left. Loading must not reset the count, or both frames would fit.
    picture.ReservePixelBytes(MaxBitmapBytes - 100);
    auto stream = StreamOf(gif);
    EXPECT_THROW(picture.LoadFromStream(*stream), GIFException);
    EXPECT_EQ(picture.Frames().ItemCount(), 1);
    EXPECT_EQ(picture.PixelBytes(), MaxBitmapBytes - 100 + 64);
}

}  // namespace

// Frames of up to 16 pixels hold them in themselves, larger ones share a
// heap block between copies: either way a copy and its source have the same
// pixels, write apart and outlive each other.
TEST(GIFFrame, CopiesKeepTheirOwnPixelsAtEverySize) {
    const std::pair<int, int> sizes[] = {{1, 1}, {4, 4}, {17, 1}, {40, 30}};
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        auto source = std::make_unique<TGIFPicture>();
        auto* frame = new TGIFSubImage(source.get());
        source->Frames().AddItem(frame);
        frame->ChangeBounds(0, 0, uint16_t(width), uint16_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) frame->PixelRow(y)[x] = uint8_t(y * width + x + 1);
        const Bytes original(frame->Pixels(), frame->Pixels() + frame->PixelCount());

        TGIFPicture copies;
        TGIFSubImage copy(&copies);
        copy.Assign(frame);
        EXPECT_EQ(copies.PixelBytes(), width * height);
        const TGIFSubImage& readOnly = copy;
        ASSERT_EQ(Bytes(readOnly.Pixels(), readOnly.Pixels() + copy.PixelCount()), original);

        copy.PixelRow(height - 1)[width - 1] = 0xEE;
        frame->PixelRow(0)[0] = 0xDD;
        Bytes copyWrote = original, sourceWrote = original;
        copyWrote.back() = 0xEE;
        sourceWrote.front() = 0xDD;
        EXPECT_EQ(Bytes(readOnly.Pixels(), readOnly.Pixels() + copy.PixelCount()), copyWrote);
        EXPECT_EQ(Bytes(frame->Pixels(), frame->Pixels() + frame->PixelCount()), sourceWrote);

        // The source goes first; the copy's pixels stay.
        source.reset();
        EXPECT_EQ(Bytes(readOnly.Pixels(), readOnly.Pixels() + copy.PixelCount()), copyWrote);
    }
}

// Cropping moves the kept pixels into a buffer of the new size, from the
// heap into the frame and within it.
TEST(GIFFrame, CropKeepsTheRectanglesPixels) {
    struct Case {
        int width, height, left, top, keptWidth, keptHeight;
    };
    const Case cases[] = {{10, 10, 3, 2, 2, 3}, {10, 10, 1, 1, 8, 7}, {4, 4, 1, 2, 3, 1}, {4, 4, 0, 0, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " to " << c.keptWidth << " x "
                                        << c.keptHeight);
        TGIFPicture picture;
        TGIFSubImage frame(&picture);
        frame.ChangeBounds(5, 6, uint16_t(c.width), uint16_t(c.height));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) frame.PixelRow(y)[x] = uint8_t(y * 16 + x);
        frame.CropTo(c.left, c.top, c.keptWidth, c.keptHeight);
        EXPECT_EQ(frame.FrameRect(), Rect(5 + c.left, 6 + c.top, 5 + c.left + c.keptWidth, 6 + c.top + c.keptHeight));
        EXPECT_EQ(picture.PixelBytes(), c.keptWidth * c.keptHeight);
        for (int y = 0; y < c.keptHeight; ++y)
            for (int x = 0; x < c.keptWidth; ++x)
                EXPECT_EQ(frame.PixelAt(x, y), uint8_t((y + c.top) * 16 + x + c.left)) << x << ", " << y;
    }
}
