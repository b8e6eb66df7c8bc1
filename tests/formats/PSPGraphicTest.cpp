// The Paint Shop Pro reader on files built from the format's definition (see
// PSPFileBuilder.h): every version, compression and colour layout, the
// layer and channel walk, and a table of malformed headers. The expected
// pixels are the ones the builder stored.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GraphicFormats.h"
#include "GraphicStrings.h"
#include "PSPFileBuilder.h"
#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;
using psp_file::TChannel;
using psp_file::TLayer;
using psp_file::TRecipe;

// This message is shared by the malformed cases whose signature or major version is refused and by
// those where one dimension is zero.
const std::string Invalid = "Cannot load image. Invalid or unexpected PSP image format.";

// The colour layouts, each with the picture it stores.
enum class TLayout { RGB, RGBWithMask, RGBWithComposite, RGBWithUserMask, Grey, Palette8, Palette4, Palette1 };

// The bit depth is what the file's attributes state, while the pixel format is what the loaded
// bitmap should have. They differ for rgb_mask, whose depth stays 24 although its extra channel
// makes the bitmap 32-bit.
struct LayoutCase {
    const char* name;
    TLayout layout;
    uint16_t bitDepth;
    TPixelFormat format;
};

const LayoutCase layoutCases[] = {
    {"rgb", TLayout::RGB, 24, TPixelFormat::pf24bit},
    {"rgb_mask", TLayout::RGBWithMask, 24, TPixelFormat::pf32bit},
    // A fourth channel makes a 24-bit layer 32-bit: the composite image is the
    // alpha, and a layer whose fourth channel is no alpha shows opaque.
    {"rgb_composite", TLayout::RGBWithComposite, 24, TPixelFormat::pf32bit},
    {"rgb_usermask", TLayout::RGBWithUserMask, 24, TPixelFormat::pf32bit},
    {"grey", TLayout::Grey, 8, TPixelFormat::pf8bit},
    {"palette8", TLayout::Palette8, 8, TPixelFormat::pf8bit},
    {"palette4", TLayout::Palette4, 4, TPixelFormat::pf4bit},
    {"palette1", TLayout::Palette1, 1, TPixelFormat::pf1bit},
};

// The formulas stay within 0 to 255 for the 5 by 3 picture: red ends at 40 * 4 + 7 * 2 = 174,
// green falls to 113, alpha reaches 250. A wider or taller picture would be cut to a byte when
// stored while Expected keeps the full number, so the two would disagree.
int Red(int x, int y) { return 40 * x + 7 * y; }
int Green(int x, int y) { return 255 - 30 * x - 11 * y; }
int Blue(int x, int y) { return (x * y * 17 + 3) & 255; }
int Alpha(int x, int y) { return 60 * x + 5 * y; }
int Grey(int x, int y) { return 50 * x + 20 * y; }

// The index or grey level stored for a pixel. The masks keep it inside the layout's palette at any
// picture size, as when (8, 2) in a 16-colour picture gives 18 & 15 = 2. Grey itself has no mask.
int IndexAt(TLayout layout, int x, int y) {
    switch (layout) {
        case TLayout::Palette8: return (x * 37 + y * 11) & 255;
        case TLayout::Palette4: return (x + 5 * y) & 15;
        case TLayout::Palette1: return (x + y) & 1;
        default: return Grey(x, y);
    }
}

int Entries(TLayout layout) {
    return layout == TLayout::Palette4 ? 16 : layout == TLayout::Palette1 ? 2 : 256;
}

// Each entry has three different or mostly different samples, so that red and blue read in the
// wrong order show up as mismatches. Results must stay within a byte, because PictureRecipe stores
// them as bytes: in the 16-colour palette red ends at 240 and green at 80.
Pixel PaletteEntry(TLayout layout, int i) {
    switch (layout) {
        case TLayout::Palette4: return {16 * i, 200 - 8 * i, i, 255};
        case TLayout::Palette1: return i ? Pixel{240, 230, 220, 255} : Pixel{10, 20, 30, 255};
        default: return {i, 255 - i, (i * 3) & 255, 255};
    }
}

