// Loading TIFF pictures: hostile directories, the strip loop's bounds, the
// predictor, progress and the object's life across loads, on hand-built
// files. The hostile table runs under AddressSanitizer and
// UndefinedBehaviorSanitizer in a TAVRELIN_SANITIZE build.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

#include "GraphicFormats.h"
#include "ReaderTestSupport.h"
#include "GraphicStrings.h"
#include "TiffBuilder.h"

namespace {

using namespace GraphicStrings;
using reader_test::BitmapPixel;
using reader_test::Pixel;

// A picture's basic entries; the caller adds the rest.
TiffBuilder Picture(uint32_t width, uint32_t height, uint16_t photometric, std::vector<uint64_t> bits,
                    uint16_t compression = 1) {
    // The length of bits becomes SamplesPerPixel (277), so the two entries agree by construction.
    // Rows per strip, the strips themselves and tags such as the colour map are left to the
    // caller.
    TiffBuilder file;
    file.Long(256, {width}).Long(257, {height}).Short(258, bits).Short(259, {compression});
    file.Short(262, {photometric}).Short(277, {bits.size()});
    return file;
}

Bytes Deflate(const Bytes& data) {
    // size goes in as the room available and comes back as the length written, so the buffer
    // starts at zlib's worst case and is trimmed afterwards.
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    compress(out.data(), &size, data.data(), uLong(data.size()));
    out.resize(size);
    return out;
}

// Values wrap at 256. Ramp(8, 30) is 0, 30, 60 and so on up to 210, which is the byte that pixel
// (3, 1) of a 4 x 2 grey picture should show.
Bytes Ramp(size_t count, int step = 1) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(i * step);
    return bytes;
}

std::string Unsupported(const char* feature) { return Format(UnsupportedFeature, {feature, FormatTIFF}); }

struct HostileCase {
    const char* Name;
    // A function and not the bytes, so a file is built when its own test runs and not while the
    // table is being made.
    std::function<Bytes()> File;
    // The whole message is compared, so a file refused for some other reason than the one listed
    // fails its case.
    std::string Error;                             // empty: the picture loads
    std::function<void(TTIFFGraphic&)> Check = {};  // for pictures that load
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.Name; }

const std::string BadColor = Format(InvalidColorFormat, {FormatTIFF});
// The platform bitmap's refusal of a pixel format it has no layout for.
const std::string NoBitmapFormat = "Format de pixel incorrect";

