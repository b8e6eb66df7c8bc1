// Extension blocks: their kinds, their byte layouts in both directions, and
// what the reader does with damaged ones.

#include <gtest/gtest.h>

#include "GIFModelTestSupport.h"

using namespace gifmodel;

namespace {

// A 4x1 screen with 4 colours, `extensions` in front of one 4x1 frame.
Bytes WithExtensions(std::initializer_list<int> extensions, bool trailer = true) {
    // Pixel x of the row has the value x, so a later PixelAt(3, 0) == 3 shows that the reader left
    // the extensions at the right byte and found the image behind them.
    GifBuilder gif;
    gif.Header(4, 1, 4).Raw(extensions).Image(0, 0, 4, 1, {0, 1, 2, 3});
    if (trailer) gif.Trailer();
    return gif;
}

Bytes Written(TGIFExtension& extension) {
    TMemoryStream stream;
    extension.SaveToStream(stream);
    return BytesOf(stream);
}

TEST(GIFExtensions, GraphicControlMakesTheFrameTransparent) {
    // Flag byte 0x09: transparent, disposal 2; delay 0x0102; index 3.
    Loaded loaded(WithExtensions({0x21, 0xF9, 4, 0x09, 0x02, 0x01, 3, 0}));
    TGIFSubImage& frame = *loaded.picture.Frame(0);
    ASSERT_NE(frame.ControlExtension(), nullptr);
    EXPECT_TRUE(frame.IsTransparent());
    EXPECT_EQ(frame.ControlExtension()->TransparentIndex(), 3);
    EXPECT_EQ(frame.ControlExtension()->DisposalMethod(), 2);
    EXPECT_EQ(frame.ControlExtension()->DelayTime(), 0x0102);
    EXPECT_EQ(Written(*frame.ControlExtension()), (Bytes{0x21, 0xF9, 4, 0x09, 0x02, 0x01, 3, 0}));
    EXPECT_TRUE(loaded.warnings.messages.empty());
    // Freeing the extension makes the frame opaque again.
    delete frame.ControlExtension();
    // Deleting the extension has to take it out of the frame's list as well; a pointer left there
    // would dangle when the frame is destroyed.
    EXPECT_FALSE(frame.IsTransparent());
    EXPECT_EQ(frame.ExtensionList().ItemCount(), 0);
}

// The first block has delay 5 and no flag, the second has delay 9, index 2 and the transparent
// flag. The delay comes from the first block, yet the second one's flag is enough to make the
// frame transparent.
TEST(GIFExtensions, FirstGraphicControlIsTheFramesAndAnyMakesItTransparent) {
    Loaded loaded(WithExtensions({0x21, 0xF9, 4, 0x00, 5, 0, 0, 0, 0x21, 0xF9, 4, 0x01, 9, 0, 2, 0}));
    TGIFSubImage& frame = *loaded.picture.Frame(0);
    ASSERT_EQ(frame.ExtensionList().ItemCount(), 2);
    EXPECT_EQ(frame.ControlExtension(), frame.ExtensionList().ItemAt(0));
    EXPECT_EQ(frame.ControlExtension()->DelayTime(), 5);
    EXPECT_TRUE(frame.IsTransparent());
}

// The declared size decides how many bytes are taken as fields. Fields that a short block lacks
// stay 0, and surplus bytes and further sub-blocks are skipped up to the terminator: size 3 gives
// delay 8 and index 0, size 5 gives index 2 and drops 0xEE. With size 0 the size byte is also the
// terminator, so nothing more may be read before the image.
TEST(GIFExtensions, GraphicControlIsReadByItsOwnSize) {
    struct Case {
        const char* name;
        std::initializer_list<int> block;
        int delay, index;
    } cases[] = {
        {"size 5 with an extra byte", {0x21, 0xF9, 5, 0x01, 7, 0, 2, 0xEE, 0}, 7, 2},
        {"size 3", {0x21, 0xF9, 3, 0x00, 8, 0, 0}, 8, 0},
        {"size 0", {0x21, 0xF9, 0}, 0, 0},
        {"size 4 followed by a sub-block", {0x21, 0xF9, 4, 0x00, 6, 0, 1, 2, 0xAA, 0xBB, 0}, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded(WithExtensions(c.block));
        ASSERT_EQ(loaded.picture.Frames().ItemCount(), 1);
        TGIFSubImage& frame = *loaded.picture.Frame(0);
        ASSERT_NE(frame.ControlExtension(), nullptr);
        EXPECT_EQ(frame.ControlExtension()->DelayTime(), c.delay);
        EXPECT_EQ(frame.ControlExtension()->TransparentIndex(), c.index);
        // Reading one byte too few or too many would shift the descriptor and the pixel data, so
        // the width and the last pixel check where the block ended.
        EXPECT_EQ(frame.Width(), 4);
        EXPECT_EQ(frame.PixelAt(3, 0), 3);
        EXPECT_TRUE(loaded.warnings.messages.empty());
        // Written back as the standard block.
        const Bytes written = Written(*frame.ControlExtension());
        EXPECT_EQ(written.size(), 8u);
        EXPECT_EQ(written[2], 4);
        EXPECT_EQ(written[7], 0);
    }
}

// The data stops right after the size byte. This is a warning and not an exception: the first
// frame is kept, and a second one without pixels carries the extension.
TEST(GIFExtensions, FileEndingInsideAGraphicControlKeepsWhatWasRead) {
    GifBuilder gif;
    gif.Header(4, 1, 4).Image(0, 0, 4, 1).Raw({0x21, 0xF9, 4});
    Loaded loaded(gif);
    EXPECT_EQ(loaded.warnings.messages, std::vector<std::string>{"Premature end of data"});
    ASSERT_EQ(loaded.picture.Frames().ItemCount(), 2);
    TGIFSubImage& last = *loaded.picture.Frame(1);
    EXPECT_TRUE(last.IsEmpty());
    ASSERT_EQ(last.ExtensionList().ItemCount(), 1);
    EXPECT_EQ(last.ControlExtension()->ControlBlock()[0], 4);
}

TEST(GIFExtensions, ApplicationBlocksResolveByIdentifier) {
    // Builds a loop block: 11 identifier bytes, a sub-block of 3 bytes (id 1, then the count 5,
    // low byte first) and the terminator. The id has to have 11 characters, as that many are
    // copied.
    const auto loopBlock = [](const char* id) {
        Bytes b = {0x21, 0xFF, 11};
        b.insert(b.end(), id, id + 11);
        for (int x : {3, 1, 5, 0, 0}) b.push_back(uint8_t(x));
        return b;
    };
    for (const char* id : {"NETSCAPE2.0", "ANIMEXTS1.0"}) {
        GifBuilder gif;
        gif.Header(4, 1, 4);
        for (uint8_t b : loopBlock(id)) gif.Raw({b});
        gif.Image(0, 0, 4, 1).Trailer();
        Loaded loaded(gif);
        auto loop = dynamic_cast<TGIFAppExtNSLoop*>(loaded.picture.Frame(0)->ExtensionList().ItemAt(0));
        ASSERT_NE(loop, nullptr) << id;
        EXPECT_EQ(loop->RepeatCount(), 5);
    }
    // Any other identifier is kept raw and written back byte for byte; a
    // sub-block of 10 or 11 bytes is data, not a second identifier.
    Bytes raw = {0x21, 0xFF, 11, 'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P', 11};
    for (const char c : std::string("NETSCAPE2.0")) raw.push_back(uint8_t(c));
    for (int x : {2, 0xAB, 0xCD, 0}) raw.push_back(uint8_t(x));
    GifBuilder gif;
    gif.Header(4, 1, 4);
    for (uint8_t b : raw) gif.Raw({b});
    gif.Image(0, 0, 4, 1).Trailer();
    Loaded loaded(gif);
    auto unknown = dynamic_cast<TGIFUnknownAppExtension*>(loaded.picture.Frame(0)->ExtensionList().ItemAt(0));
    ASSERT_NE(unknown, nullptr);
    // The two sub-blocks are the 11 bytes spelling NETSCAPE2.0 and the pair 0xAB 0xCD. Had the
    // first been taken for an identifier, the block would be a loop extension and the cast above
    // would give null.
    EXPECT_EQ(unknown->RawBlocks().size(), 2u);
    EXPECT_EQ(Written(*unknown), raw);
}

TEST(GIFExtensions, ApplicationBlockSizes) {
    // Size 10: the identifier is the 10 bytes and a zero, written back as 11.
    Loaded ten(WithExtensions({0x21, 0xFF, 10, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '1', '0', 1, 9, 0}));
    auto unknown = dynamic_cast<TGIFUnknownAppExtension*>(ten.picture.Frame(0)->ExtensionList().ItemAt(0));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->Identifier()[10], 0);
    EXPECT_EQ(Written(*unknown),
              (Bytes{0x21, 0xFF, 11, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '1', '0', 0, 1, 9, 0}));
    // Size 12: eleven identifier bytes, the twelfth skipped, the data kept.
    Loaded twelve(WithExtensions({0x21, 0xFF, 12, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '1', '.', '0', 'z', 1, 9, 0}));
    unknown = dynamic_cast<TGIFUnknownAppExtension*>(twelve.picture.Frame(0)->ExtensionList().ItemAt(0));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->RawBlocks().size(), 1u);
    EXPECT_EQ(twelve.picture.Frame(0)->PixelAt(3, 0), 3);
    // Below 10 the block is passed over with a warning and the frame reads
    // on: sizes 9 and 1 with a data sub-block, and 0, which is itself the
    // terminator.
    const std::initializer_list<int> blocks[] = {{0x21, 0xFF, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 7, 7, 0, 0x21, 0xFE, 1, 'c', 0},
                                                 {0x21, 0xFF, 1, 5, 1, 9, 0, 0x21, 0xFE, 1, 'c', 0},
                                                 {0x21, 0xFF, 0, 0x21, 0xFE, 1, 'c', 0}};
    // A comment extension follows each undersized block, and it is found only if the reader stops
    // at the right zero. With size 0, looking for one more terminator would swallow the comment
    // too.
    for (const std::initializer_list<int>& block : blocks) {
        SCOPED_TRACE(block.begin()[2]);
        Loaded small(WithExtensions(block));
        EXPECT_EQ(small.warnings.messages, std::vector<std::string>{"Unsupported Application Extension block size"});
        ASSERT_EQ(small.picture.Frames().ItemCount(), 1);
        ASSERT_EQ(small.picture.Frame(0)->ExtensionList().ItemCount(), 1);
        EXPECT_NE(dynamic_cast<TGIFCommentExtension*>(small.picture.Frame(0)->ExtensionList().ItemAt(0)), nullptr);
        EXPECT_EQ(small.picture.Frame(0)->PixelAt(3, 0), 3);
    }
}

