// JPEG-compressed TIFF pictures rebuilt by hand from the strips and tables
// of a libtiff fixture (fixtures/tiff/ycbcr_jpeg.tif: 61 x 45, strips of 16
// rows, YCbCr subsampled 2 x 2): cut strips and their one warning, strips
// without shared tables, wrong tables and headers, library errors.

#include <gtest/gtest.h>
#include <tiffio.h>

#include "Dialogs.h"
#include "GraphicFormats.h"
#include "GraphicStrings.h"
#include "LibtiffReference.h"
#include "TiffBuilder.h"

namespace {

using namespace GraphicStrings;

// Takes a real JPEG-compressed TIFF apart into its shared tables and compressed strips, lets a
// test spoil one piece, and joins the result into a new file in memory. That file goes through
// TTIFFGraphic, and the tests compare the pixels with those of an undamaged load, or check the
// exception that comes out. Warnings reach the tests through the prompter that SetPrompter
// installs. The prompter is shared state, so whoever replaces it must put the previous one back
// before the test ends.
struct JpegParts {
    Bytes Tables;
    std::vector<Bytes> Strips;
};

JpegParts PartsOfFixture(const char* path = FIXTURE_DIR "/tiff/ycbcr_jpeg.tif") {
    JpegParts parts;
    TIFF* tiff = TIFFOpen(path, "r");
    EXPECT_NE(tiff, nullptr);
    uint32_t count = 0;
    void* tables = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &count, &tables))
        parts.Tables.assign(static_cast<uint8_t*>(tables), static_cast<uint8_t*>(tables) + count);
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tiff); ++s) {
        Bytes strip(TIFFRawStripSize(tiff, s));
        TIFFReadRawStrip(tiff, s, strip.data(), tmsize_t(strip.size()));
        parts.Strips.push_back(strip);
    }
    TIFFClose(tiff);
    return parts;
}

Bytes JpegTiff(const JpegParts& parts, uint32_t width = 61, uint16_t photometric = 6, uint16_t samples = 3,
               uint32_t rowsPerStrip = 16) {
    TiffBuilder file;
    file.Long(256, {width}).Long(257, {45}).Short(258, std::vector<uint64_t>(samples, 8)).Short(259, {7});
    file.Short(262, {photometric}).Short(277, {samples}).Long(278, {rowsPerStrip});
    if (photometric == 6) file.Short(530, {2, 2});
    if (!parts.Tables.empty()) file.BytesTag(347, 7, uint32_t(parts.Tables.size()), parts.Tables);
    return file.Strips(parts.Strips).Build();
}

// Every message box of a test, answered at once.
class RecordedBoxes {
public:
    RecordedBoxes() {
        // The callback holds this, so the object has to stay where it is until the destructor has
        // put the earlier prompter back.
        previous_ = SetPrompter([this](const TPrompt& prompt) {
            boxes.push_back(prompt.Caption + ": " + prompt.Text);
            return mrOk;
        });
    }
    ~RecordedBoxes() { SetPrompter(previous_); }
    std::vector<std::string> boxes;

private:
    TPrompter previous_;
};

void Load(TTIFFGraphic& picture, const Bytes& file) {
    TMemoryStream stream = StreamOf(file);
    picture.LoadFromStream(stream);
}

// A failing ASSERT leaves only this function, not the test that called it. Alpha is not compared.
void ExpectSamePixels(TTIFFGraphic& a, TTIFFGraphic& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const Pixel p = BitmapPixel(a, x, y), q = BitmapPixel(b, x, y);
            ASSERT_TRUE(p.R == q.R && p.G == q.G && p.B == q.B) << x << ", " << y;
        }
}

// Returns an empty string if the picture loads. An exception that is not an E passes through and
// fails the test, so the right message under the wrong type does not count.
template <class E>
std::string ErrorOf(const Bytes& file) {
    TTIFFGraphic picture;
    try {
        Load(picture, file);
    } catch (const E& e) {
        return e.Message();
    }
    return "";
}

TEST(TIFFJPEG, CutStripsWarnOncePerPictureAndStillDecode) {
    JpegParts parts = PartsOfFixture();
    ASSERT_EQ(parts.Strips.size(), 3u);
    RecordedBoxes recorded;
    TTIFFGraphic whole;
    Load(whole, JpegTiff(parts));
    EXPECT_TRUE(recorded.boxes.empty());

    for (Bytes& strip : parts.Strips) strip.resize(strip.size() / 2);
    TTIFFGraphic cut;
    Load(cut, JpegTiff(parts));
    EXPECT_EQ(recorded.boxes, (std::vector<std::string>{"Warning: JPEG decompression error. Unexpected end of input."}));
    // Each strip is one row of 16 x 16 blocks: its first block survives the
    // cut, but for the right edge, whose chroma reaches into the next block.
    for (int y : {0, 15, 16, 31, 32})
        for (int x = 0; x < 12; ++x) {
            // The rows tried are the first and last of strips 0 and 1 and the first of strip 2, so
            // all three cut strips are looked at.
            const Pixel p = BitmapPixel(whole, x, y), q = BitmapPixel(cut, x, y);
            ASSERT_TRUE(p.R == q.R && p.G == q.G && p.B == q.B) << x << ", " << y;
        }
    Load(cut, JpegTiff(parts));
    EXPECT_EQ(recorded.boxes.size(), 2u) << "a new load may warn again";
}