std::vector<HostileCase> HostileCases() {
    auto samples = [](uint16_t photometric, size_t count, uint64_t bits = 8) {
        return [=] {
            return Picture(4, 2, photometric, std::vector<uint64_t>(count, bits)).Strips({Bytes(64, 1)}).Build();
        };
    };
    auto withCompression = [](uint16_t code, std::vector<uint64_t> bits = {8}, uint16_t photometric = 1) {
        return [=] { return Picture(4, 2, photometric, bits, code).Strips({Bytes(16, 0)}).Build(); };
    };
    return {
        {"RGB with one sample", samples(2, 1), BadColor},
        {"RGB with two samples", samples(2, 2), BadColor},
        {"RGB with five samples", samples(2, 5), InvalidSampleCount},
        {"YCbCr with one sample", samples(6, 1), BadColor},
        {"Lab with one sample", samples(8, 1), BadColor},
        {"Lab with an extra sample", samples(8, 4), "",
         [](TTIFFGraphic& p) { EXPECT_EQ(p.PixelFormat(), TPixelFormat::pf24bit); }},
        {"CMYK with three samples", samples(5, 3), BadColor},
        {"CMYK with five samples", samples(5, 5), InvalidSampleCount},
        {"YCbCr with an extra sample", samples(6, 4), BadColor},
        {"grey with three samples", samples(1, 3), "",
         [](TTIFFGraphic& p) { EXPECT_EQ(BitmapPixel(p, 3, 1).R, 1); }},
        {"palette with two extra samples", samples(3, 3), "",
         [](TTIFFGraphic& p) { EXPECT_EQ(p.PixelFormat(), TPixelFormat::pf8bit); }},
        {"no samples at all",
         [] {
             TiffBuilder file;
             file.Long(256, {4}).Long(257, {2}).Short(262, {1}).Short(277, {0});
             return file.Strips({Bytes(8, 0)}).Build();
         },
         InvalidSampleCount},
        {"12-bit grey, shown with 8 bits", samples(1, 1, 12), "",
         [](TTIFFGraphic& p) { EXPECT_EQ(p.PixelFormat(), TPixelFormat::pf8bit); }},
        {"3-bit grey", samples(1, 1, 3), "", [](TTIFFGraphic& p) { EXPECT_EQ(p.PixelFormat(), TPixelFormat::pf4bit); }},
        {"6-bit palette: no bitmap format", samples(3, 1, 6), NoBitmapFormat},
        {"16-bit palette", samples(3, 1, 16), "",
         [](TTIFFGraphic& p) { EXPECT_EQ(p.PixelFormat(), TPixelFormat::pf8bit); }},
        {"4-bit RGB: rows not converted", samples(2, 3, 4), "",
         [](TTIFFGraphic& p) {
             EXPECT_EQ(p.PixelFormat(), TPixelFormat::pf15bit);
             EXPECT_EQ(static_cast<const uint8_t*>(p.ScanLine(1))[7], 0);
         }},
        {"4-bit RGBA: no bitmap format", samples(2, 4, 4), NoBitmapFormat},
        {"12-bit CMYK: rows not converted", samples(5, 4, 12), "",
         [](TTIFFGraphic& p) { EXPECT_EQ(BitmapPixel(p, 0, 0).R, 0); }},
        {"32-bit RGB", samples(2, 3, 32), InvalidSampleDepth},
        {"17-bit LZW grey: depth before compression", withCompression(5, {17}), InvalidSampleDepth},
        {"256 bits kept to 0", samples(1, 1, 256), InvalidSampleDepth},
        {"4-bit grey with alpha", samples(1, 2, 4), "",
         [](TTIFFGraphic& p) { EXPECT_EQ(p.PixelFormat(), TPixelFormat::pf4bit); }},
        {"4-bit palette with alpha",
         [] { return Picture(4, 2, 3, {4, 4}).Short(338, {2}).Strips({Bytes(8, 0)}).Build(); },
         ConversionUnsupported},
        {"mask", samples(4, 1), ConversionUnsupported},
        {"fax with 8 bits", withCompression(3), ""},
        {"ThunderScan with 8 bits", withCompression(32809), ""},
        {"LZW", withCompression(5), Unsupported(CompressionSchemeIs)},
        {"old-style JPEG", withCompression(6), Unsupported(CompressionSchemeIs)},
        {"old-style JPEG without SamplesPerPixel",
         [] {
             TiffBuilder file;
             file.Long(256, {4}).Long(257, {2}).Short(258, {8, 8, 8}).Short(259, {6}).Short(262, {6});
             return file.Strips({Bytes(16, 0)}).Build();
         },
         Unsupported(CompressionSchemeIs)},
        {"Group 4", withCompression(4, {1}), Unsupported(CompressionSchemeIs)},
        {"compression 0", withCompression(0), Unsupported(CompressionSchemeIs)},
        {"NeXT", withCompression(32766), Unsupported(CompressionSchemeIs)},
        {"JPEG of CMYK", withCompression(7, {8, 8, 8, 8}, 5), Unsupported(CompressionSchemeIs)},
        {"Group 3 two-dimensional",
         [] { return Picture(8, 1, 0, {1}, 3).Long(292, {1}).Strips({Bytes(4, 0)}).Build(); },
         Unsupported(CompressionSchemeIs)},
        {"JPEG in separate planes",
         [] { return Picture(4, 2, 2, {8, 8, 8}, 7).Short(284, {2}).Strips({{}, {}, {}}).Build(); },
         Unsupported(CompressionSchemeIs)},
        {"1-bit deflate with a predictor",
         [] { return Picture(8, 2, 1, {1}, 8).Short(317, {2}).Strips({Deflate(Bytes(2, 0x55))}).Build(); },
         Unsupported(CompressionSchemeIs)},
        {"tiled", [] { return Picture(4, 2, 1, {8}).Long(322, {16}).Long(323, {16}).Build(); },
         Unsupported(TiledImagesAre)},
        {"subsampled YCbCr without JPEG", samples(6, 3), "",
         [](TTIFFGraphic& p) { EXPECT_EQ(p.PixelFormat(), TPixelFormat::pf24bit); }},
        {"YCbCr luma weights that overflow the chroma tables",
         [] {
             TiffBuilder file = Picture(2, 1, 6, {8, 8, 8}).Short(530, {1, 1});
             // FLOAT weights, Kr = -1e38: Kr times (2 - 2 Kr) overflows a float.
             const float weights[3] = {-1.0e38f, 0.587f, 0.114f};
             Bytes values(sizeof weights);
             std::memcpy(values.data(), weights, sizeof weights);
             file.BytesTag(529, 11, 3, values);
             return file.Strips({{128, 128, 128, 0, 128, 128}}).Build();
         },
         ""},
        {"YCbCr subsampling 3, 1",
         [] { return Picture(4, 2, 6, {8, 8, 8}).Short(530, {3, 1}).Strips({Bytes(24, 0)}).Build(); },
         InvalidSubsampling},
        {"YCbCr subsampling 1, 2",
         [] { return Picture(4, 2, 6, {8, 8, 8}).Short(530, {1, 2}).Strips({Bytes(24, 0)}).Build(); },
         VerticalSubsamplingError},
        {"one-value YCbCrSubSampling",
         [] { return Picture(4, 2, 6, {8, 8, 8}).Short(530, {1}).Strips({Bytes(24, 0)}).Build(); }, ""},
        {"colour map of 800 values",
         [] { return Picture(4, 2, 3, {8}).Short(320, std::vector<uint64_t>(800, 0)).Strips({Bytes(8, 0)}).Build(); },
         Format(InvalidPalette, {FormatTIFF})},
        {"beyond the ceiling",
         [] { return Picture(100000, 100000, 1, {8}).Strips({Bytes(8, 0)}).Build(); },
         Format(ImageTooLarge, {FormatTIFF})},
        {"row beyond the bitmap ceiling",
         [] { return Picture(0x7FFFFFFF, 1, 2, {16, 16, 16, 16}).Strips({Bytes(8, 0)}).Build(); },
         Format(ImageTooLarge, {FormatTIFF})},
        {"width 0", [] { return Picture(0, 2, 1, {8}).Strips({Bytes(8, 0)}).Build(); },
         Format(InvalidImage, {FormatTIFF})},

        // Pictures that load, within their bounds.
        {"four billion strip offsets",
         [] {
             TiffBuilder file = Picture(4, 2, 1, {8});
             file.RawTag(273, 4, 0xFFFFFFFF, 8).RawTag(279, 4, 0xFFFFFFFF, 8);
             return file.Build();
         },
         ""},
        {"strip beyond the end",
         [] {
             TiffBuilder file = Picture(4, 2, 1, {8});
             file.Long(273, {0x7FFFFFF0}).Long(279, {8});
             return file.Build();
         },
         "", [](TTIFFGraphic& p) { EXPECT_EQ(BitmapPixel(p, 3, 1).R, 0); }},
        {"short uncompressed strip",
         [] { return Picture(4, 2, 1, {8}).Strips({{9, 9, 9, 9, 9}}).Build(); }, "",
         [](TTIFFGraphic& p) {
             EXPECT_EQ(BitmapPixel(p, 0, 1).R, 9);
             EXPECT_EQ(BitmapPixel(p, 1, 1).R, 0);  // past the file's end: zeros
         }},
        {"PackBits byte count beyond the end",
         [] {
             TiffBuilder file = Picture(4, 2, 1, {8}, 32773);
             file.Strips({{0xF9, 7}}, false).Long(279, {0xFFFFFFF0});
             return file.Build();
         },
         "", [](TTIFFGraphic& p) { EXPECT_EQ(BitmapPixel(p, 3, 1).R, 7); }},
        {"deflate without byte counts",
         [] { return Picture(4, 2, 1, {8}, 8).Strips({Deflate(Ramp(8, 30))}, false).Build(); }, "",
         [](TTIFFGraphic& p) { EXPECT_EQ(BitmapPixel(p, 3, 1).R, 210); }},
        {"fewer byte counts than strips",
         [] {
             TiffBuilder file = Picture(4, 2, 1, {8}, 8).Long(278, {1});
             file.Strips({Deflate(Bytes(4, 5)), Deflate(Bytes(4, 6))}, false).Long(279, {1000});
             return file.Build();
         },
         "",
         [](TTIFFGraphic& p) {
             EXPECT_EQ(BitmapPixel(p, 0, 0).R, 5);
             EXPECT_EQ(BitmapPixel(p, 0, 1).R, 6);
         }},
        {"many PackBits strips without byte counts",
         [] {
             std::vector<Bytes> strips;
             for (int row = 0; row < 300; ++row) strips.push_back({0xFD, uint8_t(row)});  // four copies
             return Picture(4, 300, 1, {8}, 32773).Long(278, {1}).Strips(strips, false).Build();
         },
         "", [](TTIFFGraphic& p) { EXPECT_EQ(BitmapPixel(p, 3, 299).R, 299 % 256); }},
        {"a short strip leaves the next strip's rows in place",
         [] {
             TiffBuilder file = Picture(2, 4, 1, {8}, 8).Long(278, {2});
             return file.Strips({Deflate({7, 7}), Deflate({1, 2, 3, 4})}).Build();
         },
         "",
         [](TTIFFGraphic& p) {
             EXPECT_EQ(BitmapPixel(p, 1, 0).R, 7);
             EXPECT_EQ(BitmapPixel(p, 1, 1).R, 0);  // no data reached it
             EXPECT_EQ(BitmapPixel(p, 0, 2).R, 1);
             EXPECT_EQ(BitmapPixel(p, 1, 3).R, 4);
         }},
        {"rows per strip 0",
         [] { return Picture(4, 2, 1, {8}).Long(278, {0}).Strips({Ramp(8, 10)}).Build(); }, "",
         [](TTIFFGraphic& p) { EXPECT_EQ(BitmapPixel(p, 3, 1).R, 70); }},
        {"colour map beyond the end",
         [] { return Picture(2, 1, 3, {1}).RawTag(320, 3, 6, 0x7FFFFFF0).Strips({{0x40}}).Build(); }, "",
         [](TTIFFGraphic& p) {
             EXPECT_EQ(p.PixelFormat(), TPixelFormat::pf1bit);
             EXPECT_EQ(BitmapPixel(p, 1, 0).R, 0);
         }},
        {"grey with one extra sample and no ExtraSamples tag", samples(1, 2), "",
         [](TTIFFGraphic& p) { EXPECT_EQ(p.PixelFormat(), TPixelFormat::pf8bit); }},
        {"YCbCr without subsampling",
         [] {
             return Picture(2, 1, 6, {8, 8, 8}).Short(530, {1, 1}).Strips({{128, 128, 128, 0, 128, 128}}).Build();
         },
         "",
         [](TTIFFGraphic& p) {
             EXPECT_EQ(BitmapPixel(p, 0, 0).G, 128);
             EXPECT_EQ(BitmapPixel(p, 1, 0).G, 0);
         }},
    };
}

class TIFFHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(TIFFHostile, EndsInACleanErrorOrABoundedPicture) {
    const HostileCase& c = GetParam();
    TMemoryStream stream = StreamOf(c.File());
    TTIFFGraphic picture;
    std::string error;
    // These two exception types are the accepted ways to refuse a file. Anything else, such as a
    // failed allocation, leaves the test body and is reported as a failure.
    try {
        picture.LoadFromStream(stream);
    } catch (const EInvalidGraphic& e) {
        error = e.Message();
    } catch (const EColorConversionError& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, c.Error);
    // The pixels are looked at after a successful load only, and the second test is needed because
    // calling an empty std::function throws.
    if (error.empty() && c.Check) c.Check(picture);
}

INSTANTIATE_TEST_SUITE_P(Directories, TIFFHostile, testing::ValuesIn(HostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             std::string name;
                             // gtest accepts letters, digits and underscores in a test name, so
                             // "12-bit grey" becomes "12_bit_grey". Two case names must still
                             // differ after this. The cast is there because isalnum is undefined
                             // for negative char values.
                             for (char ch : std::string(info.param.Name)) name += std::isalnum(uint8_t(ch)) ? ch : '_';
                             return name;
                         });

// ---------------------------------------------------------------- strips and prediction

TEST(TIFFLoading, RowsPerStripWithFewerValuesThanStripsUsesTheLastOne) {
    // Strips of 1, 2 and 2 rows.
    TiffBuilder file = Picture(2, 5, 1, {8}).Long(278, {1, 2});
    // The third strip has no value of its own and takes the last one, 2, which gives 1 + 2 + 2 = 5
    // rows. The tens digit of each byte is its row counted from 1, so a strip placed on the wrong
    // row is visible.
    file.Strips({{10, 11}, {20, 21, 30, 31}, {40, 41, 50, 51}});
    TMemoryStream stream = StreamOf(file.Build());
    TTIFFGraphic picture;
    picture.LoadFromStream(stream);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(BitmapPixel(picture, 1, y).R, 10 * (y + 1) + 1) << y;
}

