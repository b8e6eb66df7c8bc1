// Drawing frames onto canvases: scaled bounds, transparent drawing onto a
// background, tiling and the two ways of the transparent blit.

#include <gtest/gtest.h>

#include <vector>

#include "GIFFrameRender.h"
#include "GIFPicture.h"
#include "RenderTestSupport.h"

namespace {

using namespace gifrender;

// Red 51, green 102, blue 153: unlike every entry of Colors, so a pixel left alone can't be taken
// for one that was painted.
const TColor Back = TColor(0x996633);
const std::vector<TGIFColorTriple> Colors = {{10, 20, 30}, {255, 0, 0}, {0, 255, 0}, {1, 2, 3}};
// Hidden is entry 3 of Colors, the index the tests below use as transparent. Seeing it in a result
// means the index was painted as an ordinary colour.
const TColor Red = clRed, Green = clLime, Hidden = TColor(RGB(1, 2, 3));

TEST(FrameDraw, ScaledBoundsStretchTheLogicalScreenOntoTheRectangle) {
    struct Case {
        int screenW, screenH, left, top, width, height;
        TRect rect, expected;
    };
    // In the second case the 100 x 80 screen shrinks to 50 x 40 at (5, 5). The frame's left edge
    // goes to 5 + 10 / 2 = 10 and its right edge to 5 + 60 / 2 = 35. Both edges are mapped as
    // positions on the screen, and the width follows from them.
    const Case cases[] = {
        {100, 80, 10, 20, 50, 40, Rect(0, 0, 200, 160), Rect(20, 40, 120, 120)},
        {100, 80, 10, 20, 50, 40, Rect(5, 5, 55, 45), Rect(10, 15, 35, 35)},
        // 4/3 and 8/3 round to the nearest pixel.
        {3, 3, 1, 1, 1, 1, Rect(0, 0, 4, 4), Rect(1, 1, 3, 3)},
        {100, 80, 10, 20, 50, 40, Rect(0, 0, 100, 80), Rect(10, 20, 60, 60)},
    };
    for (const Case& c : cases) {
        Picture p(OneFrameGif(c.screenW, c.screenH, Colors, c.left, c.top, c.width, c.height,
                              Bytes(size_t(c.width * c.height), 1)));
        EXPECT_EQ(p.frame().ScaledBounds(c.rect), c.expected) << c.rect.Left << "," << c.rect.Right;
    }
}

// A 4 x 3 screen with a 2 x 2 frame at (1, 1): red, transparent / green, red.
Bytes SmallFrame(bool transparent) {
    // With -1 the file names no transparent index, and index 3 is then an ordinary colour.
    return OneFrameGif(4, 3, Colors, 1, 1, 2, 2, {1, 3, 2, 1}, transparent ? 3 : -1);
}

// Repeats each pixel as a factor x factor block. The division by factor must come before the
// multiplication by width: with width 4 and factor 3, target (5, 4) reads 4 / 3 * 4 + 5 / 3 = 5,
// the pixel at (1, 1).
std::vector<TColor> Scaled(const std::vector<TColor>& pixels, int width, int factor) {
    std::vector<TColor> scaled;
    const int height = int(pixels.size()) / width;
    for (int y = 0; y < height * factor; ++y)
        for (int x = 0; x < width * factor; ++x) scaled.push_back(pixels[size_t(y / factor * width + x / factor)]);
    return scaled;
}

TEST(FrameDraw, TransparentPixelsLetTheBackgroundShow) {
    const std::vector<TColor> transparent = {Back, Back, Back, Back,  //
                                             Back, Red, Back, Back,   //
                                             Back, Green, Red, Back};
    const std::vector<TColor> opaque = {Back, Back, Back, Back,  //
                                        Back, Red, Hidden, Back,  //
                                        Back, Green, Red, Back};
    struct Case {
        bool frameTransparent, doTransparent;
        int factor;  // 1 draws at the frame's size, 3 stretches it
        const std::vector<TColor>& expected;
    };
    const Case cases[] = {
        {true, true, 1, transparent}, {true, true, 3, transparent}, {true, false, 1, opaque},
        {true, false, 3, opaque},     {false, true, 1, opaque},     {false, true, 3, opaque},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "transparent frame " << c.frameTransparent << ", drawn transparent "
                                        << c.doTransparent << ", scale " << c.factor);
        Picture p(SmallFrame(c.frameTransparent));
        auto target = SolidBitmap(4 * c.factor, 3 * c.factor, Back);
        int changes = 0;
        target->Canvas().OnChange = [&](TObject*) { ++changes; };
        p.frame().PaintTo(target->Canvas(), Rect(0, 0, 4 * c.factor, 3 * c.factor), c.doTransparent, false);
        EXPECT_EQ(Pixels(*target), Scaled(c.expected, 4, c.factor));
        EXPECT_GE(changes, 1);
    }
}

