// The reader base: header facts, Assign, and the reader pattern's progress.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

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

// ---------------------------------------------------------------- the reader pattern

// A reader of a made-up format: the header is a width and a height byte (one
// of 0x80 or more stands for its low bits times 4096), a grey row follows per
// picture row. Any step can be made to raise.
class TPatternGraphic : public TFormatGraphic {
public:
    struct TContext : TLoadContext {
        explicit TContext(int& alive) : alive_(alive) { ++alive_; }
        ~TContext() override { --alive_; }
        int& alive_;
    };

    bool ReadHeader(TStream& stream, uint32_t index) override {
        TFormatGraphic::ReadHeader(stream, index);
        uint8_t size[2] = {};
        if (stream.Read(size, 2) != 2) return false;
        const auto side = [](uint8_t b) { return b >= 0x80 ? uint32_t(b & 0x7F) << 12 : b; };
        properties_.Width = side(size[0]);
        properties_.Height = side(size[1]);
        properties_.ColorModel = TColorModel::cmGray;
        properties_.BitsPerSample = 8;
        properties_.SamplesPerPixel = 1;
        return true;
    }

    std::function<void()> failConversion, failBeginLoad, failRows;
    TPixelFormat format = TPixelFormat::pf8bit;
    int contextsAlive = 0;
    bool zeroSideEmpty = false;
    bool beganLoad = false;

protected:
    const char* FormatName() const override { return "Pattern"; }
    TConversion Conversion() const override {
        if (failConversion) failConversion();
        TConversion c = TFormatGraphic::Conversion();
        c.Format = format;
        return c;
    }
    bool ZeroSideLoadsEmpty() override { return zeroSideEmpty; }
    std::unique_ptr<TLoadContext> BeginLoad(TStream&) override {
        beganLoad = true;
        if (failBeginLoad) failBeginLoad();
        return std::make_unique<TContext>(contextsAlive);
    }
    void TransferRows(TStream& stream, TLoadContext* context) override {
        EXPECT_EQ(&LoadContextAs<TContext>(context).alive_, &contextsAlive);
        for (int y = 0; y < Height(); ++y) {
            if (failRows) failRows();
            stream.ReadBuffer(ScanLine(y), Width());
            ReportRow(y, Height());
        }
    }
};

std::vector<std::string>& RecordedReports() {
    static std::vector<std::string> reports;
    return reports;
}

void Record(TFormatGraphic& picture) {
    RecordedReports().clear();
    picture.OnProgress = [](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect& band,
                            const std::string& text) {
        RecordedReports().push_back(std::to_string(int(stage)) + ":" + std::to_string(percent) + ":" + text + "@" +
                                    std::to_string(band.Top));
    };
}

void LoadPattern(TPatternGraphic& picture, std::vector<uint8_t> bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    picture.LoadFromStream(stream);
}

TEST(ReaderPattern, RunsTheStepsAndStagesInOrder) {
    TPatternGraphic picture;
    Record(picture);
    LoadPattern(picture, {3, 2, 10, 20, 30, 40, 50, 60});
    EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(static_cast<uint8_t*>(picture.ScanLine(1))[2], 60);
    EXPECT_EQ(picture.Canvas().Pixels(0, 0), TColor(0x0A0A0A));  // through the grey ramp
    EXPECT_EQ(RecordedReports(), (std::vector<std::string>{"0:0:Preparing...@0", "2:0:@0", "0:0:Transfering...@0",
                                                           "1:0:@0", "1:50:@1", "2:0:@2"}));
    EXPECT_EQ(picture.contextsAlive, 0);
}

// A format that shows a picture of a zero side as empty: the stages run
// their course, nothing is read ahead and no row is transferred, however
// long the other side; the ceiling and the conversion still judge it.
TEST(ReaderPattern, AZeroSideLoadsEmptyWhereTheFormatSaysSo) {
    for (const std::vector<uint8_t>& file : std::vector<std::vector<uint8_t>>{{0, 2}, {0xFF, 0}}) {
        TPatternGraphic picture;
        picture.zeroSideEmpty = true;
        Record(picture);
        LoadPattern(picture, file);
        EXPECT_TRUE(picture.Empty());
        EXPECT_FALSE(picture.beganLoad);
        EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf8bit);
        EXPECT_EQ(RecordedReports(),
                  (std::vector<std::string>{"0:0:Preparing...@0", "2:0:@0", "0:0:Transfering...@0", "2:0:@0"}));
    }
    TPatternGraphic noFormat;
    noFormat.zeroSideEmpty = true;
    noFormat.format = TPixelFormat::pfCustom;
    EXPECT_THROW(LoadPattern(noFormat, {0, 2}), EInvalidGraphic);
}

TEST(ReaderPattern, EveryFailureEndsTheOpenStageOnceAndFreesTheContext) {
    const std::string invalid = "Cannot load image. Invalid or unexpected Pattern image format.";
    struct Case {
        const char* name;
        std::function<void(TPatternGraphic&)> arrange;
        std::vector<uint8_t> file;
        std::string message;  // of the exception that leaves the load
        std::vector<std::string> reports;
    };
    const auto raise = [](auto exception) { return [exception] { throw exception; }; };
    const std::vector<std::string> preparing = {"0:0:Preparing...@0", "2:0:@0"};
    const std::vector<std::string> transfer = {"0:0:Preparing...@0", "2:0:@0", "0:0:Transfering...@0", "2:0:@0"};
    const Case cases[] = {
        {"refused header", [](TPatternGraphic&) {}, {3}, invalid, {}},
        {"zero side", [](TPatternGraphic&) {}, {0, 2}, invalid, preparing},
        {"beyond the ceiling at 32 bits, not at 8", [](TPatternGraphic& p) { p.format = TPixelFormat::pf32bit; },
         {0xC0, 0x81}, "Cannot load image. The Pattern image is too large.", preparing},
        {"fits at 8 bits", [&](TPatternGraphic& p) { p.failBeginLoad = raise(EInvalidGraphic("fits")); },
         {0xC0, 0x81}, "fits", preparing},
        {"conversion", [&](TPatternGraphic& p) { p.failConversion = raise(EInvalidGraphic("conversion")); },
         {1, 1, 0}, "conversion", preparing},
        {"short rows", [](TPatternGraphic&) {}, {2, 2, 0}, "", transfer},
        {"out of memory", [&](TPatternGraphic& p) { p.failRows = raise(std::bad_alloc()); }, {1, 1, 0},
         "Mémoire insuffisante", transfer},
        {"library error", [&](TPatternGraphic& p) { p.failRows = raise(std::length_error("vector")); }, {1, 1, 0},
         invalid, transfer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPatternGraphic picture;
        c.arrange(picture);
        Record(picture);
        try {
            LoadPattern(picture, c.file);
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            if (!c.message.empty()) {
                EXPECT_EQ(e.Message(), c.message);
            }
        }
        EXPECT_EQ(RecordedReports(), c.reports);
        EXPECT_EQ(picture.contextsAlive, 0);
    }
}

}  // namespace