TEST(TIFFLoading, PredictionAppliesToDeflateOnly) {
    // Horizontal differences of 2 per sample, three samples per pixel.
    const Bytes differences = {10, 20, 30, 2, 2, 2, 2, 2, 2};
    struct Case {
        uint16_t compression;
        // The PackBits strip opens with 8, which announces 8 + 1 = 9 literal bytes, so it decodes
        // to the same nine values as the other two.
        Bytes strip;
        int lastRed;
    } cases[] = {
        {8, Deflate(differences), 14},          // undone: 10, 12, 14
        {32773, Bytes{8, 10, 20, 30, 2, 2, 2, 2, 2, 2}, 2},  // PackBits keeps the stored values
        {1, differences, 2},                    // so does uncompressed data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        // The predictor entry is written for all three schemes, and only the deflate case is
        // expected to obey it.
        TiffBuilder file = Picture(3, 1, 2, {8, 8, 8}, c.compression).Short(317, {2});
        TMemoryStream stream = StreamOf(file.Strips({c.strip}).Build());
        TTIFFGraphic picture;
        picture.LoadFromStream(stream);
        EXPECT_EQ(BitmapPixel(picture, 2, 0).R, c.lastRed);
        // Blue starts at 30 and gains 2 twice, so 34 when the prediction is undone; otherwise the
        // stored 2 remains.
        EXPECT_EQ(BitmapPixel(picture, 2, 0).B, c.compression == 8 ? 34 : 2);
    }
}