TEST(GIFExtensions, LoopSubBlocks) {
    // The data is what follows the 11-byte identifier: sub-blocks made of a length, an id and a
    // value, then the zero terminator. The lists only refer to their numbers, which live as long
    // as the cases array.
    struct Case {
        std::initializer_list<int> data;
        int repeat;
        bool damaged;  // passed over whole with a warning
    } cases[] = {
        {{3, 1, 0, 0, 0}, 0, false},
        {{3, 9, 4, 1, 0}, 0x104, false},  // id 9 counts as id 1
        {{4, 7, 1, 2, 3, 3, 1, 6, 0, 0}, 6, false},  // unknown sub-blocks are skipped
        {{2, 1, 7, 0}, 0, true},
        {{1, 1, 3, 1, 5, 0, 0}, 0, true},  // the sub-blocks after a short one go too
        {{4, 2, 1, 1, 1, 0}, 0, true},
    };
    // In the third case the sub-block with id 7 is stepped over by its length 4, and the next one,
    // 3 1 6 0, sets the count 6. A count needs length 3, so {2, 1, 7} is too short. Id 2 takes a
    // four-byte value and so needs length 5, which makes {4, 2, 1, 1, 1} one byte short.
    for (const Case& c : cases) {
        Bytes block = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        for (int x : c.data) block.push_back(uint8_t(x));
        GifBuilder gif;
        gif.Header(4, 1, 4);
        for (uint8_t b : block) gif.Raw({b});
        gif.Image(0, 0, 4, 1, {0, 1, 2, 3}).Trailer();
        Loaded loaded(gif);
        ASSERT_EQ(loaded.picture.Frames().ItemCount(), 1);
        TGIFSubImage& frame = *loaded.picture.Frame(0);
        EXPECT_EQ(frame.PixelAt(3, 0), 3);
        // A damaged loop block leaves no half-filled extension behind, even when a good count
        // follows the short sub-block. The frame itself is still read to its last pixel.
        if (c.damaged) {
            EXPECT_EQ(loaded.warnings.messages, std::vector<std::string>{"Invalid GIF data"});
            EXPECT_EQ(frame.ExtensionList().ItemCount(), 0);
            continue;
        }
        EXPECT_TRUE(loaded.warnings.messages.empty());
        auto loop = dynamic_cast<TGIFAppExtNSLoop*>(frame.ExtensionList().ItemAt(0));
        ASSERT_NE(loop, nullptr);
        EXPECT_EQ(loop->RepeatCount(), c.repeat);
    }
}

