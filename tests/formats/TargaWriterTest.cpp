// The Targa writer: bitmaps of every depth written plain and run-length
// encoded, read back by our reader and by Pillow; the header it writes, the
// empty bitmap and the sides the format cannot hold.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "GraphicFormats.h"
#include "PeerReference.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace peer_reference;

// Bitmaps filled with a fixed pattern are saved as Targa files in memory, and the bytes are
// checked directly, by reading them back and by having Pillow decode them. FillBitmap and Save do
// the groundwork for the tests, and the RoundTrips table says what each pixel format should become
// in the file and after reading. The width is odd, so that rows of 1-bit and 4-bit pixels end
// inside a byte.
constexpr int Width = 45, Height = 13;

HPALETTE MakePalette(int count) {
    // LOGPALETTE declares room for a single entry, so the block is allocated by hand, large enough
    // for 256. It starts zeroed.
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * 256);
    auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
    // The version number that Windows requires in a LOGPALETTE.
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(count);
    for (int i = 0; i < count; ++i)
        palette->palPalEntry[i] = PALETTEENTRY{uint8_t(i * 37 + 5), uint8_t(255 - i * 3), uint8_t(i * i % 251), 0};
    return CreatePalette(palette);
}

// Flat bands, so that runs form, with a few lone pixels between them.
unsigned PatternValue(int x, int y) { return (x / 6 + y / 4) * 2654435761u + ((x * y) % 7 == 3 ? x * 131 : 0); }

// Needs a bitmap whose rows start out zeroed: the 1-bit and 4-bit cases OR their pixels into bytes
// they share with their neighbours.
void FillBitmap(TBitmap& bitmap, TPixelFormat format) {
    bitmap.SetPixelFormat(format);
    const int bits = BitsPerPixelOf(format);
    // Formats of up to 8 bits store indexes, so they get a palette with one entry for each
    // possible value: 2, 16 or 256.
    if (bits <= 8) bitmap.SetPalette(MakePalette(1 << bits));
    bitmap.SetSize(Width, Height);
    for (int y = 0; y < Height; ++y) {
        auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
        for (int x = 0; x < Width; ++x) {
            const unsigned v = PatternValue(x, y) >> 7;
            switch (format) {
                // The leftmost pixel has the highest bit: x = 9 goes to byte 1, bit 6. With 4
                // bits, even x likewise takes the upper half of the byte.
                case TPixelFormat::pf1bit: row[x / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
                case TPixelFormat::pf4bit: row[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4)); break;
                case TPixelFormat::pf8bit: row[x] = uint8_t(v); break;
                case TPixelFormat::pf15bit:
                case TPixelFormat::pf16bit:
                    row[2 * x] = uint8_t(v);
                    // A 5-5-5 word uses 15 bits, so its top bit is cleared; a 5-6-5 word needs all
                    // 16.
                    row[2 * x + 1] = uint8_t(v >> 8) & (format == TPixelFormat::pf15bit ? 0x7F : 0xFF);
                    break;
                default:
                    // Each byte is cut from v five bits further up, so the channels differ from
                    // one another, the fourth byte of 32-bit pixels included.
                    for (int i = 0; i < bits / 8; ++i) row[bits / 8 * x + i] = uint8_t(v >> (5 * i));
                    break;
            }
        }
    }
}

// The colour a pixel should come back with: 5-6-5 words lose green's lowest bit.
TPixel Expected(const TBitmap& original, int x, int y) {
    if (original.PixelFormat() != TPixelFormat::pf16bit) return PixelOf(original, x, y);
    const auto* row = static_cast<const uint8_t*>(original.ScanLine(y));
    // A 5-6-5 word, low byte first: red in bits 11 to 15, green in 5 to 10, blue in 0 to 4.
    const unsigned word = row[2 * x] | row[2 * x + 1] << 8;
    // Shifting by 6 rather than 5 drops green's lowest bit: green 43 becomes 21. The three values
    // stay on the 0 to 31 scale.
    return TPixel{int(word >> 11), int(word >> 6) & 31, int(word) & 31, 255, true};
}

// The picture is not const because saving can convert it to another pixel format.
Bytes Save(TTargaGraphic& picture, bool compressed) {
    TMemoryStream stream;
    picture.SaveWithCompression(stream, compressed);
    Bytes bytes(static_cast<size_t>(stream.Size()));
    // Writing leaves the position at the end of the stream, so it has to go back before the bytes
    // are read.
    stream.SetPosition(0);
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    return bytes;
}

struct RoundTrip {
    TPixelFormat format;
    bool compressed;
    const char* name;
    uint8_t imageType, depth;
    // Differs from `format` where the file has no such layout: 1-bit and 4-bit pixels come back as
    // 8-bit ones, and 5-6-5 as 5-5-5.
    TPixelFormat readFormat;
};