TEST(TIFFLoading, SixteenBitPredictionSumsWordsInTheFileOrder) {
    for (auto order : {TiffBuilder::LittleEndian, TiffBuilder::BigEndian}) {
        // Grey words 0x00FF, then + 0x0101 and + 0xFDFF: 0x0200 and 0xFFFF. A
        // byte-wise sum would carry nothing from the low byte into the high one.
        const bool big = order == TiffBuilder::BigEndian;
        // Both branches spell the same three words, 0x00FF, 0x0101 and 0xFDFF, so the expected
        // pixels do not depend on the byte order.
        const Bytes words = big ? Bytes{0x00, 0xFF, 0x01, 0x01, 0xFD, 0xFF} : Bytes{0xFF, 0x00, 0x01, 0x01, 0xFF, 0xFD};
        TiffBuilder file(order);
        // Picture cannot be used because it has no byte order argument. SamplesPerPixel is left
        // out, and TIFF then takes it to be 1.
        file.Long(256, {3}).Long(257, {1}).Short(258, {16}).Short(259, {8}).Short(262, {1}).Short(317, {2});
        TMemoryStream stream = StreamOf(file.Strips({Deflate(words)}).Build());
        TTIFFGraphic picture;
        picture.LoadFromStream(stream);
        EXPECT_EQ(BitmapPixel(picture, 0, 0).R, 0);
        // 512 * 255 / 65535 is 1 in whole numbers. Without the carry the word would be 0x0100 and
        // the result 0, so the two sums can be told apart even after narrowing.
        EXPECT_EQ(BitmapPixel(picture, 1, 0).R, 0x0200 * 255 / 65535);
        EXPECT_EQ(BitmapPixel(picture, 2, 0).R, 0xFFFF * 255 / 65535);
    }
}