TEST(TIFFJPEG, StripsMayCarryTheirOwnTables) {
    const JpegParts shared = PartsOfFixture();
    JpegParts own;
    // The tables' SOI and markers, then the strip after its SOI.
    for (const Bytes& strip : shared.Strips) {
        // The last two bytes of the tables are their EOI marker, which would end the stream before
        // the strip's frame.
        Bytes complete(shared.Tables.begin(), shared.Tables.end() - 2);
        complete.insert(complete.end(), strip.begin() + 2, strip.end());
        own.Strips.push_back(complete);
    }
    TTIFFGraphic a, b;
    Load(a, JpegTiff(shared));
    Load(b, JpegTiff(own));
    ExpectSamePixels(a, b);
}

TEST(TIFFJPEG, WrongTablesAndHeadersAreCompressionErrors) {
    const JpegParts parts = PartsOfFixture();
    JpegParts imageAsTables = parts;
    // A complete image where the tables belong.
    Bytes fullImage(parts.Tables.begin(), parts.Tables.end() - 2);
    fullImage.insert(fullImage.end(), parts.Strips[0].begin() + 2, parts.Strips[0].end());
    imageAsTables.Tables = fullImage;
    EXPECT_EQ(ErrorOf<EGraphicCompression>(JpegTiff(imageAsTables)), JPEGBogusTables);
    // The strips still state 61 columns in their own JPEG headers, against 62 in the directory.
    EXPECT_EQ(ErrorOf<EGraphicCompression>(JpegTiff(parts, 62)), JPEGStripSize);
    // Declared as RGB, the file has no subsampling tag, while the strips still hold chroma at half
    // size.
    EXPECT_EQ(ErrorOf<EGraphicCompression>(JpegTiff(parts, 61, 2, 3)), JPEGSamplingFactors);
    EXPECT_EQ(ErrorOf<EGraphicCompression>(JpegTiff(parts, 61, 1, 1)), JPEGComponentCount);
}

TEST(TIFFJPEG, LibraryErrorsAreUnreadablePicturesAndLeaveTheObjectUsable) {
    JpegParts parts = PartsOfFixture();
    JpegParts broken = parts;
    broken.Strips[1] = {0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x11};  // SOI, then a lossless frame
    const std::string error = ErrorOf<EInvalidGraphic>(JpegTiff(broken));
    EXPECT_TRUE(error.starts_with("JPEG error #")) << error;
    EXPECT_NE(error, "JPEG error #0");

    TTIFFGraphic picture, reference;
    // The same object fails first and then loads a good file; a fresh one supplies the pixels to
    // expect.
    EXPECT_THROW(Load(picture, JpegTiff(broken)), EInvalidGraphic);
    Load(picture, JpegTiff(parts));
    Load(reference, JpegTiff(parts));
    ExpectSamePixels(picture, reference);
}

TEST(TIFFJPEG, AnExceptionFromTheWarningBoxReachesTheCaller) {
    JpegParts parts = PartsOfFixture();
    for (Bytes& strip : parts.Strips) strip.resize(strip.size() / 2);
    const TPrompter previous = SetPrompter([](const TPrompt&) -> TModalResult { throw Exception("no screen"); });
    TTIFFGraphic picture;
    try {
        Load(picture, JpegTiff(parts));
        ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "no screen");
    }
    SetPrompter(previous);
}

}  // namespace

namespace {

// The lines after the cut are the library's own filling, as libtiff shows
// them too: a cut strip costs its data's worth, no more, but looks the same.
TEST(TIFFJPEG, CutStripsFillTheirRestAsLibtiffDoes) {
    // One strip of three rows of blocks, cut inside the first.
    JpegParts parts = PartsOfFixture(FIXTURE_DIR "/tiff/ycbcr_jpeg_onestrip.tif");
    ASSERT_EQ(parts.Strips.size(), 1u);
    parts.Strips[0].resize(parts.Strips[0].size() / 4);
    const Bytes file = JpegTiff(parts, 61, 6, 3, 48);
    RecordedBoxes recorded;
    TTIFFGraphic cut;
    Load(cut, file);
    const LibtiffPicture reference = LibtiffRGBA(file);
    ASSERT_TRUE(reference.Ok);
    for (int y = 0; y < reference.Height; ++y)
        for (int x = 0; x < reference.Width; ++x) {
            const Pixel p = BitmapPixel(cut, x, y), q = reference.At(x, y);
            ASSERT_TRUE(std::abs(p.R - q.R) <= 1 && std::abs(p.G - q.G) <= 1 && std::abs(p.B - q.B) <= 1)
                << x << ", " << y << ": ours " << p.R << "," << p.G << "," << p.B << " libtiff " << q.R << "," << q.G
                << "," << q.B;
        }
}

}  // namespace