TEST(GIFExtensions, WrittenLayouts) {
    TGIFPicture picture;
    TGIFSubImage frame(&picture);
    TGIFAppExtNSLoop loop(&frame);
    loop.SetRepeatCount(0x0203);
    EXPECT_EQ(Written(loop), (Bytes{0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 3, 2, 0}));
    // Setting the buffer size adds a second sub-block of 6 bytes: length 5, id 2 and a four-byte
    // value. With the 19 bytes above this makes 25.
    loop.SetBufferBytes(0x01020304);
    EXPECT_EQ(Written(loop).size(), 25u);

    TGIFCommentExtension comment(&frame);
    comment.CommentLines().Add("ab");
    // An empty line writes no sub-block, because a length of 0 would be the terminator and end the
    // text there.
    comment.CommentLines().Add("");
    EXPECT_EQ(Written(comment), (Bytes{0x21, 0xFE, 2, 'a', 'b', 0}));

    TGIFTextExtension text(&frame);
    text.TextLines().Add("hi");
    EXPECT_EQ(Written(text), (Bytes{0x21, 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 'h', 'i', 0}));

    TGIFGraphicControlExtension control(&frame);
    EXPECT_EQ(frame.ControlExtension(), &control);
    control.SetDisposalMethod(3);
    control.SetDelayTime(10);
    control.SetTransparencyFlag(true);
    EXPECT_TRUE(frame.IsTransparent());
    // 0x0D is disposal 3 shifted left by two bits (12) plus the transparent flag (1). The delay 10
    // is written low byte first, as 10, 0.
    EXPECT_EQ(Written(control), (Bytes{0x21, 0xF9, 4, 0x0D, 10, 0, 0, 0}));
}

