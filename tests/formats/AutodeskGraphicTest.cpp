// The Autodesk reader on files built here (no tool of ours writes the format).

#include <gtest/gtest.h>

#include "GraphicFormats.h"
#include "ReaderTestSupport.h"

using namespace reader_test;

namespace {

// An Autodesk cel, little-endian:
//   0  u16  signature 0x9119
//   2  u16  width
//   4  u16  height
//   6  u16  x offset, 8 u16 y offset (ignored)
//  10  u8   bits per pixel (8)
//  11  u8   compression (0)
//  12  u32  picture size, 16..31 reserved
//  32  768  palette: 256 x red, green, blue of 0..63
// 800  width x height indexes, the top row first, no padding
Bytes Cel(uint16_t width, uint16_t height, const Bytes& palette, const Bytes& pixels, uint8_t bits = 8,
          uint8_t compression = 0) {
    // Each two-byte field is written low byte first: the casts keep the low eight bits and the
    // shifts bring down the high ones, so a width of 3 becomes 3, 0. These twelve bytes end with
    // depth and compression.
    Bytes file = {0x19, 0x91, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), 0, 0, 0, 0,
                  bits, compression};
    // Growing to 32 bytes fills the rest with zeros, so the picture size field stays 0 and the
    // loads below succeed without it.
    file.resize(32);
    Bytes map = palette;
    // A test may name just the first entries: the others become black, and the pixels start at
    // offset 800 whatever the list's length.
    map.resize(768);
    file.insert(file.end(), map.begin(), map.end());
    // The pixel count is not checked against width and height, which lets a test build a truncated
    // picture.
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

TEST(Autodesk, PaletteWidensAndRowsComeFromTheTop) {
    // Entry 0 black, 1 (1, 2, 3), 2 white, 3 above 63 taken as 63.
    const Bytes palette = {0, 0, 0, 1, 2, 3, 63, 63, 63, 64, 200, 255};
    TAutodeskGraphic cel;
    LoadBytes(cel, Cel(3, 2, palette, {1, 2, 3, 0, 1, 2}));
    ASSERT_EQ(cel.Width(), 3);
    ASSERT_EQ(cel.Height(), 2);
    EXPECT_EQ(cel.PixelFormat(), TPixelFormat::pf8bit);
    // Palette values are multiplied by 4, so 1, 2, 3 become 4, 8, 12 and 63 becomes 252, not 255.
    // The first three triples are indexes 1, 2, 3 of the top row.
    ExpectSamePixels(RGBPixels(cel), {4, 8, 12, 252, 252, 252, 252, 252, 252, 0, 0, 0, 4, 8, 12, 252, 252, 252}, 3);
}

TEST(Autodesk, TruncatedPixelsLoadWithTheRestAtIndexZero) {
    TAutodeskGraphic cel;
    // One index is given for four pixels. Entry 0 is black and entry 1 red, so the three missing
    // pixels show up as black.
    LoadBytes(cel, Cel(2, 2, {0, 0, 0, 63, 0, 0}, {1}));
    ExpectSamePixels(RGBPixels(cel), {252, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2);
}

TEST(Autodesk, LoadsThroughItsExtensions) {
    InitializeGraphicFormatsUnit();
    const std::string path = testing::TempDir() + "picture.PIC";
    {
        const Bytes file = Cel(1, 1, {0, 63, 0}, {0});
        // The inner scope destroys the stream, and so closes the file, before the picture opens
        // it.
        TFileStream out(path, fmCreate);
        out.WriteBuffer(file.data(), int64_t(file.size()));
    }
    TPicture picture;
    picture.LoadFromFile(path);
    // The cast also gives null when no graphic was created, so this covers both a failed choice
    // and a wrong class.
    EXPECT_NE(dynamic_cast<TAutodeskGraphic*>(picture.Graphic()), nullptr);
    FinalizeGraphicFormatsUnit();
}

TEST(Autodesk, HeadersLoadedAndRefused) {
    const std::string invalid = "Cannot load image. Invalid or unexpected Autodesk image format.";
    const std::string tooLarge = "Cannot load image. The Autodesk image is too large.";
    struct Case {
        const char* name;
        Bytes file;
        std::string message;  // empty: loads, as 8-bit pixels
        bool empty = false;   // loads an empty picture, else a 1 x 1 one
    };
    Bytes wrongSignature = Cel(1, 1, {}, {0});
    wrongSignature[0] = 0x18;
    const Bytes header = Cel(1, 1, {}, {});
    const Case cases[] = {
        {"wrong signature", wrongSignature, invalid},
        {"no bytes", {}, invalid},
        // Only the format test looks at the depth and compression bytes.
        {"16 bits per pixel", Cel(1, 1, {}, {0, 0}, 16), ""},
        {"compressed", Cel(1, 1, {}, {0}, 8, 1), ""},
        // The fields the header does not hold read as 0; the rest is black.
        {"header shorter than 32 bytes", Bytes(header.begin(), header.begin() + 20), ""},
        // A zero side is a picture of no pixels, shown empty.
        {"header cut before the height", Bytes(header.begin(), header.begin() + 4), "", true},
        {"zero width", Cel(0, 5, {}, {}), "", true},
        {"zero height", Cel(5, 0, {}, {}), "", true},
        {"beyond the bitmap ceiling", Cel(65535, 65535, {}, {}), tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAutodeskGraphic cel;
        try {
            LoadBytes(cel, c.file);
            EXPECT_EQ(c.message, "") << "loaded";
            EXPECT_EQ(cel.Empty(), c.empty);
            if (!c.empty) {
                EXPECT_EQ(cel.Width(), 1);
                EXPECT_EQ(cel.Height(), 1);
            }
            EXPECT_EQ(cel.PixelFormat(), TPixelFormat::pf8bit);
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(Autodesk, ReportsOneTransferStage) {
    TAutodeskGraphic cel;
    std::vector<std::string> reports;
    cel.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string& text) {
        reports.push_back(std::to_string(int(stage)) + ":" + std::to_string(percent) + ":" + text);
    };
    LoadBytes(cel, Cel(2, 2, {}, {0, 0, 0, 0}));
    EXPECT_EQ(reports, (std::vector<std::string>{"0:0:Transfering...", "1:0:", "1:50:", "2:0:"}));
}

TEST(Autodesk, RecognizeStreamChecksDepthAndCompression) {
    TAutodeskGraphic cel;
    auto recognizes = [&](const Bytes& file) {
        TMemoryStream stream;
        if (!file.empty()) stream.WriteBuffer(file.data(), int64_t(file.size()));
        // Writing leaves the position at the end, where there would be nothing to recognize.
        stream.SetPosition(0);
        return cel.RecognizeStream(stream);
    };
    EXPECT_TRUE(recognizes(Cel(1, 1, {}, {0})));
    EXPECT_FALSE(recognizes(Cel(1, 1, {}, {0}, 16)));
    const Bytes header = Cel(1, 1, {}, {});
    // All the checked fields are good here, so length alone decides: a bare header is not enough.
    EXPECT_FALSE(recognizes(Bytes(header.begin(), header.begin() + 32)));  // exactly 32 bytes
}

}  // namespace
