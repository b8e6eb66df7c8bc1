// Pictures of other kinds becoming GIF frames: bitmaps of every depth (the
// written GIF read back by giflib and giftopnm against ImageMagick's decode
// of the source), short colour tables, masks, icons and metafiles, frame
// copies, and the failures.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "GIFColorReduction.h"
#include "PeerToolSupport.h"
#include "RenderTestSupport.h"

namespace {

using gifmodel::Bytes;

// Images are loaded from fixtures or built in memory, assigned to a picture or directly to a
// frame, and checked through the frame's indexes, map and extensions. Many tests also save the
// picture and decode the bytes with giflib, so a mistake shared by this library's writer and
// reader cannot hide. The helpers turn each source of pixels into a row-by-row list of TColor,
// which lets results of different decoders be compared with one equality. In those lists -1 stands
// for a transparent pixel and -2 for an index outside the map. Reduction settings and progress
// handlers belong to the picture and must be set before Assign, which does the conversion.
std::string ImportFixture(const std::string& name) { return std::string(FIXTURE_DIR) + "/import/" + name; }

// Takes three bytes in the order red, green, blue; the caller must make sure all three are
// readable.
TColor RGBOf(const uint8_t* rgb) { return TColor(RGB(rgb[0], rgb[1], rgb[2])); }

// What the first frame of a GIF shows, as giflib decodes it; transparent
// pixels count as -1.
std::vector<TColor> GiflibColors(const Bytes& bytes, bool transparentAsMinusOne = false) {
    gifmodel::GiflibFile file(bytes);
    EXPECT_TRUE(file.ok());
    // EXPECT_TRUE does not stop the function, so this return keeps a failed decode from being
    // dereferenced. The empty list then fails the caller's comparison too.
    if (!file.ok() || file.gif->ImageCount < 1) return {};
    const SavedImage& image = file.gif->SavedImages[0];
    // A local map takes precedence over the global one, as the GIF format demands.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file.gif->SColorMap;
    GraphicsControlBlock control{};
    // The zeroed block would name index 0 as transparent. With this value, which no index equals,
    // a file without a graphic control extension has no transparent pixels.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(file.gif, 0, &control);
    std::vector<TColor> colors;
    const int count = image.ImageDesc.Width * image.ImageDesc.Height;
    for (int i = 0; i < count; ++i) {
        const int index = image.RasterBits[i];
        // An index beyond the map is reported but the loop goes on: the pixel is recorded as -2,
        // which no RGB value equals, so the map is not read past its end and later pixels keep
        // their places.
        EXPECT_LT(index, map->ColorCount) << "pixel " << i;
        if (transparentAsMinusOne && index == control.TransparentColor)
            colors.push_back(-1);
        else
            colors.push_back(index < map->ColorCount ? TColor(RGB(map->Colors[index].Red, map->Colors[index].Green, map->Colors[index].Blue)) : -2);
    }
    return colors;
}

std::vector<TColor> ColorsOf(const peer::RGBImage& image) {
    std::vector<TColor> colors;
    // Rows run from the top and pixels from the left, the order of giflib's raster, so the lists
    // match position by position.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) colors.push_back(RGBOf(image.at(x, y)));
    return colors;
}

// The cube reduction of a colour: each channel to its nearest level.
TColor Rounded(TColor color) {
    // The levels are the multiples of 51. Adding 25 before the integer division rounds to the
    // nearest: 25 gives 50 / 51 = 0, 26 gives 51 / 51 = 1 and so 51, and 255 gives 280 / 51 = 5
    // and so 255 again. Ties cannot occur because 51 is odd.
    auto level = [](int v) { return BYTE((v + 25) / 51 * 51); };
    return TColor(RGB(level(GetRValue(color)), level(GetGValue(color)), level(GetBValue(color))));
}

std::unique_ptr<TBitmap> IndexedBitmap(int width, int height, const std::vector<TColor>& palette,
                                       const std::function<int(int, int)>& index) {
    auto bitmap = std::make_unique<TBitmap>();
    LOGPALETTE logPalette{};
    // The version number that Windows logical palettes carry.
    logPalette.palVersion = 0x300;
    logPalette.palNumEntries = WORD(palette.size());
    for (size_t i = 0; i < palette.size(); ++i)
        logPalette.palPalEntry[i] = {GetRValue(palette[i]), GetGValue(palette[i]), GetBValue(palette[i]), 0};
    // One byte per pixel is what the ScanLine writes below rely on. The palette holds at most 256
    // colours, and an index above 255 would be cut to its low 8 bits.
    bitmap->SetPixelFormat(TPixelFormat::pf8bit);
    bitmap->SetPalette(CreatePalette(&logPalette));
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) static_cast<uint8_t*>(bitmap->ScanLine(y))[x] = uint8_t(index(x, y));
    return bitmap;
}