Pixel Expected(TLayout layout, int x, int y) {
    switch (layout) {
        case TLayout::RGB:
        case TLayout::RGBWithUserMask: return {Red(x, y), Green(x, y), Blue(x, y), 255};
        case TLayout::RGBWithMask:
        case TLayout::RGBWithComposite: return {Red(x, y), Green(x, y), Blue(x, y), Alpha(x, y)};
        case TLayout::Grey: return {Grey(x, y), Grey(x, y), Grey(x, y), 255};
        default: return PaletteEntry(layout, IndexAt(layout, x, y));
    }
}

// One channel of the picture, in whole rows of the depth's row step.
TChannel ChannelOf(const TRecipe& recipe, TLayout layout, uint16_t bitmapType, uint16_t channelType,
                   int (*value)(int, int)) {
    // The step depends on the recipe's width and depth, so these must be final before the call. A
    // test that changes the width afterwards has to build the channel again.
    const size_t step = psp_file::RowStep(recipe.Width, recipe.BitDepth);
    // The rows start at zero because the 4-bit and 1-bit branches below OR their values in. The
    // padding at the end of a row stays zero too.
    TChannel channel{bitmapType, channelType, Bytes(step * recipe.Height, 0)};
    for (int y = 0; y < int(recipe.Height); ++y)
        for (int x = 0; x < int(recipe.Width); ++x) {
            // A null function means that the channel holds palette indices or grey levels, which
            // IndexAt supplies. The colour channels pass their own formula.
            const int v = value ? value(x, y) : IndexAt(layout, x, y);
            uint8_t* row = channel.Rows.data() + size_t(y) * step;
            // The left pixel of each pair takes the high half of the byte and the leftmost of
            // eight pixels takes the top bit. At depth 4, values 3 and 4 for x = 0 and 1 make the
            // byte 0x34.
            if (recipe.BitDepth == 4) row[x / 2] |= uint8_t(v << (x % 2 ? 0 : 4));
            else if (recipe.BitDepth == 1) row[x / 8] |= uint8_t(v << (7 - x % 8));
            else row[x] = uint8_t(v);
        }
    return channel;
}

TRecipe PictureRecipe(TLayout layout, uint16_t bitDepth, uint16_t major, uint16_t compression) {
    TRecipe recipe;
    recipe.Major = major;
    recipe.BitDepth = bitDepth;
    recipe.Compression = compression;
    recipe.Greyscale = layout == TLayout::Grey;
    // Later versions add fields at the ends of chunks, and blocks the reader skips.
    recipe.ChunkPadding = major >= 5 ? 4 * (major - 4) : 0;
    recipe.OtherBlockFirst = major == 6;
    TLayer layer;
    layer.Type = major == 3 ? 0 : (major == 4 ? 0 : 1);
    if (bitDepth == 24) {
        // A user mask first: skipped, it must not shift the colour channels.
        const bool userMask = layout == TLayout::RGBWithMask || layout == TLayout::RGBWithUserMask;
        if (userMask) layer.Channels.push_back(ChannelOf(recipe, layout, 2, 0, Grey));
        layer.Channels.push_back(ChannelOf(recipe, layout, 0, 1, Red));
        layer.Channels.push_back(ChannelOf(recipe, layout, 0, 2, Green));
        layer.Channels.push_back(ChannelOf(recipe, layout, 0, 3, Blue));
        if (layout == TLayout::RGBWithMask) layer.Channels.push_back(ChannelOf(recipe, layout, 1, 0, Alpha));
        if (layout == TLayout::RGBWithComposite) layer.Channels.push_back(ChannelOf(recipe, layout, 0, 0, Alpha));
    } else {
        layer.Channels.push_back(ChannelOf(recipe, layout, 0, 0, nullptr));
        if (layout != TLayout::Grey)
            for (int i = 0; i < Entries(layout); ++i) {
                const Pixel entry = PaletteEntry(layout, i);
                recipe.PaletteRGB.insert(recipe.PaletteRGB.end(),
                                       {uint8_t(entry.R), uint8_t(entry.G), uint8_t(entry.B)});
            }
    }
    recipe.Layers.push_back(layer);
    return recipe;
}