TEST(GIFExtensions, TransparentIndexBeyondTheMapBecomesZero) {
    TGIFPicture picture;
    WarningLog warnings;
    warnings.Attach(picture);
    TGIFSubImage frame(&picture);
    // With two local colours and no global map, 0 and 1 are the valid indexes. Index 2 is replaced
    // by 0 and reported through the picture's warnings, without an exception.
    frame.LocalColorMap().AddColor(1);
    frame.LocalColorMap().AddColor(2);
    TGIFGraphicControlExtension control(&frame);
    control.SetTransparentIndex(1);
    EXPECT_EQ(control.TransparentIndex(), 1);
    control.SetTransparentIndex(2);
    EXPECT_EQ(control.TransparentIndex(), 0);
    EXPECT_EQ(warnings.messages, std::vector<std::string>{"Invalid color index"});
}

TEST(GIFExtensions, UnknownLabelIsSkippedWithAWarning) {
    // The label is unknown, but its sub-block still carries a length: 3 bytes are passed over up
    // to the zero, and the comment behind them is read as usual.
    Loaded loaded(WithExtensions({0x21, 0x02, 3, 1, 2, 3, 0, 0x21, 0xFE, 1, 'c', 0}));
    EXPECT_EQ(loaded.warnings.messages, std::vector<std::string>{"Unknown extension type"});
    ASSERT_EQ(loaded.picture.Frames().ItemCount(), 1);
    TGIFSubImage& frame = *loaded.picture.Frame(0);
    ASSERT_EQ(frame.ExtensionList().ItemCount(), 1);
    EXPECT_NE(dynamic_cast<TGIFCommentExtension*>(frame.ExtensionList().ItemAt(0)), nullptr);
    EXPECT_EQ(frame.PixelAt(2, 0), 2);
}