std::vector<TGIFColorTriple> TriplesOf(const TGIFColorMap& map) { return gifmodel::TriplesOf(map); }

// ---------------------------------------------------------------- bitmaps

// Indexed depths keep their colours; the deeper ones are reduced by the
// default kind, the 216-colour cube with each channel rounded.
TEST(ImportBitmap, EveryDepthReadsBackAsTheSource) {
    // A colour count of 0 means that the size of the map is not checked for that file.
    const struct {
        const char* file;
        bool reduced;
        int colors;  // of the local map: the bitmap's palette
    } cases[] = {
        {"bits1.bmp", false, 2}, {"bits4.bmp", false, 16}, {"narrow4.bmp", false, 16},
        {"bits8.bmp", false, 0}, {"bits24.bmp", true, 0},  {"bits32.bmp", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        peer::TempDir dir;
        // ImageMagick decodes the source independently of TBitmap, so an error in loading the
        // bitmap shows up as well as one in converting it. The depth of 8 gives samples of one
        // byte.
        peer::MustRun("convert '" + ImportFixture(c.file) + "' -depth 8 '" + dir / "source.ppm" + "'");
        std::vector<TColor> expected = ColorsOf(peer::ReadPNM(dir / "source.ppm"));
        // The expected reduction is worked out by the test's own arithmetic, not by the library's
        // reduction code.
        if (c.reduced)
            for (TColor& color : expected) color = Rounded(color);

        TBitmap bitmap;
        bitmap.LoadFromFile(ImportFixture(c.file));
        TGIFPicture picture;
        picture.Assign(&bitmap);
        ASSERT_EQ(picture.Frames().ItemCount(), 1);
        TGIFSubImage& frame = *picture.Frame(0);
        EXPECT_EQ(frame.Width(), bitmap.Width());
        EXPECT_EQ(frame.Height(), bitmap.Height());
        EXPECT_EQ(picture.Width(), bitmap.Width());
        if (c.colors) {
            EXPECT_EQ(frame.LocalColorMap().ColorCount(), c.colors);
        }
        EXPECT_FALSE(frame.IsTransparent());

        const Bytes gif = gifmodel::SavedBytes(picture);
        EXPECT_EQ(GiflibColors(gif), expected);
        // The same saved bytes go to a second decoder, so a stream that only giflib tolerates
        // would still be noticed.
        peer::WriteBytes(dir / "ours.gif", gif);
        peer::MustRun("giftopnm '" + dir / "ours.gif" + "' > '" + dir / "ours.ppm" + "'");
        EXPECT_EQ(ColorsOf(peer::ReadPNM(dir / "ours.ppm")), expected);
    }
}

// Six pixels use the indexes 0 to 5 of a table of three colours: the map
// grows to six, the missing colours black, as the bitmap shows them.
TEST(ImportBitmap, ShortColourTableIsPaddedToTheHighestIndex) {
    TBitmap bitmap;
    bitmap.LoadFromFile(ImportFixture("short_table8.bmp"));
    TGIFPicture picture;
    picture.Assign(&bitmap);
    TGIFSubImage& frame = *picture.Frame(0);
    EXPECT_EQ(TriplesOf(frame.LocalColorMap()),
              (std::vector<TGIFColorTriple>{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    // The indexes stay as they are in the bitmap; it is the padding that makes 3, 4 and 5 valid.
    EXPECT_EQ(Bytes(frame.Pixels(), frame.Pixels() + 12), (Bytes{0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0}));
    const TColor r = clRed, g = clLime, b = clBlue, k = clBlack;
    EXPECT_EQ(GiflibColors(gifmodel::SavedBytes(picture)), (std::vector<TColor>{r, g, b, k, k, k, k, k, k, b, g, r}));
}

// The bitmap's transparent colour marks three pixels: they take one more
// colour, black, at the end of the sorted map, and a graphic control
// extension names it.
TEST(ImportBitmap, TransparentBitmapMarksItsMaskedPixels) {
    const std::vector<TColor> palette = {clRed, clGreen, clBlue, clYellow};
    auto bitmap = IndexedBitmap(4, 3, palette, [](int x, int y) { return (x == 1 && y != 1) || (x == 3 && y == 2) ? 3 : y; });
    bitmap->SetTransparentColor(clYellow);
    bitmap->SetTransparentMode(TTransparentMode::tmFixed);
    bitmap->SetTransparent(true);
    TGIFPicture picture;
    picture.Assign(bitmap.get());
    TGIFSubImage& frame = *picture.Frame(0);
    ASSERT_TRUE(frame.IsTransparent());
    ASSERT_NE(frame.ControlExtension(), nullptr);
    const int index = frame.ControlExtension()->TransparentIndex();
    EXPECT_TRUE(frame.ControlExtension()->TransparencyFlag());
    EXPECT_EQ(index, frame.LocalColorMap().ColorCount() - 1);
    EXPECT_EQ(TGIFColorMap::TripleToColor(frame.LocalColorMap().Triples()[index]), clBlack);
    int marked = 0;
    for (int i = 0; i < frame.PixelCount(); ++i) marked += frame.Pixels()[i] == index;
    EXPECT_EQ(marked, 3);
    EXPECT_EQ(frame.PixelAt(1, 0), index);
    EXPECT_EQ(frame.PixelAt(3, 2), index);
    const auto shown = GiflibColors(gifmodel::SavedBytes(picture), true);
    const TColor t = -1;
    EXPECT_EQ(shown, (std::vector<TColor>{clRed, t, clRed, clRed, clGreen, clGreen, clGreen, clGreen, clBlue, t, clBlue, t}));
    // Drawn through its mask, the frame lets the background show there.
    auto target = gifmodel::SolidBitmap(4, 3, clWhite);
    frame.PaintTo(target->Canvas(), Rect(0, 0, 4, 3), true, false);
    const TColor w = clWhite;
    EXPECT_EQ(gifrender::Pixels(*target),
              (std::vector<TColor>{clRed, w, clRed, clRed, clGreen, clGreen, clGreen, clGreen, clBlue, w, clBlue, w}));
}

// A map that already holds 256 used colours has no room for a transparent one.
TEST(ImportBitmap, FullMapTakesNoTransparency) {
    std::vector<TColor> palette;
    // The red channel differs in each entry, so the 256 colours are distinct and none can be
    // merged to make room.
    for (int i = 0; i < 256; ++i) palette.push_back(TColor(RGB(i, 255 - i, i / 2)));
    // 16 x 16 pixels use each index from 0 to 255 exactly once, so no entry is unused either.
    auto bitmap = IndexedBitmap(16, 16, palette, [](int x, int y) { return y * 16 + x; });
    bitmap->SetTransparent(true);
    TGIFPicture picture;
    picture.Assign(bitmap.get());
    TGIFSubImage& frame = *picture.Frame(0);
    EXPECT_FALSE(frame.IsTransparent());
    // Giving up on transparency must also leave no control extension behind, since one would name
    // an index that shows a real colour.
    EXPECT_EQ(frame.ExtensionList().ItemCount(), 0);
    EXPECT_EQ(frame.LocalColorMap().ColorCount(), 256);
}

// A mask twice as high as the picture (as monochrome icon masks are) is
// read only where it overlaps the picture.
TEST(ImportBitmap, MaskOfAnotherSizeIsReadWhereItOverlaps) {
    auto bitmap = IndexedBitmap(4, 2, {clRed, clBlue}, [](int x, int) { return x % 2; });
    TBitmap mask;
    mask.SetPixelFormat(TPixelFormat::pf1bit);
    mask.SetSize(6, 4);
    // In a 1-bit row the highest bit is the leftmost pixel: 0x40 sets x = 1, 0x04 sets x = 5, and
    // 0xFC sets x = 0 to 5. Of these marks only the first lies within 4 x 2.
    static_cast<uint8_t*>(mask.ScanLine(0))[0] = 0x40;  // (1, 0)
    static_cast<uint8_t*>(mask.ScanLine(1))[0] = 0x04;  // (5, 1): beside the picture
    static_cast<uint8_t*>(mask.ScanLine(3))[0] = 0xFC;  // below the picture
    // ReleaseHandle gives up the mask's ownership, so the local TBitmap does not delete the handle
    // that the picture's bitmap now uses.
    bitmap->SetMaskHandle(mask.ReleaseHandle());
    bitmap->SetTransparent(true);
    TGIFPicture picture;
    picture.Assign(bitmap.get());
    TGIFSubImage& frame = *picture.Frame(0);
    ASSERT_TRUE(frame.IsTransparent());
    const int t = frame.ControlExtension()->TransparentIndex();
    // The colours may be reordered in the map, so their indexes are read from two unmasked pixels
    // instead of being assumed.
    const int red = frame.PixelAt(0, 0), blue = frame.PixelAt(3, 0);
    EXPECT_EQ(Bytes(frame.Pixels(), frame.Pixels() + 8), (Bytes{uint8_t(red), uint8_t(t), uint8_t(red), uint8_t(blue),
                                                                 uint8_t(red), uint8_t(blue), uint8_t(red), uint8_t(blue)}));
}

// GIF stores widths in 16 bits, so 65535 is the limit and 70000 would be cut to 4464 if it were
// written. The refusal has to come before the frame or its picture changes, which the checks after
// the catch confirm.
TEST(ImportBitmap, WiderThanAFrameCanBeRaises) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf1bit);
    bitmap.SetSize(70000, 1);
    TGIFPicture picture;
    TGIFSubImage frame(&picture);
    try {
        frame.Assign(&bitmap);
        ADD_FAILURE();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Invalid image dimensions");
    }
    EXPECT_TRUE(frame.IsEmpty());
    EXPECT_EQ(picture.Width(), 0);
}

// Without reduction a true-colour picture takes its colours in the order
// they first appear.
TEST(ImportBitmap, TrueColourWithoutReductionTakesItsOwnColours) {
    const std::vector<TColor> colors = {TColor(RGB(200, 10, 30)), clBlue, TColor(RGB(1, 2, 3)), clWhite, clLime};
    // The numbers first appear in the order 0, 1, 2, 3, 4 (at positions 0, 2, 3, 6 and 9). A map
    // filled in order of appearance therefore gives back exactly these numbers as pixel indexes.
    const int pattern[] = {0, 0, 1, 2, 1, 0, 3, 3, 3, 4, 0, 2, 4, 1, 1, 1, 0, 0, 0, 4};
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(5, 4);
    for (int i = 0; i < 20; ++i) {
        // Pixel i lies in row i / 5 and column i % 5, three bytes each: i = 7 is row 1, byte
        // offset 6. A 24-bit row stores blue, green, red, hence the order of the writes below.
        auto* pixel = static_cast<uint8_t*>(bitmap.ScanLine(i / 5)) + 3 * (i % 5);
        const TColor color = colors[size_t(pattern[i])];
        pixel[0] = GetBValue(color), pixel[1] = GetGValue(color), pixel[2] = GetRValue(color);
    }
    TGIFPicture picture;
    // Has to precede Assign; otherwise the default cube reduction would replace colours such as
    // (200, 10, 30).
    picture.SetReductionKind(TReductionKind::rkNone);
    picture.Assign(&bitmap);
    TGIFSubImage& frame = *picture.Frame(0);
    std::vector<TColor> map;
    for (const auto& triple : TriplesOf(frame.LocalColorMap())) map.push_back(TGIFColorMap::TripleToColor(triple));
    EXPECT_EQ(map, (std::vector<TColor>{colors[0], colors[1], colors[2], colors[3], colors[4]}));
    EXPECT_EQ(Bytes(frame.Pixels(), frame.Pixels() + 20), Bytes(std::begin(pattern), std::end(pattern)));
}

// A custom-palette reduction has no palette to reduce to when importing: the
// frame gets no pixels, and no error.
TEST(ImportBitmap, TrueColourWithNothingToReduceToGivesAnEmptyFrame) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(5, 4);
    TGIFPicture picture;
    picture.SetReductionKind(TReductionKind::rkCustomPalette);
    TGIFSubImage frame(&picture);
    EXPECT_NO_THROW(frame.Assign(&bitmap));
    EXPECT_TRUE(frame.IsEmpty());
    EXPECT_EQ(frame.Width(), 0);
}

// Without reduction a true-colour picture of more than 256 colours cannot
// become a frame; the closing report says 0 per cent.
TEST(ImportBitmap, TrueColourWithoutReductionOverflows) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // Blue follows the column and green the row, both at most 19 * 12 = 228, so nothing
            // wraps and the 400 pixels have 400 different colours.
            static_cast<uint8_t*>(bitmap.ScanLine(y))[3 * x] = uint8_t(x * 12);
            static_cast<uint8_t*>(bitmap.ScanLine(y))[3 * x + 1] = uint8_t(y * 12);
        }
    TGIFPicture picture;
    picture.SetReductionKind(TReductionKind::rkNone);
    std::vector<std::pair<TProgressStage, int>> reports;
    picture.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string& text) {
        EXPECT_EQ(text, "Converting...");
        reports.push_back({stage, percent});
    };
    // The frame is built on its own and assigned directly, so the exception and the reports come
    // from the frame's conversion.
    TGIFSubImage frame(&picture);
    try {
        frame.Assign(&bitmap);
        ADD_FAILURE();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Color table overflow");
    }
    // Stops the test before front() and back() are called on an empty vector, which would be
    // undefined.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), std::make_pair(TProgressStage::psStarting, 0));
    // The ending report arrives although the conversion throws, so a handler that opened a
    // progress display at the start can close it.
    EXPECT_EQ(reports.back(), std::make_pair(TProgressStage::psEnding, 0));
}