// Compares sizes first and stops there if they differ, since reading pixels by the expected size
// could otherwise run outside the bitmap.
void ExpectPicture(const TBitmap& picture, TLayout layout, int width, int height) {
    ASSERT_EQ(picture.Width(), width);
    ASSERT_EQ(picture.Height(), height);
    int mismatches = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Pixel want = Expected(layout, x, y), got = BitmapPixel(picture, x, y);
            // The counter goes up just for a differing pixel, because && evaluates it last. After
            // five reports the loop goes on silently, which keeps a wholly wrong picture from
            // flooding the log.
            if ((want.R != got.R || want.G != got.G || want.B != got.B || want.A != got.A) && ++mismatches <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): stored " << want.R << "," << want.G << ","
                              << want.B << "," << want.A << " ours " << got.R << "," << got.G << "," << got.B << ","
                              << got.A;
        }
}

// Every version from 3 to 6, every compression the reader decodes and every
// colour layout give the picture the file stores.
TEST(PSPGraphic, EveryVersionCompressionAndLayout) {
    for (const LayoutCase& c : layoutCases)
        for (uint16_t major = 3; major <= 6; ++major)
            for (uint16_t compression = 0; compression <= 2; ++compression) {
                // The trace names the combination in any failure below, among 6 layouts, 4
                // versions and 3 compressions, or 72 files.
                SCOPED_TRACE(testing::Message() << c.name << ", version " << major << ", compression " << compression);
                const Bytes file = psp_file::Build(PictureRecipe(c.layout, c.bitDepth, major, compression));
                // When the variable is set, each built file is also written there under a name
                // such as rgb_mask_v5_c2.psp, for use outside the test. The folder must exist
                // already, as opening an output file creates no directories.
                if (const char* folder = std::getenv("TAVRELIN_WRITE_PSP_CORPUS")) {
                    std::ofstream(std::filesystem::path(folder) / (std::string(c.name) + "_v" + std::to_string(major) +
                                                                   "_c" + std::to_string(compression) + ".psp"),
                                  std::ios::binary)
                        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
                }
                TPSPGraphic picture;
                LoadBytes(picture, file);
                EXPECT_EQ(picture.PixelFormat(), c.format);
                EXPECT_EQ(picture.Properties().FormatVersion, major);
                ExpectPicture(picture, c.layout, 5, 3);
            }
}

// Only a 24-bit layer turns 32-bit for a fourth channel: a palette picture
// with masks keeps its format and shows its composite channel.
TEST(PSPGraphic, APaletteLayerOfFourChannelsKeepsItsFormat) {
    TRecipe recipe = PictureRecipe(TLayout::Palette8, 8, 5, 2);
    for (uint16_t bitmapType : {1, 2, 3}) recipe.Layers[0].Channels.push_back(TChannel{bitmapType, 0, Bytes(15, 99)});
    TPSPGraphic picture;
    LoadBytes(picture, psp_file::Build(recipe));
    EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf8bit);
    ExpectPicture(picture, TLayout::Palette8, 5, 3);
}

// Rows of a 4-bit channel are padded to four bytes: a width of 9 takes 5
// bytes of pixels and 3 of padding.
TEST(PSPGraphic, FourBitRowsArePaddedToFourBytes) {
    TRecipe recipe = PictureRecipe(TLayout::Palette4, 4, 5, 0);
    recipe.Width = 9;
    // PictureRecipe made this channel for the default width, so it is rebuilt for 9 pixels before
    // the file is assembled.
    recipe.Layers[0].Channels[0] = ChannelOf(recipe, TLayout::Palette4, 0, 0, nullptr);
    // Pins the stored size itself: 5 bytes rounded up to 8, times 3 rows, is 24. Without it, a
    // builder and a reader that both left out the padding would agree with each other.
    ASSERT_EQ(recipe.Layers[0].Channels[0].Rows.size(), 8u * 3);
    TPSPGraphic picture;
    LoadBytes(picture, psp_file::Build(recipe));
    ExpectPicture(picture, TLayout::Palette4, 9, 3);
}

