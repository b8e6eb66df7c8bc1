// Well-formed files made by ImageMagick, Pillow, gifsicle and gifbuild: our
// frames, colour maps and extensions against giflib's DGifSlurp, and our
// writer's output read back by giflib and by our reader.

#include <gtest/gtest.h>

#include "GIFModelTestSupport.h"

using namespace gifmodel;

namespace {

// One extension as giflib keeps it: its label and its sub-blocks.
struct ReferenceExtension {
    int label;
    // Block 0 is the extension's first sub-block, such as the fixed fields of a plain text or the
    // 11 identifying bytes of an application extension. The payload starts at block 1 for those
    // two kinds.
    std::vector<Bytes> blocks;
};

// giflib lists each sub-block as an entry of its own and marks the later ones with
// CONTINUE_EXT_FUNC_CODE. A comment with the sub-blocks "two" and "lines" arrives as two entries
// and leaves here as one extension with two blocks.
std::vector<ReferenceExtension> GroupExtensions(const SavedImage& image) {
    std::vector<ReferenceExtension> result;
    for (int i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        Bytes bytes(block.Bytes, block.Bytes + block.ByteCount);
        // A continuation with nothing before it has no extension to join, so it starts an entry
        // instead of reaching into an empty vector.
        if (block.Function == CONTINUE_EXT_FUNC_CODE && !result.empty())
            result.back().blocks.push_back(bytes);
        else
            result.push_back({block.Function, {bytes}});
    }
    return result;
}

Bytes LinesAsBytes(const TStrings& lines, int i) {
    std::string line = lines.Get(i);
    return Bytes(line.begin(), line.end());
}

// Compares extension by extension in file order, choosing by the class our reader created. An
// ASSERT in here ends just this function; the caller goes on to the next frame.
void ExpectSameExtensions(TGIFSubImage& frame, const SavedImage& image) {
    const auto reference = GroupExtensions(image);
    ASSERT_EQ(frame.ExtensionList().ItemCount(), int(reference.size()));
    for (size_t i = 0; i < reference.size(); ++i) {
        TGIFExtension* extension = frame.ExtensionList().ItemAt(int(i));
        const ReferenceExtension& ref = reference[i];
        EXPECT_EQ(extension->ExtensionLabel(), ref.label);
        if (auto control = dynamic_cast<TGIFGraphicControlExtension*>(extension)) {
            const auto& block = control->ControlBlock();
            // The first byte of our block is skipped because giflib keeps the size byte apart; the
            // next four are the packed flags, the two delay bytes and the transparent index.
            EXPECT_EQ(Bytes(block.begin() + 1, block.begin() + 5), ref.blocks[0]);
        } else if (auto comment = dynamic_cast<TGIFCommentExtension*>(extension)) {
            // Each sub-block of a comment becomes one line, so the counts must agree before the
            // lines are indexed.
            ASSERT_EQ(comment->CommentLines().Count(), int(ref.blocks.size()));
            for (size_t k = 0; k < ref.blocks.size(); ++k)
                EXPECT_EQ(LinesAsBytes(comment->CommentLines(), int(k)), ref.blocks[k]);
        } else if (auto text = dynamic_cast<TGIFTextExtension*>(extension)) {
            const auto& block = text->TextBlock();
            EXPECT_EQ(Bytes(block.begin() + 1, block.end()), ref.blocks[0]);
            // giflib's first block holds the fixed fields, so our line k - 1 belongs to its block
            // k.
            ASSERT_EQ(text->TextLines().Count() + 1, int(ref.blocks.size()));
            for (size_t k = 1; k < ref.blocks.size(); ++k)
                EXPECT_EQ(LinesAsBytes(text->TextLines(), int(k - 1)), ref.blocks[k]);
        } else if (auto application = dynamic_cast<TGIFApplicationExtension*>(extension)) {
            const auto& id = application->Identifier();
            EXPECT_EQ(Bytes(id.begin(), id.end()), ref.blocks[0]);
            // The application class was matched first, so its two special kinds are told apart
            // inside this branch and both have their identifier checked.
            if (auto loop = dynamic_cast<TGIFAppExtNSLoop*>(extension)) {
                ASSERT_GE(ref.blocks.size(), 2u);
                // The loop sub-block is an id byte followed by the count, low byte first: 1, 7, 0
                // means 7 repeats.
                EXPECT_EQ(loop->RepeatCount(), ref.blocks[1][1] | (ref.blocks[1][2] << 8));
            } else if (auto raw = dynamic_cast<TGIFUnknownAppExtension*>(extension)) {
                ASSERT_EQ(raw->RawBlocks().size() + 1, ref.blocks.size());
                for (size_t k = 1; k < ref.blocks.size(); ++k) EXPECT_EQ(raw->RawBlocks()[k - 1]->Bytes(), ref.blocks[k]);
            }
        }
    }
}

// Frames with pixels, in order: giflib keeps extensions after the last
// image apart, our reader gives them a frame of their own.
std::vector<TGIFSubImage*> FramesWithPixels(TGIFPicture& picture) {
    // The order is kept, so entry i lines up with giflib's SavedImages[i].
    std::vector<TGIFSubImage*> frames;
    for (int i = 0; i < picture.Frames().ItemCount(); ++i)
        if (!picture.Frame(i)->IsEmpty()) frames.push_back(picture.Frame(i));
    return frames;
}

void ExpectSameAsGiflib(TGIFPicture& picture, const GiflibFile& reference, bool compareLayout) {
    // Must stop here when giflib failed, since `gif` may then be null and is used on the next
    // lines.
    ASSERT_TRUE(reference.ok()) << "giflib error " << reference.error;
    const GifFileType* gif = reference.gif;
    EXPECT_EQ(picture.Width(), gif->SWidth);
    EXPECT_EQ(picture.Height(), gif->SHeight);
    EXPECT_EQ(TriplesOf(picture.Header().GlobalColorMap()), TriplesOf(gif->SColorMap));
    const auto frames = FramesWithPixels(picture);
    // Checked before the loop, which indexes both lists with the same i.
    ASSERT_EQ(int(frames.size()), gif->ImageCount);
    for (int i = 0; i < gif->ImageCount; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        TGIFSubImage& frame = *frames[i];
        const SavedImage& image = gif->SavedImages[i];
        EXPECT_EQ(frame.Left(), image.ImageDesc.Left);
        EXPECT_EQ(frame.Top(), image.ImageDesc.Top);
        ASSERT_EQ(frame.Width(), image.ImageDesc.Width);
        ASSERT_EQ(frame.Height(), image.ImageDesc.Height);
        // A frame without a local table gives an empty list on both sides.
        EXPECT_EQ(TriplesOf(frame.LocalColorMap()), TriplesOf(image.ImageDesc.ColorMap));
        if (compareLayout) {
            EXPECT_EQ(frame.InterlaceFlag(), bool(image.ImageDesc.Interlace));
        }
        ASSERT_EQ(frame.PixelCount(), image.ImageDesc.Width * image.ImageDesc.Height);
        // DGifSlurp puts interlaced rows into top-to-bottom order, and our pixels are kept that
        // way too, so one comparison serves both layouts. The sizes were asserted equal first,
        // because memcmp reads that many bytes from each side.
        EXPECT_EQ(0, std::memcmp(frame.Pixels(), image.RasterBits, size_t(frame.PixelCount())));
        // Covers the extensions in front of an image. Those after the last image have no
        // SavedImage and are not compared here.
        ExpectSameExtensions(frame, image);
    }
}

// The parameter is a fixture's file name. Instantiated tests carry the prefix Fixtures/, so the
// plain tests further down can use the same suite name.
class ReferenceFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(ReferenceFiles, ReadLikeGiflibWithoutWarnings) {
    const Bytes file = Fixture(GetParam());
    // A file that cannot be opened reads as no bytes, so a missing fixture is reported here and
    // not as a decoding error.
    ASSERT_FALSE(file.empty());
    Loaded loaded(file);
    EXPECT_TRUE(loaded.warnings.messages.empty());
    ExpectSameAsGiflib(loaded.picture, GiflibFile(file), true);
}

// Three checks for each compression: giflib reads from our output what the loaded picture holds,
// our reader gets from it what giflib saw in the original, and a second save repeats the first
// byte for byte. The first two would catch a mistake that our reader and writer share.
TEST_P(ReferenceFiles, WrittenFilesReadBackIdenticallyByGiflibAndByUs) {
    const Bytes file = Fixture(GetParam());
    const GiflibFile original(file);
    for (TGIFCompressionKind kind : {TGIFCompressionKind::gckLZW, TGIFCompressionKind::gckRunLength}) {
        SCOPED_TRACE(kind == TGIFCompressionKind::gckLZW ? "LZW" : "run length");
        Loaded loaded(file);
        // The file does not record which way it was compressed, so the kind has to be set on every
        // loaded picture before saving.
        loaded.picture.SetCompressionKind(kind);
        const Bytes written = SavedBytes(loaded.picture);
        // A frame with a local colour map is written in plain row order, so
        // only the pixels are compared, not the interlace flag.
        ExpectSameAsGiflib(loaded.picture, GiflibFile(written), false);
        Loaded again(written);
        EXPECT_TRUE(again.warnings.messages.empty());
        ExpectSameAsGiflib(again.picture, original, false);
        // Our writer's output is stable: writing the copy gives the same bytes.
        again.picture.SetCompressionKind(kind);
        EXPECT_EQ(SavedBytes(again.picture), written);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReferenceFiles,
                         ::testing::Values("im_gradient.gif", "im_interlaced.gif", "im_anim.gif", "pil_bits1.gif",
                                           "pil_bits2.gif", "pil_bits3.gif", "pil_bits4.gif", "pil_bits5.gif",
                                           "pil_bits6.gif", "pil_bits7.gif", "pil_bits8.gif",
                                           "pil_bits6_interlaced.gif", "gs_local.gif", "gb_extensions.gif",
                                           "bench_plasma.gif", "bench_plasma_interlaced.gif", "bench_frames.gif"));

TEST(ReferenceFiles, ExtensionsOfTheGifbuildFileHaveTheirKinds) {
    Loaded loaded(Fixture("gb_extensions.gif"));
    ASSERT_EQ(loaded.picture.Frames().ItemCount(), 2);
    TGIFSubImage& first = *loaded.picture.Frame(0);
    // The loop extension stands in front of the first image and therefore belongs to frame 0; the
    // other three follow that image and belong to frame 1.
    ASSERT_EQ(first.ExtensionList().ItemCount(), 1);
    auto loop = dynamic_cast<TGIFAppExtNSLoop*>(first.ExtensionList().ItemAt(0));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->RepeatCount(), 7);
    TGIFSubImage& second = *loaded.picture.Frame(1);
    ASSERT_EQ(second.ExtensionList().ItemCount(), 3);
    auto comment = dynamic_cast<TGIFCommentExtension*>(second.ExtensionList().ItemAt(0));
    ASSERT_NE(comment, nullptr);
    // Each line, the last included, ends in CR LF, so two sub-blocks give two line ends.
    EXPECT_EQ(comment->CommentLines().Text(), "first line\r\nsecond line\r\n");
    auto text = dynamic_cast<TGIFTextExtension*>(second.ExtensionList().ItemAt(1));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->TextLines().Text(), "hello\r\n");
    auto raw = dynamic_cast<TGIFUnknownAppExtension*>(second.ExtensionList().ItemAt(2));
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::string(raw->Identifier().begin(), raw->Identifier().end()), "XYZAPPL1.0a");
    EXPECT_EQ(loaded.picture.ImageVersion(), 2);
}