// The picture owns the handler, but the frame being converted is the sender.
TEST(ImportBitmap, ReportsProgressEvery32Rows) {
    auto bitmap = IndexedBitmap(3, 70, {clRed, clBlue}, [](int x, int y) { return (x + y) % 2; });
    TGIFPicture picture;
    TGIFSubImage frame(&picture);
    std::vector<std::pair<TProgressStage, int>> reports;
    picture.OnProgress = [&](TObject* sender, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string&) {
        EXPECT_EQ(sender, &frame);
        reports.push_back({stage, percent});
    };
    frame.Assign(bitmap.get());
    using S = TProgressStage;
    // The running reports come at rows 0, 32 and 64 of 70, rounded to the nearest per cent: 3200 /
    // 70 = 45.7 gives 46 and 6400 / 70 = 91.4 gives 91. The 100 comes only with the ending report.
    EXPECT_EQ(reports, (std::vector<std::pair<S, int>>{{S::psStarting, 0}, {S::psRunning, 0}, {S::psRunning, 46},
                                                        {S::psRunning, 91}, {S::psEnding, 100}}));
}

// The same bitmap goes in by two routes, directly and inside a TPicture; equal indexes and equal
// maps show that the holder adds no conversion of its own.
TEST(ImportBitmap, PictureHoldingABitmapImportsTheBitmap) {
    auto bitmap = IndexedBitmap(5, 4, {clRed, clBlue, clLime}, [](int x, int y) { return (x * y) % 3; });
    TPicture holder;
    holder.SetGraphic(bitmap.get());
    TGIFPicture direct, viaPicture;
    direct.Assign(bitmap.get());
    TGIFSubImage frame(&viaPicture);
    frame.Assign(&holder);
    EXPECT_EQ(Bytes(frame.Pixels(), frame.Pixels() + frame.PixelCount()),
              Bytes(direct.Frame(0)->Pixels(), direct.Frame(0)->Pixels() + 20));
    EXPECT_EQ(TriplesOf(frame.LocalColorMap()), TriplesOf(direct.Frame(0)->LocalColorMap()));
}