// The frame of a 12 x 9 screen drawn by ImageMagick, compared with giflib's
// decode of the same file laid on the background.
TEST(FrameDraw, DrawsWhatThePeerDecoderReads) {
    const Bytes file = gifmodel::ReadFile(std::string(FIXTURE_DIR) + "/render/transparent_offset.gif");
    gifmodel::GiflibFile reference(file);
    ASSERT_TRUE(reference.ok());
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(reference.gif, 0, &control), GIF_OK);
    const SavedImage& image = reference.gif->SavedImages[0];
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : reference.gif->SColorMap;
    std::vector<TColor> expected(12 * 9, Back);
    for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) {
            const int index = image.RasterBits[y * d.Width + x];
            if (index == control.TransparentColor) continue;
            const GifColorType& c = map->Colors[index];
            expected[size_t((d.Top + y) * 12 + d.Left + x)] = TColor(RGB(c.Red, c.Green, c.Blue));
        }

    for (int bits : {32, 8}) {
        DisplayDepth depth(bits);
        for (int factor : {1, 2}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, scale " << factor);
            Picture p(file);
            auto target = SolidBitmap(12 * factor, 9 * factor, Back);
            p.frame().PaintTo(target->Canvas(), Rect(0, 0, 12 * factor, 9 * factor), true, false);
            // The fixture's colours lie on the cube, so dithering keeps them.
            EXPECT_EQ(Pixels(*target), Scaled(expected, 12, factor));
        }
    }
}

TEST(FrameDraw, TilesRepeatTheFrameAtItsOwnSize) {
    // A 10 x 10 frame at (5, 5) of a 20 x 20 screen, its diagonal
    // transparent; tiled into (0, 0, 50, 50) the first tile sits at (5, 5)
    // and the others 20 apart, whatever the size of the rectangle.
    Bytes pixels(100);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) pixels[size_t(y * 10 + x)] = x == y ? 3 : uint8_t(1 + (x + y) % 2);
    for (bool doTransparent : {false, true}) {
        SCOPED_TRACE(doTransparent ? "transparent" : "opaque");
        Picture p(OneFrameGif(20, 20, Colors, 5, 5, 10, 10, pixels, 3));
        auto target = SolidBitmap(52, 52, Back);
        p.frame().PaintTo(target->Canvas(), Rect(0, 0, 50, 50), doTransparent, true);
        for (int y = 0; y < 52; ++y)
            for (int x = 0; x < 52; ++x) {
                const int u = (x - 5) % 20, v = (y - 5) % 20;
                TColor expected = Back;
                // Tiles start left of 50 and above 50 and are not cut there.
                if (x >= 5 && y >= 5 && u < 10 && v < 10 && x - u < 50 && y - v < 50) {
                    const int index = pixels[size_t(v * 10 + u)];
                    if (!(doTransparent && index == 3)) expected = ColorOf(Colors[size_t(index)]);
                }
                ASSERT_EQ(PixelOf(*target, x, y), expected) << "(" << x << ", " << y << ")";
            }
    }
}

TEST(FrameDraw, TilingAThirtyPixelPictureTwelveTimes) {
    Bytes pixels(900, 1);
    pixels[29 * 30 + 29] = 2;  // the bottom right corner of each tile
    Picture p(OneFrameGif(30, 30, Colors, 0, 0, 30, 30, pixels));
    auto target = SolidBitmap(100, 70, Back);
    p.frame().PaintTo(target->Canvas(), Rect(0, 0, 100, 70), false, true);
    int corners = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x) {
            EXPECT_NE(PixelOf(*target, x, y), Back);
            corners += PixelOf(*target, x, y) == Green;
        }
    // Corners of the tiles at x = 0, 30, 60 and y = 0, 30 lie inside; the
    // other tiles are cut by the bitmap.
    EXPECT_EQ(corners, 6);
    EXPECT_EQ(PixelOf(*target, 89, 59), Green);
    EXPECT_EQ(PixelOf(*target, 99, 69), Red);
}

// ---------------------------------------------------------------- the two blits

struct BlitSetup {
    // The frame fills its screen, so source coordinates are also frame coordinates. By rows: red,
    // clear, green, clear; clear, red, red, green; entry 0, clear, green, red.
    Picture picture{OneFrameGif(4, 3, Colors, 0, 0, 4, 3, {1, 3, 2, 3, 3, 1, 1, 2, 0, 3, 2, 1}, 3)};
    HDC maskDC = CreateCompatibleDC(nullptr);
    HGDIOBJ previous;
    BlitSetup() {
        picture.frame().EnsureBitmap();
        previous = SelectObject(maskDC, picture.frame().MaskHandle());
    }
    ~BlitSetup() {
        // The mask bitmap must leave the DC before the DC is deleted and before the picture goes;
        // members are destroyed only after this body has run.
        SelectObject(maskDC, previous);
        DeleteDC(maskDC);
    }
    HDC Source() { return picture.frame().FrameBitmap()->Canvas().Handle(); }
};

