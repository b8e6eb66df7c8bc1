// The platform icon, compared with ImageMagick's decode of the same files
// (fixtures/ico/MAKE.sh): transparent where ImageMagick gives alpha 0, the
// same colours elsewhere, and the same alpha for 32-bit images.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Graphics.h"
#include "PictureFiles.h"

namespace {

using picture_files::LoadBytes;
using picture_files::Pam;
using picture_files::ReadFile;
using picture_files::ReadPam;

// Checks TIcon from file to canvas: decoding, drawing, ownership of handles, saving, and damaged
// input. Expected pixels come from PAM files through ReadPam; actual ones come from IconBitmaps,
// which takes the bitmaps out of the icon's handle, or from a FilledBitmap the icon was drawn on.
// The reference stores R, G, B, A and the bitmap rows B, G, R, A, so direct comparisons cross the
// red and blue indexes.
const std::string IconDir = std::string(FIXTURE_DIR) + "/ico/";

// The icon's own bitmaps, through the handle as a caller gets them.
struct IconBitmaps {
    TBitmap color, mask;
    explicit IconBitmaps(const TIcon& icon) {
        ICONINFO info{};
        // GetIconInfo makes new bitmaps that belong to the caller, and the two TBitmaps take them
        // up. EXPECT is used because a fatal ASSERT cannot stand in a constructor.
        EXPECT_TRUE(GetIconInfo(icon.Handle(), &info));
        color.SetHandle(info.hbmColor);
        mask.SetHandle(info.hbmMask);
    }
    const uint8_t* Color(int x, int y) { return static_cast<const uint8_t*>(color.ScanLine(y)) + 4 * x; }
    // The mask is 1-bit, most significant bit first; 1 is transparent.
    bool Transparent(int x, int y) {
        // For x = 10 this tests byte 1 with 0x80 >> 2 = 0x20.
        return (static_cast<const uint8_t*>(mask.ScanLine(y))[x / 8] & (0x80 >> (x % 8))) != 0;
    }
};

// The caller owns the returned bitmap; the tests put it straight into a unique_ptr.
TBitmap* FilledBitmap(int width, int height, TColor color) {
    auto* bitmap = new TBitmap;
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(width, height);
    bitmap->Canvas().Brush().SetColor(color);
    bitmap->Canvas().FillRect(Rect(0, 0, width, height));
    return bitmap;
}

struct IconCase {
    const char* name;
    int size;
    // False leaves the fourth byte of the colour bitmap out of the comparison.
    bool alpha;
};

class IconDecodeTest : public testing::TestWithParam<IconCase> {};

TEST_P(IconDecodeTest, MatchesImageMagick) {
    TIcon icon;
    LoadBytes(icon, ReadFile(IconDir + GetParam().name + ".ico"));
    Pam reference = ReadPam(IconDir + GetParam().name + ".pam");
    // Sizes and pixel formats are asserted before the loops, because the pixel access below relies
    // on equal sizes, 4 bytes a pixel in the colour bitmap and 1 bit in the mask.
    ASSERT_EQ(icon.Width(), GetParam().size);
    ASSERT_EQ(icon.Height(), GetParam().size);
    ASSERT_EQ(reference.width, GetParam().size);
    IconBitmaps bitmaps(icon);
    ASSERT_EQ(bitmaps.color.PixelFormat(), TPixelFormat::pf32bit);
    ASSERT_EQ(bitmaps.mask.PixelFormat(), TPixelFormat::pf1bit);
    // Mismatches are counted and checked once at the end, so a bad decode gives three totals and
    // not a message for each pixel.
    int wrongColor = 0, wrongMask = 0, wrongAlpha = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            const uint8_t* expected = reference.At(x, y);
            const uint8_t* actual = bitmaps.Color(x, y);
            wrongMask += bitmaps.Transparent(x, y) != (expected[3] == 0);
            // The colour under a fully transparent pixel is not seen, so it may differ from the
            // reference.
            if (expected[3] != 0)
                wrongColor += actual[2] != expected[0] || actual[1] != expected[1] || actual[0] != expected[2];
            if (GetParam().alpha) wrongAlpha += actual[3] != expected[3];
        }
    EXPECT_EQ(wrongColor, 0);
    EXPECT_EQ(wrongMask, 0);
    EXPECT_EQ(wrongAlpha, 0);
}