// ---------------------------------------------------------------- icons and metafiles

// Opaque pixels show the icon's colours (reduced to the cube), the pixels
// its mask marks are transparent.
TEST(ImportIcon, TransparentWhereItsMaskSays) {
    peer::TempDir dir;
    const std::string file = ImportFixture("icon32.ico");
    // The icon is split into two images: this one holds only the opacity, the next one the colours
    // with the opacity dropped, so colour values are not blended with a background.
    peer::MustRun("convert '" + file + "' -alpha extract -depth 8 '" + dir / "alpha.pgm" + "'");
    peer::MustRun("convert '" + file + "' -alpha off -depth 8 '" + dir / "colors.ppm" + "'");
    const peer::RGBImage alpha = peer::ReadPNM(dir / "alpha.pgm"), colors = peer::ReadPNM(dir / "colors.ppm");

    TIcon icon;
    icon.LoadFromFile(file);
    TGIFPicture picture;
    picture.Assign(&icon);
    ASSERT_TRUE(picture.Frame(0)->IsTransparent());
    const auto shown = GiflibColors(gifmodel::SavedBytes(picture), true);
    // 16 x 16 pixels; the fatal check keeps the indexing below inside the list.
    ASSERT_EQ(shown.size(), 256u);
    int transparent = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const TColor pixel = shown[size_t(y * 16 + x)];
            // Opacity 0 means transparent. The colour under such a pixel is not compared, because
            // the frame does not keep it.
            if (alpha.at(x, y)[0] == 0) {
                EXPECT_EQ(pixel, -1) << x << "," << y;
                ++transparent;
            } else {
                EXPECT_EQ(pixel, Rounded(RGBOf(colors.at(x, y)))) << x << "," << y;
            }
        }
    // Without a lower bound the loop would also pass for an icon with no transparent pixels at
    // all.
    EXPECT_GT(transparent, 40);
}