// The run-length image types are the plain ones plus 8: 1 becomes 9 and 2 becomes 10.
const RoundTrip RoundTrips[] = {
    {TPixelFormat::pf1bit, true, "bits1_rle", 9, 8, TPixelFormat::pf8bit},
    {TPixelFormat::pf1bit, false, "bits1", 1, 8, TPixelFormat::pf8bit},
    {TPixelFormat::pf4bit, true, "bits4_rle", 9, 8, TPixelFormat::pf8bit},
    {TPixelFormat::pf4bit, false, "bits4", 1, 8, TPixelFormat::pf8bit},
    {TPixelFormat::pf8bit, true, "bits8_rle", 9, 8, TPixelFormat::pf8bit},
    {TPixelFormat::pf8bit, false, "bits8", 1, 8, TPixelFormat::pf8bit},
    {TPixelFormat::pf15bit, true, "bits15_rle", 10, 16, TPixelFormat::pf15bit},
    {TPixelFormat::pf15bit, false, "bits15", 2, 16, TPixelFormat::pf15bit},
    {TPixelFormat::pf16bit, true, "bits16_rle", 10, 16, TPixelFormat::pf15bit},
    {TPixelFormat::pf16bit, false, "bits16", 2, 16, TPixelFormat::pf15bit},
    {TPixelFormat::pf24bit, true, "bits24_rle", 10, 24, TPixelFormat::pf24bit},
    {TPixelFormat::pf24bit, false, "bits24", 2, 24, TPixelFormat::pf24bit},
    {TPixelFormat::pf32bit, true, "bits32_rle", 10, 32, TPixelFormat::pf32bit},
    {TPixelFormat::pf32bit, false, "bits32", 2, 32, TPixelFormat::pf32bit},
};

TEST(TargaWriter, RoundTripsEveryDepthThroughOurReaderAndPillow) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tavrelin_targa_writer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string command = "/usr/bin/python3 " FIXTURE_DIR "/targa/peer_decode.py";
    // The pictures are kept until after the loop, because Pillow decodes all the files in a single
    // run at the end.
    std::vector<std::unique_ptr<TTargaGraphic>> readBack;
    for (const RoundTrip& trip : RoundTrips) {
        SCOPED_TRACE(trip.name);
        TTargaGraphic original;
        FillBitmap(original, trip.format);
        const Bytes file = Save(original, trip.compressed);
        // Fatal, since the checks below index the header up to byte 17.
        ASSERT_GT(file.size(), 18u);
        EXPECT_EQ(file[1], trip.depth == 8 ? 1 : 0);
        EXPECT_EQ(file[2], trip.imageType);
        EXPECT_EQ(file[16], trip.depth);
        EXPECT_EQ(file[17], 0x20);
        if (!trip.compressed) {
            // A map is written at full length, whatever the bitmap's own palette holds: 256
            // entries of 3 bytes.
            const size_t map = trip.depth == 8 ? 768 : 0;
            // Only plain files have a size known beforehand, and their rows are not padded: 8 bits
            // give 18 + 768 + 585 = 1371 bytes, 24 bits give 18 + 1755 = 1773.
            EXPECT_EQ(file.size(), 18 + map + size_t(Width) * Height * (trip.depth / 8));
        }

        auto picture = std::make_unique<TTargaGraphic>();
        TMemoryStream stream;
        stream.WriteBuffer(file.data(), int64_t(file.size()));
        stream.SetPosition(0);
        picture->LoadFromStream(stream);
        ASSERT_EQ(picture->PixelFormat(), trip.readFormat);
        ASSERT_EQ(picture->Width(), Width);
        ASSERT_EQ(picture->Height(), Height);
        // Stops at three differing pixels, so that a broken depth does not flood the log with up
        // to 585 failures.
        int mismatches = 0;
        for (int y = 0; y < Height && mismatches < 3; ++y)
            for (int x = 0; x < Width && mismatches < 3; ++x) {
                const TPixel want = Expected(original, x, y), got = PixelOf(*picture, x, y);
                if (want.R != got.R || want.G != got.G || want.B != got.B || want.A != got.A) {
                    ++mismatches;
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
                }
            }

        const std::string path = (folder / (std::string(trip.name) + ".tga")).string();
        // The stream is destroyed at the end of each pass, so the file is closed before the Python
        // script opens it.
        TFileStream out(path, fmCreate);
        out.WriteBuffer(file.data(), int64_t(file.size()));
        command += " " + path + " " + path + ".pam";
        readBack.push_back(std::move(picture));
    }
    // Fatal, because the loop below reads the .pam files that this command writes.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (size_t i = 0; i < std::size(RoundTrips); ++i) {
        SCOPED_TRACE(RoundTrips[i].name);
        ExpectSamePixels(*readBack[i], ReadReference((folder / (std::string(RoundTrips[i].name) + ".tga.pam")).string()));
    }
    std::filesystem::remove_all(folder);
}

