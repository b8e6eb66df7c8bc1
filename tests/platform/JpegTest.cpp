// The platform JPEG picture, compared with libjpeg's own djpeg decode of the
// same files (fixtures/jpeg/MAKE.sh); both use the library's default
// integer IDCT and upsampling, so the pixels must match exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Graphics.h"
#include "PictureFiles.h"
#include "Jpeg.h"

namespace {

using picture_files::LoadBytes;
using picture_files::ReadFile;

// Checks TJPEGImage: decoding, drawing at full and reduced size, copying, saving, registration
// with TPicture, and damaged input. LoadBytes feeds a fixture to the picture, ReadPnm reads the
// reference decode of the same file, and ExpectPixelsOf compares the two, exactly unless a
// tolerance is given. Registration is the one shared state: the unit test must initialise the JPEG
// unit before TPicture can open these files, and it finalises the unit again.
const std::string JpegDir = std::string(FIXTURE_DIR) + "/jpeg/";

// A binary PPM or PGM of maxval 255, as djpeg writes it.
struct Pnm {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};

Pnm ReadPnm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Pnm pnm;
    in >> magic >> pnm.width >> pnm.height >> maxval;
    // Skips the single whitespace byte between maxval and the samples; the formatted reads above
    // stop in front of it.
    in.get();
    // P6 is binary colour with three samples a pixel; any other magic is read as grey with one.
    pnm.channels = magic == "P6" ? 3 : 1;
    pnm.pixels.resize(size_t(pnm.width) * pnm.height * pnm.channels);
    in.read(reinterpret_cast<char*>(pnm.pixels.data()), static_cast<std::streamsize>(pnm.pixels.size()));
    return pnm;
}