// The 32-bit file holds 48, 32 and 16 pixel images: the largest is shown.
INSTANTIATE_TEST_SUITE_P(Depths, IconDecodeTest,
                         testing::Values(IconCase{"1bit", 32, false}, IconCase{"4bit", 32, false},
                                         IconCase{"8bit", 32, false}, IconCase{"24bit", 32, false},
                                         IconCase{"32bit-sizes", 48, true}));

TEST(IconDrawTest, MaskedPixelsLeaveTheCanvasAndStretchingRepeatsPixels) {
    TIcon icon;
    LoadBytes(icon, ReadFile(IconDir + "8bit.ico"));
    Pam reference = ReadPam(IconDir + "8bit.pam");
    std::unique_ptr<TBitmap> target(FilledBitmap(70, 70, clLime));
    target->Canvas().StretchDraw(Rect(3, 4, 67, 68), &icon);  // twice the icon's size
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // At twice the size each icon pixel covers a 2 x 2 block: target columns 4 and 5 both
            // show icon column 2.
            const uint8_t* expected = reference.At(x / 2, y / 2);
            TColor want = expected[3] == 0 ? clLime : RGB(expected[0], expected[1], expected[2]);
            wrong += target->Canvas().Pixels(x + 3, y + 4) != want;
        }
    EXPECT_EQ(wrong, 0);
    // The rectangle's right and bottom edges are exclusive, so (67, 68) is the first pixel beyond
    // its corner, and (2, 4) lies just left of it. Both must keep the background.
    EXPECT_EQ(target->Canvas().Pixels(2, 4), clLime);
    EXPECT_EQ(target->Canvas().Pixels(67, 68), clLime);
}

TEST(IconDrawTest, AlphaImagesBlendOverTheCanvas) {
    TIcon icon;
    LoadBytes(icon, ReadFile(IconDir + "32bit-sizes.ico"));
    Pam reference = ReadPam(IconDir + "32bit-sizes.pam");
    const uint8_t back[3] = {40, 200, 90};  // R, G, B
    std::unique_ptr<TBitmap> target(FilledBitmap(48, 48, RGB(back[0], back[1], back[2])));
    target->Canvas().Draw(0, 0, &icon);
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const uint8_t* p = reference.At(x, y);
            uint8_t want[3];
            // Adding 127 rounds to the nearest value. With a sample of 201, alpha 128 and
            // background 40, the sum is 25728 + 5080 = 30808, or 120.8 after division, and the
            // result is 121 where plain division would give 120.
            for (int c = 0; c < 3; ++c) want[c] = uint8_t((p[c] * p[3] + back[c] * (255 - p[3]) + 127) / 255);
            wrong += target->Canvas().Pixels(x, y) != TColor(RGB(want[0], want[1], want[2]));
        }
    EXPECT_EQ(wrong, 0);
}

TEST(IconHandleTest, CallersOwnTheirCopiesAndSavedIconsReadBack) {
    TIcon icon;
    LoadBytes(icon, ReadFile(IconDir + "4bit.ico"));
    {
        IconBitmaps first(icon);
        // Overwrites the top row of the first copy, 32 pixels of 4 bytes. If both calls shared one
        // bitmap, the second would show 0x55 too.
        std::memset(first.color.ScanLine(0), 0x55, 4 * 32);
        IconBitmaps second(icon);
        EXPECT_NE(second.Color(0, 0)[0], 0x55);
    }
    // An icon made from a handle has no file of its own: saving writes one.
    TIcon fromHandle;
    // The released handle passes to fromHandle, yet the icon it came from must still hold its
    // picture, which is compared again below.
    fromHandle.SetHandle(icon.ReleaseHandle());
    EXPECT_FALSE(icon.Empty());
    TMemoryStream saved;
    fromHandle.SaveToStream(saved);
    // Writing leaves the position at the end, so the stream is rewound before it is read back.
    saved.SetPosition(0);
    TIcon reread;
    reread.LoadFromStream(saved);
    IconBitmaps a(icon), b(reread);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            ASSERT_EQ(a.Transparent(x, y), b.Transparent(x, y)) << x << "," << y;
            if (!a.Transparent(x, y)) {
                // Three bytes only: the colours must survive the round trip, while the alpha byte
                // is not compared.
                ASSERT_EQ(std::memcmp(a.Color(x, y), b.Color(x, y), 3), 0) << x << "," << y;
            }
        }

    TIcon copy;
    copy.Assign(&icon);
    EXPECT_EQ(copy.Width(), 32);
    EXPECT_TRUE(copy.Transparent());
    // An icon cannot be resized: asking a 32 pixel icon for height 16 raises.
    EXPECT_THROW(copy.SetHeight(16), EInvalidGraphicOperation);
    // A released handle is the caller's to destroy.
    HICON released = copy.ReleaseHandle();
    EXPECT_TRUE(DestroyIcon(released));
}