// Bytes rather than colours, so at 32 bits the fourth byte of each pixel is compared as well. Rows
// of 8 pixels take 24 or 32 bytes and need no padding.
std::vector<uint8_t> RawPixels(TBitmap& bitmap) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
        bytes.insert(bytes.end(), row, row + AlignedRowSize(bitmap.Width(), BitsPerPixelOf(bitmap.PixelFormat())));
    }
    return bytes;
}

TEST(TransparentStretchBlit, BothWaysGiveTheSamePixels) {
    BlitSetup setup;
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        auto masked = SolidBitmap(8, 6, Back);
        auto twoPass = SolidBitmap(8, 6, Back);
        masked->SetPixelFormat(format);
        twoPass->SetPixelFormat(format);
        ASSERT_TRUE(MaskedCopyBlit(masked->Canvas().Handle(), 2, 1, 4, 3, setup.Source(), 0, 0, setup.maskDC, 0, 0));
        HDC dc = twoPass->Canvas().Handle();
        SetTextColor(dc, 0x123456);
        SetBkColor(dc, 0x654321);
        ASSERT_TRUE(TwoPassTransparentBlit(dc, 2, 1, 4, 3, setup.Source(), 0, 0, 4, 3, setup.maskDC, 0, 0));
        EXPECT_EQ(GetTextColor(dc), 0x123456u);
        EXPECT_EQ(GetBkColor(dc), 0x654321u);
        EXPECT_EQ(RawPixels(*masked), RawPixels(*twoPass)) << BitsPerPixelOf(format) << " bits";
        masked->SetPixelFormat(TPixelFormat::pf24bit);
        EXPECT_EQ(PixelOf(*masked, 2, 1), Red);
        EXPECT_EQ(PixelOf(*masked, 3, 1), Back);
        EXPECT_EQ(PixelOf(*masked, 2, 3), ColorOf(Colors[0]));
    }
}

TEST(TransparentStretchBlit, PartOfTheSourceAwayFromItsOrigin) {
    // The 2 x 2 at (1, 0) of the frame, doubled: the general way must not
    // cut a source rectangle that does not start at (0, 0).
    BlitSetup setup;
    auto masked = SolidBitmap(2, 2, Back);
    MaskedCopyBlit(masked->Canvas().Handle(), 0, 0, 2, 2, setup.Source(), 1, 0, setup.maskDC, 1, 0);
    EXPECT_EQ(Pixels(*masked), (std::vector<TColor>{Back, Green, Red, Red}));
    auto stretched = SolidBitmap(4, 4, Back);
    TransparentStretchBlit(stretched->Canvas().Handle(), 0, 0, 4, 4, setup.Source(), 1, 0, 2, 2, setup.maskDC, 1, 0);
    EXPECT_EQ(Pixels(*stretched), Scaled(Pixels(*masked), 2, 2));
}

}  // namespace

namespace {

using namespace gifrender;

// A frame reaching past the target bitmap is drawn as far as the target
// goes, through both ways of the transparent blit.
TEST(FrameDraw, FramesPastTheTargetAreCutByIt) {
    const Bytes pixels = {1, 3, 2, 1, 1, 2, 3, 1, 2, 1, 1, 2};  // 4 x 3 at (4, 2) of 8 x 5
    for (int factor : {1, 2}) {
        SCOPED_TRACE(factor);
        Picture p(OneFrameGif(8, 5, Colors, 4, 2, 4, 3, pixels, 3));
        auto target = SolidBitmap(6 * factor, 4 * factor, Back);
        p.frame().PaintTo(target->Canvas(), Rect(0, 0, 8 * factor, 5 * factor), true, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                TColor expected = Back;
                if (x >= 4 && y >= 2 && pixels[size_t((y - 2) * 4 + x - 4)] != 3)
                    expected = ColorOf(Colors[pixels[size_t((y - 2) * 4 + x - 4)]]);
                EXPECT_EQ(PixelOf(*target, x * factor, y * factor), expected) << "(" << x << ", " << y << ")";
            }
    }
}

}  // namespace