TEST(TargaWriter, OneAndFourBitBitmapsBecomeEightBitThemselves) {
    TTargaGraphic picture;
    FillBitmap(picture, TPixelFormat::pf4bit);
    // Must be read before Save, which changes this very bitmap.
    const TPixel before = PixelOf(picture, 7, 3);
    const Bytes file = Save(picture, true);
    EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf8bit);
    const TPixel after = PixelOf(picture, 7, 3);
    EXPECT_EQ(before.R, after.R);
    EXPECT_EQ(before.B, after.B);
    // The map is 256 entries of blue, green and red, black past the palette.
    PALETTEENTRY first{};
    GetPaletteEntries(picture.Palette(), 0, 1, &first);
    EXPECT_EQ(file[18], first.peBlue);
    EXPECT_EQ(file[20], first.peRed);
    // A 4-bit palette fills 16 entries, 48 bytes; the other 720 bytes of the map must be zero.
    EXPECT_EQ(Bytes(file.begin() + 18 + 3 * 16, file.begin() + 18 + 768), Bytes(768 - 48, 0));
}

TEST(TargaWriter, TheHeaderHoldsTheMapFieldsAlsoWithoutAMap) {
    TTargaGraphic picture;
    FillBitmap(picture, TPixelFormat::pf24bit);
    const Bytes file = Save(picture, true);
    const Bytes header(file.begin(), file.begin() + 18);
    // Bytes 5 to 7 give a map of 256 entries of 24 bits although byte 1 says that no map follows.
    EXPECT_EQ(header, (Bytes{0, 0, 10, 0, 0, 0, 1, 24, 0, 0, 0, 0, Width, 0, Height, 0, 24, 0x20}));
}

// A bitmap of the display's depth is written in the layout its pixels have.
TEST(TargaWriter, DevicePixelsAreWrittenAtTheDisplaysDepth) {
    for (const auto& [bits, depth] : {std::pair{16, 16}, std::pair{24, 24}, std::pair{32, 32}}) {
        // Has to come before the picture gets its size, as a device bitmap takes its layout from
        // the screen depth.
        SetScreenBitsPerPixel(bits);
        TTargaGraphic picture;
        // No pixel format is set, which leaves the bitmap at pfDevice.
        picture.SetSize(3, 2);
        ASSERT_EQ(picture.PixelFormat(), TPixelFormat::pfDevice);
        picture.Canvas().SetPixels(1, 1, clWhite);
        const Bytes file = Save(picture, false);
        ASSERT_EQ(file.size(), 18 + 6u * depth / 8) << bits;
        EXPECT_EQ(file[16], depth);
        // White at (1, 1): every bit of the colour set, 5-6-5 made 5-5-5.
        EXPECT_EQ(file[18 + (depth / 8) * 4], 0xFF) << bits;
        EXPECT_EQ(file[18 + (depth / 8) * 4 + 1], depth == 16 ? 0x7F : 0xFF) << bits;
    }
    // The screen depth outlives the pictures, so later tests would otherwise run with the last
    // value of the loop.
    SetScreenBitsPerPixel(32);
}

TEST(TargaWriter, AnEmptyBitmapWritesNothing) {
    TTargaGraphic picture;
    // The bitmap has a format but no size, and then not even a header may be written.
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_TRUE(Save(picture, true).empty());
}

TEST(TargaWriter, RefusesSidesBeyondTheSixteenBitFields) {
    // 65536 needs 17 bits; cut to the 16-bit field it would be stored as 0.
    for (const auto& [width, height] : {std::pair{65536, 1}, std::pair{1, 65536}}) {
        TTargaGraphic picture;
        picture.SetPixelFormat(TPixelFormat::pf8bit);
        picture.SetSize(width, height);
        TMemoryStream stream;
        try {
            picture.SaveWithCompression(stream, false);
            ADD_FAILURE() << "written";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), "Cannot save image. TGA files hold at most 65535 pixels per side.");
        }
        // The refusal must come before the first byte is written, so that no truncated file is
        // left behind.
        EXPECT_EQ(stream.Size(), 0);
    }
    // The largest side the fields hold is written.
    TTargaGraphic picture;
    picture.SetPixelFormat(TPixelFormat::pf8bit);
    picture.SetSize(65535, 1);
    const Bytes file = Save(picture, true);
    EXPECT_EQ(file[12], 0xFF);
    EXPECT_EQ(file[13], 0xFF);
}

}  // namespace