TEST(TIFFLoading, TwoBitPicturesAreShownWithFourBitsAtFullWidth) {
    for (uint16_t photometric : {1, 3}) {
        SCOPED_TRACE(photometric);
        TiffBuilder file = Picture(8, 1, photometric, {2});
        // Colour map: red = index * 0x5555, no green, no blue.
        if (photometric == 3) file.Short(320, {0, 0x5555, 0xAAAA, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0});
        TMemoryStream stream = StreamOf(file.Strips({{0x1B, 0xE4}}).Build());  // 0 1 2 3 3 2 1 0
        TTIFFGraphic picture;
        picture.LoadFromStream(stream);
        EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf4bit);
        // Grey levels 0 to 3 stretch to steps of 255 / 3 = 85, and the colour map's 0x5555 narrows
        // to 85 as well, so one table serves both photometric values.
        const int expected[8] = {0, 85, 170, 255, 255, 170, 85, 0};
        for (int x = 0; x < 8; ++x) EXPECT_EQ(BitmapPixel(picture, x, 0).R, expected[x]) << x;
    }
}

TEST(TIFFLoading, SeparatePlanesAreConvertedPlaneByPlane) {
    // Two rows of 2 pixels in one strip per plane, then a second strip each.
    TiffBuilder file = Picture(2, 3, 2, {8, 8, 8}).Short(284, {2}).Long(278, {2});
    // Strips are stored plane after plane, two to a plane: 0 and 1 are red, 2 and 3 green, 4 and 5
    // blue. Row 2 is therefore in strips 1, 3 and 5, whose second bytes are 6, 16 and 26.
    file.Strips({{1, 2, 3, 4}, {5, 6}, {11, 12, 13, 14}, {15, 16}, {21, 22, 23, 24}, {25, 26}});
    TMemoryStream stream = StreamOf(file.Build());
    TTIFFGraphic picture;
    picture.LoadFromStream(stream);
    const Pixel last = BitmapPixel(picture, 1, 2);
    EXPECT_EQ(last.R, 6);
    EXPECT_EQ(last.G, 16);
    EXPECT_EQ(last.B, 26);
    // Row 1 still belongs to green's first strip, after two bytes of row 0, hence its third byte.
    EXPECT_EQ(BitmapPixel(picture, 0, 1).G, 13);
}

// ---------------------------------------------------------------- the object