namespace {

using namespace gifrender;

// A frame drawn reduced before it has a bitmap is drawn from its indexes;
// it must show what its rendered bitmap stretched into the same rectangle
// shows, pixel for pixel, and leave the frame unrendered when it is opaque.
TEST(FrameDraw, ReducedDrawingsShowWhatTheRenderedBitmapShows) {
    const std::string fixtures = std::string(FIXTURE_DIR) + "/";
    Bytes offScreen(6 * 4);  // 6 x 4 at (4, 2) of an 8 x 5 screen: a column and a row beyond it
    for (size_t i = 0; i < offScreen.size(); ++i) offScreen[i] = uint8_t(1 + i % 3);
    Bytes large(97 * 61);
    for (size_t i = 0; i < large.size(); ++i) large[i] = uint8_t((i * 7 + i / 97) % 4);
    const struct {
        const char* name;
        Bytes file;
    } pictures[] = {
        {"plain", gifmodel::ReadFile(fixtures + "im_gradient.gif")},
        {"interlaced", gifmodel::ReadFile(fixtures + "im_interlaced.gif")},
        {"several frames", gifmodel::ReadFile(fixtures + "im_anim.gif")},
        {"transparent", gifmodel::ReadFile(fixtures + "render/transparent_offset.gif")},
        {"frame off the screen", OneFrameGif(8, 5, Colors, 4, 2, 6, 4, offScreen)},
        {"odd sides", OneFrameGif(97, 61, Colors, 0, 0, 97, 61, large)},
    };
    for (const auto& picture : pictures) {
        gifmodel::Loaded probe(picture.file);
        const int width = probe.picture.GetWidth(), height = probe.picture.GetHeight();
        const TRect rects[] = {
            Rect(0, 0, width / 3 + 1, height / 3 + 1), Rect(2, 1, 2 + width * 2 / 5, 1 + height * 2 / 5),
            Rect(-3, -2, width / 3 - 1, height / 3),            // partly outside the target
            Rect(1, 1, 1 + width * 2, 1 + height * 2),          // enlarged
        };
        for (const TRect& rect : rects)
            for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
                SCOPED_TRACE(testing::Message() << picture.name << ", into " << rect.Left << "," << rect.Top << ","
                                                << rect.Right << "," << rect.Bottom << ", " << int(format));
                gifmodel::Loaded sampled(picture.file), rendered(picture.file);
                ASSERT_NE(rendered.picture.Frame(0)->EnsureBitmap(), nullptr);
                auto fromIndexes = SolidBitmap(2 * width + 3, 2 * height + 3, Back);
                auto fromBitmap = SolidBitmap(2 * width + 3, 2 * height + 3, Back);
                fromIndexes->SetPixelFormat(format);
                fromBitmap->SetPixelFormat(format);
                sampled.picture.Frame(0)->PaintTo(fromIndexes->Canvas(), rect, true, false);
                rendered.picture.Frame(0)->PaintTo(fromBitmap->Canvas(), rect, true, false);
                EXPECT_EQ(RawPixels(*fromIndexes), RawPixels(*fromBitmap));
                const bool reduced = 5 * int64_t(rect.Width()) * rect.Height() <= int64_t(width) * height;
                if (reduced && !sampled.picture.Frame(0)->IsTransparent()) {
                    EXPECT_FALSE(sampled.picture.Frame(0)->BitmapCreated());
                }
            }
    }
}

// A thumbnail of a frame not rendered yet is sampled from its indexes: the
// same indexes and colours as the rendered bitmap's reduction.
TEST(ReducedCopy, UnrenderedFramesGiveTheRenderedBitmapsReduction) {
    const std::string fixtures = std::string(FIXTURE_DIR) + "/";
    const Bytes files[] = {gifmodel::ReadFile(fixtures + "im_gradient.gif"),
                           gifmodel::ReadFile(fixtures + "im_interlaced.gif"),
                           gifmodel::ReadFile(fixtures + "pil_bits3.gif")};
    for (const Bytes& file : files)
        for (const auto& [width, height] : {std::pair{7, 5}, std::pair{16, 9}, std::pair{80, 60}}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            gifmodel::Loaded sampled(file), rendered(file);
            ASSERT_NE(rendered.picture.Frame(0)->EnsureBitmap(), nullptr);
            std::unique_ptr<TGraphic> fromIndexes = sampled.picture.ReducedCopy(width, height);
            std::unique_ptr<TGraphic> fromBitmap = rendered.picture.ReducedCopy(width, height);
            ASSERT_NE(fromIndexes, nullptr);
            ASSERT_NE(fromBitmap, nullptr);
            EXPECT_FALSE(sampled.picture.Frame(0)->BitmapCreated());
            auto& a = dynamic_cast<TBitmap&>(*fromIndexes);
            auto& b = dynamic_cast<TBitmap&>(*fromBitmap);
            ASSERT_EQ(a.PixelFormat(), b.PixelFormat());
            EXPECT_EQ(IndexRows(a), IndexRows(b));
            auto onto = SolidBitmap(width, height, Back), alsoOnto = SolidBitmap(width, height, Back);
            onto->Canvas().Draw(0, 0, &a);
            alsoOnto->Canvas().Draw(0, 0, &b);
            EXPECT_EQ(Pixels(*onto), Pixels(*alsoOnto));
        }
}

}  // namespace