TEST(ReferenceFiles, EveryExtensionKindWrittenReadsBackThroughGiflib) {
    // One frame behind every kind: graphic control, comments (one of two
    // lines, one of 300 bytes, one without text, one whose only sub-block
    // starts with a zero byte), plain text, the loop extension with a buffer
    // size, and an application extension kept raw.
    GifBuilder gif;
    // The packed byte 0x09 has bit 0 set for a transparent colour and 2 in its disposal bits;
    // delay 7 and index 2 follow. The comment is written raw because Comment makes just one
    // sub-block.
    gif.Header(4, 2, 4).ControlExtension(0x09, 7, 2).Raw({0x21, 0xFE, 3}).Text("two").Raw({5}).Text("lines").Raw({0});
    // A sub-block holds at most 255 bytes, so the 300 are split into 255 and 45.
    gif.Raw({0x21, 0xFE, 255}).Text(std::string(255, 'x')).Raw({45}).Text(std::string(45, 'y')).Raw({0});
    gif.Raw({0x21, 0xFE, 0});
    gif.Raw({0x21, 0xFE, 3, 0, 'a', 'b', 0});
    // Twelve bytes of fixed fields: a 4x2 grid at 0, 0 with 1x1 cells and the colours 1 and 0. The
    // text sub-block of five bytes follows.
    gif.Raw({0x21, 0x01, 12, 0, 0, 0, 0, 4, 0, 2, 0, 1, 1, 1, 0, 5}).Text("hello").Raw({0});
    // Two sub-blocks: id 1 with loop count 4, then id 2 with a 32-bit buffer size, low byte first,
    // where 0, 16, 0, 0 is 0x1000.
    gif.Raw({0x21, 0xFF, 11}).Text("NETSCAPE2.0").Raw({3, 1, 4, 0, 5, 2, 0, 16, 0, 0, 0});
    gif.Raw({0x21, 0xFF, 11}).Text("XYZAPPL1.0a").Raw({2, 9, 8, 1, 7, 0});
    gif.Image(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0}).Trailer();
    Loaded loaded(gif);
    // The reader keeps all eight, even the two comments without text; it is the save below that
    // drops them.
    ASSERT_EQ(loaded.picture.Frame(0)->ExtensionList().ItemCount(), 8);

    const Bytes written = SavedBytes(loaded.picture);
    const GiflibFile reference(written);
    ASSERT_TRUE(reference.ok()) << "giflib error " << reference.error;
    Loaded again(written);
    EXPECT_TRUE(again.warnings.messages.empty());
    // The layout can be compared here, since the frame has no local colour map and the writer
    // keeps its row order.
    ExpectSameAsGiflib(again.picture, reference, true);
    // Everything but the two comments without text came through.
    TGIFExtensionList& extensions = again.picture.Frame(0)->ExtensionList();
    // What remains is the control extension at 0, comments at 1 and 2, the plain text at 3, the
    // loop at 4 and the raw application extension at 5.
    ASSERT_EQ(extensions.ItemCount(), 6);
    auto comment = dynamic_cast<TGIFCommentExtension*>(extensions.ItemAt(2));
    ASSERT_NE(comment, nullptr);
    // The split into 255 and 45 bytes survives as two lines; the writer does not join or re-wrap
    // them.
    EXPECT_EQ(comment->CommentLines().Text(), std::string(255, 'x') + "\r\n" + std::string(45, 'y') + "\r\n");
    auto loop = dynamic_cast<TGIFAppExtNSLoop*>(extensions.ItemAt(4));
    EXPECT_NE(dynamic_cast<TGIFUnknownAppExtension*>(extensions.ItemAt(5)), nullptr);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->RepeatCount(), 4);
    EXPECT_EQ(loop->BufferBytes(), 0x1000u);
    EXPECT_EQ(again.picture.Frame(0)->ControlExtension()->TransparentIndex(), 2);
    EXPECT_EQ(again.picture.Frame(0)->ControlExtension()->DelayTime(), 7);
}

TEST(ReferenceFiles, AnimationKeepsDelaysDisposalAndLoopCount) {
    Loaded loaded(Fixture("im_anim.gif"));
    ASSERT_EQ(loaded.picture.Frames().ItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        TGIFGraphicControlExtension* control = loaded.picture.Frame(i)->ControlExtension();
        ASSERT_NE(control, nullptr);
        // In hundredths of a second, the unit GIF stores.
        EXPECT_EQ(control->DelayTime(), 15);
        EXPECT_EQ(control->DisposalMethod(), 2);
    }
    // Makes sure the fixture still has a frame with a local table, so the comparisons that use
    // this file cover that case.
    EXPECT_GT(loaded.picture.Frame(1)->LocalColorMap().ColorCount(), 0);
}

}  // namespace
