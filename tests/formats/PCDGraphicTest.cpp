// The Photo CD reader: ImageMagick's image pack with each rotation code,
// compared with ImageMagick's decode; the luma scale on grey patches; header
// facts and malformed files.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "GraphicFormats.h"
#include "GraphicStrings.h"
#include "Jpeg.h"
#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;

constexpr size_t Sector = 2048;
constexpr size_t RotationByte = 0xE02;

std::string Fixture(const std::string& name) { return FIXTURE_DIR "/pcd/" + name; }

// The image pack made by ImageMagick (see MAKE.sh), inflated.
const Bytes& Pack() {
    static const Bytes pack = [] {
        Bytes bytes;
        gzFile file = gzopen(Fixture("patches.pcd.gz").c_str(), "rb");
        EXPECT_NE(file, nullptr);
        uint8_t buffer[65536];
        for (int n; file && (n = gzread(file, buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
        if (file) gzclose(file);
        return bytes;
    }();
    return pack;
}

Bytes PackWithRotation(uint8_t code) {
    Bytes bytes = Pack();
    bytes[RotationByte] = static_cast<uint8_t>((bytes[RotationByte] & ~3) | code);
    return bytes;
}

// The stored luma of base-resolution pixel (x, y): groups of two luma rows
// and a row of each chroma plane start at sector 96.
int StoredLuma(const Bytes& pack, int x, int y) {
    return pack[96 * Sector + size_t(y / 2) * 3 * 768 + size_t(y % 2) * 768 + size_t(x)];
}

struct RotationCase {
    uint8_t code;
    const char* reference;
    int width, height;
};

class PCDRotations : public testing::TestWithParam<RotationCase> {};

// The chroma tables come from the luma weights 0.2125, 0.7154 and 0.0721,
// where ImageMagick applies Kodak's PhotoYCC factors: saturated colours
// differ by up to this much (the green patch). Neutral pixels match exactly,
// and the turns move every pixel exactly (below).
constexpr int ChromaTolerance = 26;

TEST_P(PCDRotations, MatchImageMagick) {
    const RotationCase& c = GetParam();
    const TReferencePicture ref = ReadReferencePNG(Fixture(c.reference));
    TPCDGraphic picture;
    LoadBytes(picture, PackWithRotation(c.code));
    ASSERT_EQ(picture.Width(), c.width);
    ASSERT_EQ(picture.Height(), c.height);
    ASSERT_EQ(ref.Width, c.width);
    ASSERT_EQ(ref.Height, c.height);
    EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);
    int largest = 0, mismatches = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const Pixel want = ref.At(x, y), got = BitmapPixel(picture, x, y);
            const int gap = std::max({std::abs(want.R - got.R), std::abs(want.G - got.G), std::abs(want.B - got.B)});
            largest = std::max(largest, gap);
            if (gap > ChromaTolerance && ++mismatches <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): ImageMagick " << want.R << "," << want.G << ","
                              << want.B << " ours " << got.R << "," << got.G << "," << got.B;
        }
    RecordProperty("LargestGap", largest);
}

// Code 2 is shown unturned, as by ImageMagick.
const RotationCase rotationCases[] = {
    {0, "patches_rotation0.ref.png", 768, 512},
    {1, "patches_rotation1.ref.png", 512, 768},
    {2, "patches_rotation0.ref.png", 768, 512},
    {3, "patches_rotation3.ref.png", 512, 768},
};
INSTANTIATE_TEST_SUITE_P(ImageMagick, PCDRotations, testing::ValuesIn(rotationCases),
                         [](const testing::TestParamInfo<RotationCase>& info) {
                             return "rotation" + std::to_string(info.param.code);
                         });

// A left turn takes the top row to the left column, first pixel at the
// bottom; a right turn to the right column, first pixel at the top.
TEST(PCDGraphic, QuarterTurnsMoveEveryPixel) {
    TPCDGraphic upright, left, right;
    LoadBytes(upright, PackWithRotation(0));
    LoadBytes(left, PackWithRotation(1));
    LoadBytes(right, PackWithRotation(3));
    int mismatches = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 768; ++x) {
            const auto* pixel = static_cast<const uint8_t*>(upright.ScanLine(y)) + 3 * x;
            const auto* turnedLeft = static_cast<const uint8_t*>(left.ScanLine(767 - x)) + 3 * y;
            const auto* turnedRight = static_cast<const uint8_t*>(right.ScanLine(x)) + 3 * (511 - y);
            if ((std::memcmp(pixel, turnedLeft, 3) != 0 || std::memcmp(pixel, turnedRight, 3) != 0) &&
                ++mismatches <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") moved elsewhere";
        }
}

// The luma scale: a neutral pixel of stored luma Y shows as the grey Y, as
// ImageMagick shows it; Kodak's expansion by 1.3584 is not applied.
TEST(PCDGraphic, GreyPatchesShowTheirStoredLuma) {
    const TReferencePicture ref = ReadReferencePNG(Fixture("patches_rotation0.ref.png"));
    TPCDGraphic picture;
    LoadBytes(picture, Pack());
    // The centres of the patches written as grey 0, 64, 128, 187 and 255, and
    // of the grey ground.
    const std::pair<int, int> centres[] = {{48, 128}, {144, 128}, {240, 128}, {336, 128}, {720, 400}};
    for (const auto& [x, y] : centres) {
        SCOPED_TRACE(testing::Message() << "patch at " << x << ", " << y);
        const int luma = StoredLuma(Pack(), x, y);
        const Pixel got = BitmapPixel(picture, x, y), want = ref.At(x, y);
        EXPECT_EQ(got.R, luma);
        EXPECT_EQ(got.G, luma);
        EXPECT_EQ(got.B, luma);
        EXPECT_EQ(want.R, luma);
        EXPECT_EQ(want.G, luma);
        EXPECT_EQ(want.B, luma);
    }
    // ImageMagick stores grey 255 as luma 255 and grey 187 as 206: with the
    // expansion both would show as white.
    EXPECT_EQ(StoredLuma(Pack(), 336, 128), 255);
    EXPECT_EQ(StoredLuma(Pack(), 240, 128), 206);
}

TEST(PCDGraphic, HeaderFactsOfEachResolution) {
    Bytes header(3 * Sector + 1, 0);
    std::memcpy(&header[Sector], "PCD_IPI", 7);
    header[10] = 0x00, header[11] = 0x02;
    header[RotationByte] = 0xFD;  // only the two low bits count: 1
    struct Case {
        uint32_t resolution;
        uint32_t width, height;
        TCompressionKind compression;
    };
    for (const Case& c : {Case{0, 128, 192, ckNone}, Case{2, 512, 768, ckNone}, Case{3, 1024, 1536, ckPhotoCDHuffman},
                          Case{5, 4096, 6144, ckPhotoCDHuffman}, Case{9, 4096, 6144, ckPhotoCDHuffman}}) {
        SCOPED_TRACE(c.resolution);
        TMemoryStream stream;
        stream.WriteBuffer(header.data(), int64_t(header.size()));
        stream.SetPosition(0);
        TPCDGraphic picture;
        EXPECT_TRUE(picture.RecognizeStream(stream));
        ASSERT_TRUE(picture.ReadHeader(stream, c.resolution));
        EXPECT_EQ(stream.Position(), int64_t(3 * Sector));
        const TImageProperties& p = picture.Properties();
        EXPECT_EQ(p.Width, c.width);
        EXPECT_EQ(p.Height, c.height);
        EXPECT_EQ(p.RotationCode, 1);
        EXPECT_EQ(p.PictureCount, 2);
        EXPECT_EQ(p.CompressionScheme, c.compression);
        EXPECT_EQ(p.ColorModel, TColorModel::cmPhotoYCC);
        EXPECT_FALSE(p.IsOverviewPack);
    }
    // An overview pack has resolution 0 only.
    std::memcpy(header.data(), "PCD_OPA", 7);
    TMemoryStream stream;
    stream.WriteBuffer(header.data(), int64_t(header.size()));
    stream.SetPosition(0);
    TPCDGraphic picture;
    ASSERT_TRUE(picture.ReadHeader(stream, 2));
    EXPECT_TRUE(picture.Properties().IsOverviewPack);
    EXPECT_EQ(picture.Properties().Width, 128u);
}

TEST(PCDGraphic, UpperCaseFileNamesLoadThroughThePicture) {
    InitializeJpegUnit();
    InitializeGraphicFormatsUnit();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tavrelin-pcd-test";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "IMG0001.PCD").string();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(Pack().data()), std::streamsize(Pack().size()));
    }
    TPicture picture;
    picture.LoadFromFile(path);
    EXPECT_NE(dynamic_cast<TPCDGraphic*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 768);
    std::filesystem::remove_all(folder);
    FinalizeGraphicFormatsUnit();
    FinalizeJpegUnit();
}