// An icon always brings a mask, so having one is not enough to make the frame transparent; at
// least one pixel must be marked.
TEST(ImportIcon, MaskWithoutMarksAddsNoTransparency) {
    peer::TempDir dir;
    peer::MustRun("convert -size 8x6 xc:'#336699' -fill red -draw 'point 2,2' '" + dir / "opaque.ico" + "'");
    TIcon icon;
    icon.LoadFromFile(dir / "opaque.ico");
    TGIFPicture picture;
    picture.Assign(&icon);
    TGIFSubImage& frame = *picture.Frame(0);
    EXPECT_FALSE(frame.IsTransparent());
    EXPECT_EQ(frame.ExtensionList().ItemCount(), 0);
    std::set<TColor> colors;
    for (const auto& triple : TriplesOf(frame.LocalColorMap())) colors.insert(TGIFColorMap::TripleToColor(triple));
    // Both colours lie on the cube already (0x33, 0x66, 0x99 are 51, 102, 153), so reduction
    // leaves them unchanged. A set is compared because the order in the map does not matter here.
    EXPECT_EQ(colors, (std::set<TColor>{clRed, TColor(RGB(0x33, 0x66, 0x99))}));
}

// A red disc on nothing: outside the disc the frame is transparent.
TEST(ImportMetafile, UnpaintedPartsBecomeTransparent) {
    TMetafile metafile;
    metafile.LoadFromFile(ImportFixture("circle.wmf"));
    ASSERT_EQ(metafile.Width(), 30);
    TGIFPicture picture;
    picture.Assign(&metafile);
    TGIFSubImage& frame = *picture.Frame(0);
    ASSERT_TRUE(frame.IsTransparent());
    const auto shown = GiflibColors(gifmodel::SavedBytes(picture), true);
    // 30 x 20 pixels, which the at() helper below relies on.
    ASSERT_EQ(shown.size(), 600u);
    auto at = [&](int x, int y) { return shown[size_t(y * 30 + x)]; };
    // Inside the ellipse (6, 2)-(24, 18) red, well outside it transparent.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // Distance from the centre (15, 10), measured at the pixel's middle and scaled by the
            // radii 9 and 8, so the outline is at r = 1. Pixel (15, 10) has r of about 0.007 and
            // must be red; (0, 0) has about 4.0 and must be transparent. Between 0.7 and 1.4
            // nothing is checked, since edge pixels depend on how the ellipse is rasterised.
            const double dx = (x + 0.5 - 15) / 9, dy = (y + 0.5 - 10) / 8, r = dx * dx + dy * dy;
            if (r < 0.7) {
                EXPECT_EQ(at(x, y), clRed) << x << "," << y;
            } else if (r > 1.4) {
                EXPECT_EQ(at(x, y), -1) << x << "," << y;
            }
        }
}