TEST(PSPGraphic, HeaderFacts) {
    TRecipe recipe = PictureRecipe(TLayout::RGB, 24, 5, 1);
    // 100 dots per centimetre are 100 * 2.54 = 254 per inch, the unit in which the properties are
    // checked below.
    recipe.Resolution = 100;
    recipe.Metric = 2;  // per centimetre
    // The signature in capitals must be recognised as well as the usual spelling.
    recipe.Signature = "PAINT SHOP PRO IMAGE FILE\n\x1a";
    const Bytes file = psp_file::Build(recipe);
    TMemoryStream stream;
    stream.WriteBuffer(file.data(), int64_t(file.size()));
    // Writing leaves the stream at its end, so it is rewound before the content test.
    stream.SetPosition(0);
    TPSPGraphic picture;
    EXPECT_TRUE(picture.RecognizeStream(stream));
    // The content test must put the stream back, because ReadHeader then reads from the same
    // place.
    EXPECT_EQ(stream.Position(), 0);
    ASSERT_TRUE(picture.ReadHeader(stream, 0));
    const TImageProperties& p = picture.Properties();
    EXPECT_FLOAT_EQ(p.XResolution, 254);
    EXPECT_FLOAT_EQ(p.YResolution, 254);
    EXPECT_EQ(p.CompressionScheme, ckRunLength);
    EXPECT_EQ(p.ColorModel, TColorModel::cmRGB);
    EXPECT_EQ(p.PixelBits, 24);
    EXPECT_EQ(p.Width, 5u);

    // The same recipe under major version 2 is turned down, although its signature still matches.
    recipe.Major = 2;
    const Bytes old = psp_file::Build(recipe);
    TMemoryStream oldStream;
    oldStream.WriteBuffer(old.data(), int64_t(old.size()));
    oldStream.SetPosition(0);
    EXPECT_FALSE(picture.RecognizeStream(oldStream));
}

TEST(PSPGraphic, TheFirstRasterLayerIsShown) {
    TRecipe recipe = PictureRecipe(TLayout::Grey, 8, 5, 2);
    TLayer vector;
    vector.Type = 3;
    // One byte for each of the 15 pixels, all 99, so that taking the vector layer for the picture
    // would show at once.
    vector.Channels.push_back(TChannel{0, 0, Bytes(15, 99)});
    TLayer later = recipe.Layers[0];
    // The later raster layer has the same size but holds 7 throughout. It would overwrite the
    // expected picture if the walk went on past the first raster layer.
    later.Channels[0].Rows.assign(15, 7);
    recipe.Layers = {vector, recipe.Layers[0], later};
    TPSPGraphic picture;
    LoadBytes(picture, psp_file::Build(recipe));
    ExpectPicture(picture, TLayout::Grey, 5, 3);
}

// A layer start block whose first sub-block is not a layer gives no pixels;
// a block that ends at its header is passed like any other.
TEST(PSPGraphic, BlocksThatEndTheWalkAndOneThatDoesNot) {
    TRecipe recipe = PictureRecipe(TLayout::Grey, 8, 5, 0);
    recipe.OtherSubBlockFirst = true;
    TPSPGraphic picture;
    LoadBytes(picture, psp_file::Build(recipe));
    EXPECT_EQ(BitmapPixel(picture, 1, 1).R, 0);

    for (uint16_t major : {3, 5}) {
        TRecipe empty = PictureRecipe(TLayout::Palette8, 8, major, 2);
        empty.EmptyBlockFirst = true;  // before the palette and the layer start
        TPSPGraphic picture;
        LoadBytes(picture, psp_file::Build(empty));
        ExpectPicture(picture, TLayout::Palette8, 5, 3);
    }
}

// The layer's channels are read in a stage of their own, ahead of the rows.
TEST(PSPGraphic, ReportsItsStages) {
    std::vector<std::string> seen;
    int rows = 0;
    TPSPGraphic picture;
    picture.OnProgress = [&](TObject*, TProgressStage stage, uint8_t, bool, const TRect&, const std::string& text) {
        if (stage == TProgressStage::psStarting) seen.push_back(text);
        if (stage == TProgressStage::psEnding) seen.push_back("end");
        if (stage == TProgressStage::psRunning) ++rows;
    };
    LoadBytes(picture, psp_file::Build(PictureRecipe(TLayout::RGB, 24, 5, 1)));
    const std::vector<std::string> want = {GraphicStrings::Preparing, "end", GraphicStrings::LoadingData, "end",
                                           GraphicStrings::Transfering, "end"};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(rows, 3);
}