TEST(GIFExtensions, StrayBytesBeforeTheDescriptorArePassedOver) {
    // 0x99 0x98 where the next extension or the image separator belongs: one
    // warning, and the frame is read from its real separator.
    Loaded loaded(WithExtensions({0x21, 0xFE, 1, 'c', 0, 0x99, 0x98}));
    EXPECT_EQ(loaded.warnings.messages, std::vector<std::string>{"Invalid extension introducer"});
    ASSERT_EQ(loaded.picture.Frames().ItemCount(), 1);
    EXPECT_EQ(loaded.picture.Frame(0)->Width(), 4);
    EXPECT_EQ(loaded.picture.Frame(0)->PixelAt(1, 0), 1);
    EXPECT_EQ(loaded.picture.Width(), 4);
}

TEST(GIFExtensions, ZeroByteAfterExtensionsEndsTheFrame) {
    // The extensions form a frame of their own; the image is the next one.
    Loaded loaded(WithExtensions({0x21, 0xFE, 1, 'c', 0, 0}));
    // The warning is the same as for other stray bytes, but a zero closes the frame at once
    // instead of starting a search for the image separator.
    EXPECT_EQ(loaded.warnings.messages, std::vector<std::string>{"Invalid extension introducer"});
    ASSERT_EQ(loaded.picture.Frames().ItemCount(), 2);
    EXPECT_TRUE(loaded.picture.Frame(0)->IsEmpty());
    EXPECT_EQ(loaded.picture.Frame(1)->PixelAt(3, 0), 3);
}

}  // namespace

// A comment's lines are kept as read until they are first asked for: its
// lines, what it writes and what a copy of its frame holds are the same
// whether or not anyone asked before.
TEST(GIFExtensions, CommentKeepsItsLinesAsRead) {
    const std::string longLine(20, 'z');
    // Sub-blocks "ab\0cd", "\0" and twenty z.
    GifBuilder file;
    file.Header(4, 1, 4).Raw({0x21, 0xFE, 5, 'a', 'b', 0, 'c', 'd', 1, 0, 20}).Text(longLine).Raw({0});
    file.Image(0, 0, 4, 1).Trailer();
    const std::vector<std::string> lines = {"ab", "", longLine};
    Bytes expectedWrite = {0x21, 0xFE, 2, 'a', 'b', 20};
    expectedWrite.insert(expectedWrite.end(), longLine.begin(), longLine.end());
    expectedWrite.push_back(0);

    for (bool askedFirst : {false, true}) {
        SCOPED_TRACE(askedFirst ? "lines asked for first" : "lines as read");
        Loaded loaded(file);
        auto* comment = static_cast<TGIFCommentExtension*>(loaded.picture.Frame(0)->ExtensionList().ItemAt(0));
        if (askedFirst) comment->CommentLines().Add("more");
        TGIFPicture other;
        TGIFSubImage copy(&other);
        copy.Assign(loaded.picture.Frame(0));
        auto* copied = static_cast<TGIFCommentExtension*>(copy.ExtensionList().ItemAt(0));

        const auto linesOf = [](TGIFCommentExtension& extension) {
            std::vector<std::string> got;
            for (int i = 0; i < extension.CommentLines().Count(); ++i) got.push_back(extension.CommentLines().Get(i));
            return got;
        };
        std::vector<std::string> expected = lines;
        if (askedFirst) expected.push_back("more");
        EXPECT_EQ(linesOf(*comment), expected);
        // The copy is read from what the comment writes: no empty line.
        expected.erase(expected.begin() + 1);
        EXPECT_EQ(linesOf(*copied), expected);
        if (!askedFirst) {
            EXPECT_EQ(Written(*comment), expectedWrite);
        }
    }
}
