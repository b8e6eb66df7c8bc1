// The reader base: header facts, Assign, and the reader pattern's progress.

#include <gtest/gtest.h>

#include <cstring>

#include "GraphicFormats.h"

namespace {

// A reader whose header holds a marker value and some arrays.
class TMarkedGraphic : public TFormatGraphic {
public:
    explicit TMarkedGraphic(uint32_t marker) : marker_(marker) {}
    // The base call must come first: it empties the record, and values set before it would be
    // lost.
    bool ReadHeader(TStream& stream, uint32_t index) override {
        TFormatGraphic::ReadHeader(stream, index);
        properties_.FormatVersion = marker_;
        // Arrays of more than one element, derived from the marker, show whose header a picture
        // holds: marker 9 gives 9 and 18.
        properties_.RowsPerStrip = {marker_, 2 * marker_};
        properties_.JPEGTables = {1, 2, 3};
        return true;
    }

private:
    uint32_t marker_;
};

TEST(FormatGraphic, FreshPictureHasEmptyProperties) {
    TFormatGraphic picture;
    // Gamma is 0 until a header is read. The base ReadHeader sets it to 1 although it returns
    // false.
    EXPECT_EQ(picture.Properties().Gamma, 0.0f);
    EXPECT_EQ(picture.Properties().Width, 0u);
    TMemoryStream stream;
    EXPECT_FALSE(picture.ReadHeader(stream, 0));
    EXPECT_EQ(picture.Properties().Gamma, 1.0f);
    EXPECT_FALSE(picture.RecognizeStream(stream));
}

TEST(FormatGraphic, SecondReadHeaderStartsFromAnEmptyRecord) {
    TMemoryStream stream;
    TMarkedGraphic picture(7);
    picture.ReadHeader(stream, 0);
    ASSERT_EQ(picture.Properties().RowsPerStrip.size(), 2u);
    // The qualified name bypasses the override, so nothing refills the record and any leftover of
    // the first header would show.
    picture.TFormatGraphic::ReadHeader(stream, 0);
    EXPECT_TRUE(picture.Properties().RowsPerStrip.empty());
    EXPECT_TRUE(picture.Properties().JPEGTables.empty());
    EXPECT_EQ(picture.Properties().FormatVersion, 0u);
    EXPECT_EQ(picture.Properties().Gamma, 1.0f);
}

TEST(FormatGraphic, AssignCopiesPropertiesOnlyFromTheFamily) {
    TMemoryStream stream;
    TMarkedGraphic source(9), target(3);
    source.ReadHeader(stream, 0);
    target.ReadHeader(stream, 0);

    TBitmap plain;
    plain.SetPixelFormat(TPixelFormat::pf24bit);
    plain.SetSize(5, 4);
    // A plain bitmap has no header facts to give: size and pixels are taken over, while the target
    // keeps its own marker 3.
    target.Assign(&plain);
    EXPECT_EQ(target.Properties().FormatVersion, 3u);
    EXPECT_EQ(target.Width(), 5);
    EXPECT_EQ(target.Height(), 4);

    // Within the family the record is replaced as a whole, arrays included.
    target.Assign(&source);
    EXPECT_EQ(target.Properties().FormatVersion, 9u);
    EXPECT_EQ(target.Properties().RowsPerStrip, (TCardinalArray{9, 18}));
    EXPECT_EQ(target.Properties().JPEGTables, (TByteArray{1, 2, 3}));
}

TEST(FormatGraphic, AssignedReaderKeepsThePixels) {
    TPNGGraphic png;
    png.LoadFromFile(FIXTURE_DIR "/png/own_c2_d08.png");
    TPNGGraphic copy;
    copy.Assign(&png);
    EXPECT_EQ(copy.Properties().Width, 37u);
    ASSERT_EQ(copy.Width(), 37);
    ASSERT_EQ(copy.PixelFormat(), TPixelFormat::pf24bit);
    // Compares the 111 bytes that hold pixels of row 5, not the padding that may follow them.
    EXPECT_EQ(std::memcmp(copy.ScanLine(5), png.ScanLine(5), 37 * 3), 0);
}

}  // namespace