// ---------------------------------------------------------------- frames

TEST(FrameCopy, CopiesExtensionsThroughTheirReaders) {
    // The copy goes to a frame of another picture and must own its extensions: same types, order
    // and contents, but separate objects.
    gifmodel::GifBuilder gif;
    // The lowest bit of 0x05 is the transparency flag, which makes IsTransparent true for the
    // copy; the 7 is the delay checked below.
    gif.Header(4, 3, 4).Comment("made here").ControlExtension(0x05, 7, 2).Image(0, 0, 4, 3, Bytes{0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 2, 2}).Trailer();
    gifmodel::Loaded source(gif);
    TGIFSubImage& original = *source.picture.Frame(0);
    TGIFPicture target;
    TGIFSubImage copy(&target);
    copy.Assign(&original);
    ASSERT_EQ(copy.ExtensionList().ItemCount(), 2);
    auto comment = dynamic_cast<TGIFCommentExtension*>(copy.ExtensionList().ItemAt(0));
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->CommentLines().Get(0), "made here");
    auto control = dynamic_cast<TGIFGraphicControlExtension*>(copy.ExtensionList().ItemAt(1));
    ASSERT_NE(control, nullptr);
    // The frame's shortcut to its control extension has to point into its own list; one still
    // pointing at the original would dangle once the source is gone.
    EXPECT_EQ(copy.ControlExtension(), control);
    EXPECT_NE(control, original.ControlExtension());
    EXPECT_EQ(control->DelayTime(), 7);
    EXPECT_TRUE(copy.IsTransparent());
    EXPECT_EQ(Bytes(copy.Pixels(), copy.Pixels() + 12), Bytes(original.Pixels(), original.Pixels() + 12));
}