// Damage made by patching a good 4-bit icon: its directory holds one entry
// at 6 (width, height, colours, reserved, planes, bits, size, offset 22),
// its image header follows at 22.
TEST(IconLoadTest, DamagedFilesRaiseTheirErrorsAndKeepThePicture) {
    const std::vector<uint8_t> good = ReadFile(IconDir + "4bit.ico");
    // Overwrites bytes in place and keeps the file's length. The entry's offset field, for
    // example, lies at 6 + 12 = 18.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> copy = good;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
        return copy;
    };
    // Keeps the first bytes only. cut(12) ends inside the directory entry, which runs from 6 up to
    // 22.
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
    // Low byte first, as icon files store numbers: 100000 is 0x000186A0 and becomes A0 86 01 00.
    auto le32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    // Within the image header at 22, the patches hit width at 26, height at 30, bits per pixel at
    // 36, compression at 38 and the colour count at 54.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Selects the expected error: EReadError where the data simply ends, EInvalidGraphic where
        // a field holds a value that is refused. An offset past the end belongs to the second
        // kind.
        bool truncated;
    } cases[] = {
        {"cut in the pixels", cut(300), true},
        {"cut in the directory", cut(12), true},
        {"empty", {}, true},
        {"offset past the end", patched(18, le32(100000)), false},
        {"offset inside the directory", patched(18, le32(6)), false},
        {"no images", patched(4, {0, 0}), false},
        {"not an icon type", patched(2, {3, 0}), false},
        {"width past the ceiling", patched(26, le32(1u << 30)), false},
        {"height past the ceiling", patched(30, le32(1u << 27)), false},
        {"negative height", patched(30, le32(0x80000000u)), false},
        {"negative width", patched(26, le32(0xFFFFFFF0u)), false},
        {"seven bits per pixel", patched(36, {7, 0}), false},
        {"more colours than the depth holds", patched(54, le32(300)), false},
        {"compressed image", patched(38, le32(2)), false},
        {"PNG image only", patched(22, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIcon icon;
        // A good icon goes in first, so that the failed load has a picture to keep.
        LoadBytes(icon, ReadFile(IconDir + "1bit.ico"));
        if (c.truncated) {
            EXPECT_THROW(LoadBytes(icon, c.bytes), EReadError);
        } else {
            EXPECT_THROW(LoadBytes(icon, c.bytes), EInvalidGraphic);
        }
        EXPECT_EQ(icon.Width(), 32);
    }
}

// Whatever a damaged file holds, loading either succeeds or raises one of
// the two load errors, and a loaded icon draws.
TEST(IconLoadTest, MutatedFilesFailCleanly) {
    std::vector<std::string> files;
    for (const char* name : {"1bit", "8bit", "24bit", "32bit-sizes"}) files.push_back(IconDir + name + ".ico");
    picture_files::ExpectDamagedCopiesFailCleanly<TIcon>(files, 1234, 300, [](TIcon& icon) {
        std::unique_ptr<TBitmap> target(FilledBitmap(40, 40, clWhite));
        // The rectangle begins left of the 40 x 40 target and ends below it, so the drawing has to
        // be clipped as well as stretched.
        target->Canvas().StretchDraw(Rect(-5, 3, 37, 50), &icon);
    });
}

}  // namespace