TEST(PSPGraphic, PaletteEntriesReadBlueFirstAndAtMost256) {
    TRecipe recipe = PictureRecipe(TLayout::Palette8, 8, 4, 0);
    recipe.PaletteCount = 100000;  // only the first 256 of the stated count are read
    TPSPGraphic picture;
    LoadBytes(picture, psp_file::Build(recipe));
    ExpectPicture(picture, TLayout::Palette8, 5, 3);

    TRecipe sixteen = PictureRecipe(TLayout::Palette4, 4, 6, 1);
    TPSPGraphic small;
    LoadBytes(small, psp_file::Build(sixteen));
    PALETTEENTRY entries[16] = {};
    ASSERT_EQ(GetPaletteEntries(small.Palette(), 0, 16, entries), 16u);
    // Entry 3 was stored as 16 * 3 = 48, 200 - 8 * 3 = 176 and 3. Swapped red and blue would give
    // 3 and 48.
    EXPECT_EQ(entries[3].peRed, 48);
    EXPECT_EQ(entries[3].peGreen, 176);
    EXPECT_EQ(entries[3].peBlue, 3);
}

}  // namespace

namespace {

// The attributes of a version-5 file start after the 36-byte header, the
// 10-byte block header and the 4-byte chunk length.
constexpr size_t AttributesAt = 50;

// Patches a little-endian field: 264, or 0x0108, is written as 08 then 01. The file is taken by
// value, so the original stays usable for other cases, and the offset must lie inside it because
// nothing is extended.
Bytes WithField16(Bytes file, size_t offset, uint16_t value) {
    file[offset] = uint8_t(value), file[offset + 1] = uint8_t(value >> 8);
    return file;
}
// The 32-bit counterpart, lowest byte first. Calls can be nested to change two fields, as the
// cases with both width and height do.
Bytes WithField32(Bytes file, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[offset + size_t(i)] = uint8_t(value >> (8 * i));
    return file;
}

TEST(PSPGraphic, MalformedHeadersFailCleanly) {
    const std::string format = "Invalid color format in PSP file.";
    const std::string tooLarge = "Cannot load image. The PSP image is too large.";
    const std::string jpeg = "Cannot load image. The compression scheme is not supported for PSP files.";
    const std::string readError = platform_messages::ReadError;
    const Bytes good = psp_file::Build(PictureRecipe(TLayout::RGB, 24, 5, 2));
    const Bytes grey = psp_file::Build(PictureRecipe(TLayout::Grey, 8, 5, 0));
    TRecipe badDeflate = PictureRecipe(TLayout::Grey, 8, 5, 0);
    badDeflate.Layers[0].Channels[0].Rows = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
    const Bytes badDeflateFile = WithField16(psp_file::Build(badDeflate), AttributesAt + 17, 2);
    TRecipe longRuns = PictureRecipe(TLayout::Grey, 8, 5, 0);
    longRuns.Layers[0].Channels[0].Rows = {0xFF, 9, 0xFF, 9, 0xFF, 9};
    TRecipe shortChannel = PictureRecipe(TLayout::Grey, 8, 5, 0);
    shortChannel.Layers[0].Channels[0].Rows.resize(4);
    TRecipe manyChannels = PictureRecipe(TLayout::Grey, 8, 5, 0);
    // The channel count of the bitmap information chunk, behind the layer
    // information chunk of 4 + 2 + 10 + 115 + padding bytes.
    const Bytes manyChannelsFile = [&] {
        Bytes file = psp_file::Build(manyChannels);
        const size_t layerStart = file.size() - (10 + 4 + 2 + 10 + 115 + 4 + 4 + 8 + 10 + 16 + 4 + 15);
        return WithField16(file, layerStart + 10 + 4 + 2 + 10 + 115 + 4 + 4 + 2, 65535);
    }();
    // The packed length stands 16 bytes before the packed bytes (the last of
    // the file), and 4 more with the chunk padding of version 5.
    const Bytes packedGrey = psp_file::Build(PictureRecipe(TLayout::Grey, 8, 5, 1));
    const size_t packedBytes = psp_file::PackRunLength(PictureRecipe(TLayout::Grey, 8, 5, 1).Layers[0].Channels[0].Rows).size();
    const Bytes packedPastEnd = WithField32(packedGrey, packedGrey.size() - packedBytes - 16 - 4, 1000000);
    TRecipe emptyPalette = PictureRecipe(TLayout::Palette8, 8, 5, 1);
    emptyPalette.PaletteRGB = {0, 0, 0};
    emptyPalette.PaletteCount = 0;
    TRecipe alphaWide = PictureRecipe(TLayout::RGBWithComposite, 24, 5, 2);
    alphaWide.Width = 16384, alphaWide.Height = 20000;  // 983 MB in 24 bits, 1.3 GB in 32
    const Bytes alphaPastCeiling = psp_file::Build(alphaWide);
    const std::vector<TMalformedCase> cases = {
        {"empty stream", {}, TOutcome::ReadError, readError},
        {"file header only", Bytes(good.begin(), good.begin() + 36), TOutcome::ReadError, readError},
        {"attributes cut short", Bytes(good.begin(), good.begin() + 70), TOutcome::ReadError, readError},
        {"another signature", psp_file::Build({.Signature = "Paint Shop Pro Image Fale"}), TOutcome::InvalidGraphic,
         Invalid},
        {"major version 2", WithField16(good, 32, 2), TOutcome::InvalidGraphic, Invalid},
        {"bit depth 2", WithField16(grey, AttributesAt + 19, 2), TOutcome::InvalidGraphic, format},
        {"bit depth 264, read by its low byte as 8", WithField16(grey, AttributesAt + 19, 264), TOutcome::Loads},
        {"bit depth 0", WithField16(grey, AttributesAt + 19, 0), TOutcome::ConversionError, GraphicStrings::InvalidSampleDepth},
        {"bit depth 32", WithField16(grey, AttributesAt + 19, 32), TOutcome::ConversionError, GraphicStrings::InvalidSampleDepth},
        {"JPEG", WithField16(good, AttributesAt + 17, 3), TOutcome::InvalidGraphic, jpeg},
        {"compression 9", WithField16(good, AttributesAt + 17, 9), TOutcome::InvalidGraphic, jpeg},
        {"negative width", WithField32(good, AttributesAt, 0xFFFFFFFF), TOutcome::InvalidGraphic, tooLarge},
        {"four channels beyond the ceiling at 32 bits, within it at 24", alphaPastCeiling, TOutcome::InvalidGraphic,
         tooLarge},
        {"picture beyond the bitmap ceiling",
         WithField32(WithField32(good, AttributesAt, 100000), AttributesAt + 4, 100000), TOutcome::InvalidGraphic,
         tooLarge},
        {"damaged deflate data", badDeflateFile, TOutcome::CompressionError, GraphicStrings::LZ77Error},
        {"channel packed past the end", packedPastEnd, TOutcome::ReadError, readError},
        {"run-length rows that unpack long", WithField16(psp_file::Build(longRuns), AttributesAt + 17, 1),
         TOutcome::Loads},
        {"channel shorter than the picture", psp_file::Build(shortChannel), TOutcome::Loads},
        {"65535 channels stated, one present", manyChannelsFile, TOutcome::Loads},
        {"palette of no entries", psp_file::Build(emptyPalette), TOutcome::Loads},
        {"block length past the end", WithField32(grey, 36 + 6, 0xFFFFFFF0), TOutcome::Loads},
        // A zero side is a picture of no pixels, shown empty, however long
        // the other side; a depth without rows stays refused.
        {"rows of no pixels", WithField32(WithField32(grey, AttributesAt, 0), AttributesAt + 4, 0x7FFFFFFF),
         TOutcome::LoadsEmpty},
        {"one vast row of no height", WithField32(WithField32(grey, AttributesAt, 0x7FFFFFFF), AttributesAt + 4, 0),
         TOutcome::LoadsEmpty},
        {"bit depth 2 and no rows", WithField16(WithField32(grey, AttributesAt + 4, 0), AttributesAt + 19, 2),
         TOutcome::InvalidGraphic, format},
    };
    ExpectOutcomes<TPSPGraphic>(cases);
}

}  // namespace