// Four stages, each ended before the next starts; the chroma's two halves
// report 80 and 100 %, the transfer one step per row.
TEST(PCDGraphic, ReportsItsFourStages) {
    std::vector<std::string> stages;
    int rows = 0, upsampling = 0;
    TPCDGraphic picture;
    picture.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool redraw, const TRect&,
                             const std::string& text) {
        if (stage == TProgressStage::psStarting) stages.push_back(text);
        if (stage == TProgressStage::psEnding) stages.push_back("end");
        if (stage == TProgressStage::psRunning && stages.back() == GraphicStrings::Upsampling)
            upsampling = upsampling * 1000 + percent;
        if (stage == TProgressStage::psRunning && redraw) ++rows;
    };
    LoadBytes(picture, Pack());
    EXPECT_EQ(stages, (std::vector<std::string>{GraphicStrings::Preparing, "end", GraphicStrings::LoadingData, "end",
                                                 GraphicStrings::Upsampling, "end", GraphicStrings::Transfering,
                                                 "end"}));
    EXPECT_EQ(upsampling, 80100);
    EXPECT_EQ(rows, 512);
}

TEST(PCDGraphic, MalformedFilesFailCleanly) {
    Bytes overview = Pack();
    std::memcpy(overview.data(), "PCD_OPA", 7);
    Bytes noMark = Pack();
    noMark[Sector] = 'X';
    const Bytes cutData(Pack().begin(), Pack().end() - 3000);
    const Bytes headerOnly(Pack().begin(), Pack().begin() + 3 * Sector);
    Bytes everyRotationBit = Pack();
    everyRotationBit[RotationByte] = 0xFF;
    const std::string readError = platform_messages::ReadError;
    ExpectOutcomes<TPCDGraphic>({
        {"empty stream", {}, TOutcome::ReadError, readError},
        {"shorter than the header", Bytes(100, 'P'), TOutcome::ReadError, readError},
        // Not an image pack: an empty picture, no message.
        {"no pack mark", noMark, TOutcome::Loads},
        {"text of pack size", Bytes(Pack().size(), 'a'), TOutcome::Loads},
        {"overview pack", overview, TOutcome::Loads},
        {"header only", headerOnly, TOutcome::ReadError, readError},
        {"picture data cut short", cutData, TOutcome::ReadError, readError},
        {"rotation byte with every bit set", everyRotationBit, TOutcome::Loads},
    });
    for (const Bytes& file : {noMark, overview}) {
        TPCDGraphic picture;
        LoadBytes(picture, Pack());
        ASSERT_FALSE(picture.Empty());
        LoadBytes(picture, file);
        EXPECT_TRUE(picture.Empty());
    }
}

}  // namespace