// The bitmap must be 8-bit for a one-channel reference and 24-bit for a three-channel one, since
// the row is indexed by the reference's layout. The tolerance holds for each channel by itself:
// with 1, samples of 100 and 101 match, 100 and 102 do not.
void ExpectPixelsOf(const TBitmap& bitmap, const Pnm& reference, int tolerance = 0) {
    ASSERT_EQ(bitmap.Width(), reference.width);
    ASSERT_EQ(bitmap.Height(), reference.height);
    int mismatches = 0;
    for (int y = 0; y < reference.height; ++y) {
        auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
        for (int x = 0; x < reference.width; ++x) {
            // Reference rows have no padding: at width 67 with three channels, pixel (2, 1) starts
            // at (67 + 2) * 3 = 207. Bitmap rows are reached through ScanLine instead, which
            // leaves any padding to the bitmap.
            const uint8_t* expected = &reference.pixels[(size_t(y) * reference.width + x) * reference.channels];
            auto near = [&](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= tolerance; };
            bool same = reference.channels == 1 ? near(row[x], expected[0])
                                                : near(row[3 * x], expected[2]) && near(row[3 * x + 1], expected[1]) &&
                                                      near(row[3 * x + 2], expected[0]);
            mismatches += !same;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

struct DecodeCase {
    const char* file;
    const char* reference;
    // Chooses the expected pixel format, and whether the palette is checked.
    bool grey;
};

class JpegDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(JpegDecodeTest, MatchesDjpegPixelForPixel) {
    TJPEGImage jpeg;
    LoadBytes(jpeg, ReadFile(JpegDir + GetParam().file));
    Pnm reference = ReadPnm(JpegDir + GetParam().reference);
    EXPECT_EQ(jpeg.Width(), 67);
    EXPECT_EQ(jpeg.Height(), 45);
    EXPECT_EQ(jpeg.Grayscale(), GetParam().grey);
    EXPECT_EQ(jpeg.Bitmap().PixelFormat(), GetParam().grey ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    ExpectPixelsOf(jpeg.Bitmap(), reference);
    if (GetParam().grey) {
        PALETTEENTRY entries[256];
        ASSERT_EQ(GetPaletteEntries(jpeg.Palette(), 0, 256, entries), 256u);
        // Samples the six entries 0, 51, 102, 153, 204 and 255. Entry i must be the grey level i,
        // which is also why ExpectPixelsOf may compare palette indexes directly with the samples
        // of a PGM.
        for (int i = 0; i < 256; i += 51) {
            EXPECT_EQ(entries[i].peRed, i);
            EXPECT_EQ(entries[i].peBlue, i);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, JpegDecodeTest,
                         testing::Values(DecodeCase{"baseline.jpg", "baseline.ppm", false},
                                         DecodeCase{"progressive.jpg", "progressive.ppm", false},
                                         DecodeCase{"grey.jpg", "grey.pgm", true},
                                         DecodeCase{"grey-progressive.jpg", "grey-progressive.pgm", true}));

// libjpeg gives the CMYK samples; the colours are ours, as ImageMagick makes
// them ((255 - C) (255 - K) / 255 on the uninverted inks) but rounded in
// 8 bits where ImageMagick computes in 16: one step apart at most.
TEST(JpegDecodeCmykTest, ConvertsInvertedInksAsImageMagickDoes) {
    TJPEGImage jpeg;
    LoadBytes(jpeg, ReadFile(JpegDir + "cmyk.jpg"));
    EXPECT_EQ(jpeg.Bitmap().PixelFormat(), TPixelFormat::pf24bit);
    ExpectPixelsOf(jpeg.Bitmap(), ReadPnm(JpegDir + "cmyk.ppm"), 1);
}

// The baseline file with its frame header's height and width replaced.
std::vector<uint8_t> WithSize(int width, int height) {
    std::vector<uint8_t> bytes = ReadFile(JpegDir + "baseline.jpg");
    // The bound i + 8 keeps the last byte to be patched inside the file.
    for (size_t i = 0; i + 8 < bytes.size(); ++i) {
        // FF C0 marks a baseline frame. Two length bytes and one precision byte follow, so the
        // height lies at i + 5 and the width at i + 7, each high byte first: 65000 is 0xFDE8 and
        // is written as FD, E8.
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = uint8_t(height >> 8);
            bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8);
            bytes[i + 8] = uint8_t(width);
            // Only the first frame header is changed; a later FF C0 pair is left alone.
            break;
        }
    }
    return bytes;
}

TEST(JpegLoadTest, BadFilesRaiseTheirErrorAndKeepThePicture) {
    std::vector<uint8_t> notJpeg = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // True where the data ends too early, which must raise EReadError; the other cases must
        // raise EInvalidGraphic.
        bool truncated;
    } cases[] = {
        {"cut in the scan", ReadFile(JpegDir + "truncated.jpg"), true},
        {"empty", {}, true},
        {"bad table index", ReadFile(JpegDir + "damaged.jpg"), false},
        {"not a JPEG", notJpeg, false},
        // 65000 x 65000 would pass the bitmap ceiling: refused from the header.
        {"too large", WithSize(65000, 65000), false},
        {"zero width", WithSize(0, 45), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJPEGImage jpeg;
        // The picture to be kept is a grey one. The resized cases are made from a colour file, so
        // Grayscale below tells the old picture from a new one even where the width could not.
        LoadBytes(jpeg, ReadFile(JpegDir + "grey.jpg"));
        if (c.truncated) {
            EXPECT_THROW(LoadBytes(jpeg, c.bytes), EReadError);
        } else {
            EXPECT_THROW(LoadBytes(jpeg, c.bytes), EInvalidGraphic);
        }
        EXPECT_EQ(jpeg.Width(), 67);
        EXPECT_TRUE(jpeg.Grayscale());
    }
}

TEST(JpegLoadTest, DrawsItsBitmapIntoTheRectangle) {
    TJPEGImage jpeg;
    LoadBytes(jpeg, ReadFile(JpegDir + "baseline.jpg"));
    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf24bit);
    target.SetSize(80, 50);
    target.Canvas().Brush().SetColor(clWhite);
    target.Canvas().FillRect(Rect(0, 0, 80, 50));
    // From 5 to 72 and from 3 to 48 is 67 x 45, the picture's own size, so nothing is scaled and
    // the bytes can be compared exactly.
    target.Canvas().StretchDraw(Rect(5, 3, 72, 48), &jpeg);
    const TBitmap& source = jpeg.Bitmap();
    // The corners and a point near the middle: (0, 0) must land on (5, 3), and (66, 44) on (71,
    // 47), the last pixel inside the rectangle.
    for (int y : {0, 20, 44})
        for (int x : {0, 33, 66}) {
            auto* from = static_cast<const uint8_t*>(source.ScanLine(y)) + 3 * x;
            auto* to = static_cast<const uint8_t*>(target.ScanLine(y + 3)) + 3 * (x + 5);
            EXPECT_EQ(std::memcmp(from, to, 3), 0) << x << "," << y;
        }
    // One pixel left of the rectangle and one just past its exclusive corner: the drawing must not
    // touch either.
    EXPECT_EQ(target.Canvas().Pixels(4, 3), clWhite);
    EXPECT_EQ(target.Canvas().Pixels(72, 48), clWhite);
}

TEST(JpegLoadTest, CopiesKeepTheFileAndTheSize) {
    TJPEGImage jpeg, copy;
    LoadBytes(jpeg, ReadFile(JpegDir + "progressive.jpg"));
    copy.Assign(&jpeg);
    EXPECT_EQ(copy.Width(), 67);
    EXPECT_EQ(copy.Height(), 45);
    TMemoryStream saved;
    // The copy must write the very bytes of the original file. Encoding its pixels anew would lose
    // quality and fail the comparison below.
    copy.SaveToStream(saved);
    std::vector<uint8_t> original = ReadFile(JpegDir + "progressive.jpg");
    ASSERT_EQ(saved.Size(), static_cast<int64_t>(original.size()));
    EXPECT_EQ(std::memcmp(saved.Memory(), original.data(), original.size()), 0);

    TBitmap bitmap;
    // Assigning to a plain bitmap hands over the decoded pixels, not the file.
    bitmap.Assign(&jpeg);
    ExpectPixelsOf(bitmap, ReadPnm(JpegDir + "progressive.ppm"));

    // Setting the width it already has is accepted; another width raises, because the size belongs
    // to the file.
    EXPECT_NO_THROW(copy.SetWidth(67));
    EXPECT_THROW(copy.SetWidth(10), EInvalidGraphicOperation);
    // Assigning null empties the copy and must leave the picture it was copied from as it was.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    EXPECT_FALSE(jpeg.Empty());
}

// A picture drawn several times smaller than it is comes from libjpeg's
// scaled decode; that decode is libjpeg's own, and what it draws is the full
// decode's stretch within what JPEG itself gets wrong.
TEST(JpegScaledTest, SmallDrawingsComeFromTheScaledDecode) {
    // The expected scales fit one rule: the largest of 1, 2, 4 and 8 that leaves the picture at
    // least twice the drawn size. At 640 x 480 drawn as 40 x 30, an eighth is 80 x 60, just
    // enough, so 8; a width of 41 needs 82, so 4. Drawn as 151 x 113, a quarter is 160 wide and
    // short of 302, so 2.
    EXPECT_EQ(TJPEGImage::ScaleFor(6000, 4000, 151, 101), 8);   // the preview of a camera picture
    EXPECT_EQ(TJPEGImage::ScaleFor(6000, 4000, 1910, 1273), 1);  // its zoom
    EXPECT_EQ(TJPEGImage::ScaleFor(640, 480, 151, 113), 2);
    EXPECT_EQ(TJPEGImage::ScaleFor(640, 480, 80, 60), 4);
    EXPECT_EQ(TJPEGImage::ScaleFor(640, 480, 40, 30), 8);
    EXPECT_EQ(TJPEGImage::ScaleFor(640, 480, 41, 30), 4);
    EXPECT_EQ(TJPEGImage::ScaleFor(640, 480, -40, -30), 8);  // mirrored rectangles have the same size

    TJPEGImage jpeg;
    LoadBytes(jpeg, ReadFile(JpegDir + "smooth.jpg"));
    EXPECT_EQ(jpeg.Width(), 640);
    EXPECT_EQ(jpeg.Height(), 480);
    ExpectPixelsOf(jpeg.ScaledBitmap(8), ReadPnm(JpegDir + "smooth-eighth.ppm"));
    // Asking for a scaled bitmap must not replace the full decode.
    EXPECT_EQ(jpeg.Bitmap().Width(), 640);

    // Takes any TGraphic, so the JPEG and its plain bitmap go through the same StretchDraw call
    // into equal targets.
    auto drawn = [](TGraphic& picture, int width, int height) {
        auto target = std::make_unique<TBitmap>();
        target->SetPixelFormat(TPixelFormat::pf24bit);
        target->SetSize(width, height);
        target->Canvas().StretchDraw(Rect(0, 0, width, height), &picture);
        return target;
    };
    // Grey and four-channel files scale too, in their own layouts.
    for (const char* file : {"grey-progressive.jpg", "cmyk.jpg"}) {
        SCOPED_TRACE(file);
        TJPEGImage other;
        LoadBytes(other, ReadFile(JpegDir + file));
        const TBitmap& half = other.ScaledBitmap(2);
        // Sizes round up, so that an odd last row or column is kept: 67 x 45 halves to 34 x 23.
        EXPECT_EQ(half.Width(), (other.Width() + 1) / 2);
        EXPECT_EQ(half.Height(), (other.Height() + 1) / 2);
        EXPECT_EQ(half.PixelFormat(), other.Bitmap().PixelFormat());
    }

    // A plain bitmap has no file to decode again, so drawing it always stretches the full picture
    // and gives the value to compare with.
    TBitmap full;
    full.Assign(&jpeg);
    // By the checks above, these three sizes use the scales 2, 4 and 8 in turn.
    for (auto [width, height] : {std::pair{151, 113}, {80, 60}, {40, 30}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        auto scaled = drawn(jpeg, width, height);
        auto stretched = drawn(full, width, height);
        int largest = 0;
        for (int y = 0; y < height; ++y) {
            auto* a = static_cast<const uint8_t*>(scaled->ScanLine(y));
            auto* b = static_cast<const uint8_t*>(stretched->ScanLine(y));
            // Keeps the worst difference of any single channel, so that one badly wrong pixel
            // cannot hide in an average.
            for (int i = 0; i < 3 * width; ++i) largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
        }
        EXPECT_LE(largest, 6);
    }
}

TEST(JpegUnitTest, RegistersJpegAndJpgUntilFinalised) {
    // Lists only the formats whose class is TJPEGImage, so formats registered by other units do
    // not matter. The order of registration is kept and is part of what is checked.
    auto rowsOf = [] {
        std::vector<std::string> rows;
        for (const TFileFormat& format : TPicture::FileFormats())
            if (format.GraphicClass == &TJPEGImage::StaticClass())
                rows.push_back(format.Extension + ":" + format.Description);
        return rows;
    };
    InitializeJpegUnit();
    EXPECT_EQ(rowsOf(), (std::vector<std::string>{"jpeg:Fichier image JPEG", "jpg:Fichier image JPEG"}));

    TPicture picture;
    picture.LoadFromFile(JpegDir + "grey.jpg");
    // TPicture has to have picked the class by the file's extension, as the caller names none.
    ASSERT_NE(dynamic_cast<TJPEGImage*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 67);

    FinalizeJpegUnit();
    EXPECT_TRUE(rowsOf().empty());
    // The same file that loaded a moment ago is now refused, since no class is registered for its
    // extension any more.
    EXPECT_THROW(picture.LoadFromFile(JpegDir + "grey.jpg"), EInvalidGraphic);
}

// Whatever a damaged file holds, loading either succeeds or raises one of
// the two load errors.
TEST(JpegLoadTest, MutatedFilesFailCleanly) {
    std::vector<std::string> files;
    for (const char* name : {"baseline.jpg", "progressive.jpg", "grey.jpg", "cmyk.jpg"}) files.push_back(JpegDir + name);
    picture_files::ExpectDamagedCopiesFailCleanly<TJPEGImage>(files, 2468, 200,
                                                              [](TJPEGImage& jpeg) { EXPECT_FALSE(jpeg.Empty()); });
}

}  // namespace