TEST(TIFFLoading, ProgressReportsEveryStageAndRow) {
    // Four rows in strips of 3 and 1, so that the percentages can be seen to follow rows and not
    // strips.
    TMemoryStream stream = StreamOf(Picture(3, 4, 1, {8}).Long(278, {3}).Strips({Bytes(9, 1), Bytes(3, 2)}).Build());
    TTIFFGraphic picture;
    std::vector<std::string> events;
    std::vector<int> percents;
    TRect lastBand;
    picture.OnProgress = [&](TObject* sender, TProgressStage stage, uint8_t percent, bool, const TRect& band,
                             const std::string& text) {
        EXPECT_EQ(sender, &picture);
        if (stage == TProgressStage::psRunning) percents.push_back(percent);
        else events.push_back((stage == TProgressStage::psStarting ? "start " : "end ") + text);
        // Overwritten by each event, whatever its stage, so the check at the end sees the band
        // sent with the last "end".
        lastBand = band;
    };
    picture.LoadFromStream(stream);
    EXPECT_EQ(events, (std::vector<std::string>{"start Preparing...", "end ", "start Transfering...", "end "}));
    // Each of the four rows adds 25. The list holds nothing more, so the preparing stage sends no
    // running events.
    EXPECT_EQ(percents, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(lastBand, Rect(0, 4, 3, 5));
}

TEST(TIFFLoading, AFailedLoadStillEndsItsProgress) {
    TMemoryStream stream = StreamOf(Picture(4, 2, 1, {8}, 5).Strips({Bytes(8, 0)}).Build());
    TTIFFGraphic picture;
    int endings = 0;
    picture.OnProgress = [&](TObject*, TProgressStage stage, uint8_t, bool, const TRect&, const std::string&) {
        // The comparison adds 1 for an ending and 0 for the other stages.
        endings += stage == TProgressStage::psEnding;
    };
    EXPECT_THROW(picture.LoadFromStream(stream), EInvalidGraphic);
    // A complete load reports two endings, as the test above shows. The refused compression stops
    // this one before the transfer stage, and the one stage that was begun must still be closed.
    EXPECT_EQ(endings, 1);
}

TEST(TIFFLoading, OffsetsCountFromWhereLoadingBegan) {
    // The 100 filler bytes stand before the picture, and the stream is handed over already
    // positioned behind them. Offsets inside the file were built as if it began at 0, so they are
    // right only when the start position is added.
    Bytes embedded(100, 0xEE);
    const Bytes file = Picture(2, 1, 1, {8}).Strips({{33, 44}}).Build();
    embedded.insert(embedded.end(), file.begin(), file.end());
    TMemoryStream stream = StreamOf(embedded, 100);
    TTIFFGraphic picture;
    picture.LoadFromStream(stream);
    EXPECT_EQ(picture.StartPosition(), 100);
    EXPECT_EQ(BitmapPixel(picture, 1, 0).R, 44);
}

TEST(TIFFLoading, ALaterPictureTakesNothingFromTheEarlierOne) {
    TTIFFGraphic picture;
    // Entry 0 of the colour map is red and entry 1 green. The strip byte 0x40 gives pixel 1 index
    // 1, so it must be green.
    TMemoryStream palette = StreamOf(
        Picture(2, 1, 3, {1}).Short(320, {0xFFFF, 0, 0, 0xFFFF, 0, 0}).Strips({{0x40}}).Build());
    picture.LoadFromStream(palette);
    EXPECT_EQ(BitmapPixel(picture, 1, 0).G, 255);
    // Differs from the first picture in depth, photometric value and the missing colour map, so
    // anything left over from that load would show in the format or the pixels.
    TMemoryStream grey = StreamOf(Picture(2, 1, 0, {16}, 1).Strips({{0, 0, 0xFF, 0xFF}}).Build());
    picture.LoadFromStream(grey);
    EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(BitmapPixel(picture, 0, 0).R, 255);  // white is zero
    EXPECT_EQ(BitmapPixel(picture, 1, 0).R, 0);

    TTIFFGraphic copy;
    copy.Assign(&picture);
    // The properties describe the file, 16 bits, and not the 8-bit bitmap it was turned into;
    // Assign has to carry them over.
    EXPECT_EQ(copy.Properties().BitsPerSample, 16);
    EXPECT_TRUE(copy.Properties().Flags & imMinIsWhite);
}

TEST(TIFFLoading, SaveToStreamWritesNothing) {
    TMemoryStream stream = StreamOf(Picture(2, 1, 1, {8}).Strips({{1, 2}}).Build());
    TTIFFGraphic picture;
    // A picture is loaded first, so the empty output cannot come from having nothing to save.
    picture.LoadFromStream(stream);
    TMemoryStream out;
    picture.SaveToStream(out);
    EXPECT_EQ(out.Size(), 0);
}

}  // namespace