// Colours are compared, not indexes, because the rendered bitmap may order its palette differently
// from the GIF's map.
TEST(FrameCopy, BitmapTakesTheRenderedFrame) {
    gifmodel::GifBuilder gif;
    gif.Header(3, 1, 4).Image(0, 0, 3, 1, Bytes{1, 2, 3}).Trailer();
    gifmodel::Loaded source(gif);
    TBitmap bitmap;
    bitmap.Assign(source.picture.Frame(0));
    ASSERT_EQ(bitmap.Width(), 3);
    const auto& colors = source.picture.Header().GlobalColorMap();
    const auto entries = [&] {
        std::vector<PALETTEENTRY> e(256);
        // GetPaletteEntries returns how many entries it copied. Shrinking to that number makes
        // at() below throw for a pixel index outside the bitmap's palette instead of reading a
        // zeroed entry.
        e.resize(GetPaletteEntries(bitmap.GetPalette(), 0, 256, e.data()));
        return e;
    }();
    for (int x = 0; x < 3; ++x) {
        const PALETTEENTRY& entry = entries.at(static_cast<const uint8_t*>(bitmap.ScanLine(0))[x]);
        // The frame's pixels are 1, 2, 3, so column x shows entry x + 1 of the global map.
        EXPECT_EQ(TColor(RGB(entry.peRed, entry.peGreen, entry.peBlue)), TGIFColorMap::TripleToColor(colors.Triples()[x + 1]));
    }
}

}  // namespace
