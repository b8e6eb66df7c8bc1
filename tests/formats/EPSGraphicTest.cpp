// The TIFF preview of DOS binary EPS files, built by hand: the 30-byte
// header, a little PostScript, then the TIFF section.

#include <gtest/gtest.h>

#include <algorithm>

#include "GraphicFormats.h"
#include "GraphicStrings.h"
#include "LibtiffReference.h"
#include "TiffBuilder.h"

namespace {

using namespace GraphicStrings;

void PutLE32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// The header, then the TIFF right after it (offset 30, as Photoshop writes
// it) and the PostScript after the TIFF, or else the PostScript, padding up
// to `tiffOffset`, the TIFF, then `after`. The header's TIFF length is
// `declaredLength`, or the TIFF's size when it is negative.
Bytes EPSFile(const Bytes& tiff, uint32_t tiffOffset, const Bytes& after = {}, bool metafileOnly = false,
              int64_t declaredLength = -1) {
    const std::string postScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 2\nshowpage\n";
    const bool tiffFirst = tiffOffset == 30;
    Bytes file(tiffFirst ? 30 : std::max<size_t>(tiffOffset, 30 + postScript.size()), ' ');
    std::fill(file.begin(), file.begin() + 30, 0);
    if (!tiffFirst) std::copy(postScript.begin(), postScript.end(), file.begin() + 30);
    const uint8_t signature[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    std::copy(signature, signature + 4, file.begin());
    PutLE32(file, 4, tiffFirst ? uint32_t(30 + tiff.size()) : 30);
    PutLE32(file, 8, uint32_t(postScript.size()));
    const uint32_t length = declaredLength < 0 ? uint32_t(tiff.size()) : uint32_t(declaredLength);
    PutLE32(file, metafileOnly ? 12 : 20, tiffOffset);
    PutLE32(file, metafileOnly ? 16 : 24, length);
    file.insert(file.end(), tiff.begin(), tiff.end());
    if (tiffFirst) file.insert(file.end(), postScript.begin(), postScript.end());
    file.insert(file.end(), after.begin(), after.end());
    return file;
}

void ExpectLibtiffPixels(TEPSGraphic& eps, const Bytes& tiff) {
    const LibtiffPicture reference = LibtiffRGBA(tiff);
    ASSERT_TRUE(reference.Ok);
    ASSERT_EQ(eps.Width(), reference.Width);
    ASSERT_EQ(eps.Height(), reference.Height);
    for (int y = 0; y < reference.Height; ++y)
        for (int x = 0; x < reference.Width; ++x) {
            const Pixel got = BitmapPixel(eps, x, y), want = reference.At(x, y);
            ASSERT_TRUE(got.R == want.R && got.G == want.G && got.B == want.B) << x << ", " << y;
        }
}

TEST(EPSGraphic, ThePreviewShowsTheTIFFSectionsPixelsWhereverItStarts) {
    const Bytes tiff = ReadFileBytes(FIXTURE_DIR "/tiff/rgb8_packbits_be.tif");
    // The format check wants the section after the header: offset 30 is not
    // "above 30", yet such a file loads.
    for (const auto& [offset, recognized] : {std::pair{1000u, true}, std::pair{30u, false}}) {
        SCOPED_TRACE(offset);
        TMemoryStream stream = StreamOf(EPSFile(tiff, offset));
        TEPSGraphic eps;
        EXPECT_EQ(eps.RecognizeStream(stream), recognized);
        EXPECT_EQ(stream.Position(), 0);
        eps.LoadFromStream(stream);
        EXPECT_EQ(eps.StartPosition(), offset);
        ExpectLibtiffPixels(eps, tiff);
    }
}

TEST(EPSGraphic, TheLoaderDoesNotUseTheTIFFLength) {
    // A header that says the section is 8 bytes long: the loader reads the
    // whole section all the same, and a strip that points past the section
    // reads the file's bytes there.
    TiffBuilder file;
    file.Long(256, {4}).Long(257, {1}).Short(258, {8}).Short(262, {1});
    Bytes tiff = file.Strips({Bytes(4, 0x55)}).Build();
    const uint32_t stripField = 8 + 2 + 12 * 4 + 8;  // the value field of 273, after four entries
    PutLE32(tiff, stripField, uint32_t(tiff.size()));
    TMemoryStream stream = StreamOf(EPSFile(tiff, 200, {0x77, 0x77, 0x77, 0x77}, false, 8));
    TEPSGraphic eps;
    EXPECT_TRUE(eps.RecognizeStream(stream));
    eps.LoadFromStream(stream);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(BitmapPixel(eps, x, 0).R, 0x77) << x;
}

TEST(EPSGraphic, AFileWithoutATIFFPreviewIsRefused) {
    // Only the signature is checked before the TIFF loader runs: a file with
    // a metafile preview only (TIFF offset 0) fails as no TIFF file.
    const Bytes tiff = ReadFileBytes(FIXTURE_DIR "/tiff/grey8_none.tif");
    Bytes wrongSignature = EPSFile(tiff, 100);
    wrongSignature[3] = 0;
    const std::pair<Bytes, const char*> cases[] = {
        {EPSFile(tiff, 100, {}, true), FormatTIFF},
        {wrongSignature, FormatEPS},
    };
    for (const auto& [bytes, format] : cases) {
        TMemoryStream stream = StreamOf(bytes);
        TEPSGraphic eps;
        EXPECT_FALSE(eps.RecognizeStream(stream));
        try {
            eps.LoadFromStream(stream);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), Format(InvalidImage, {format}));
        }
    }
    // Thirty bytes or fewer are no EPS file; a TIFF length of 0 names no section.
    TMemoryStream header = StreamOf(Bytes(cases[0].first.begin(), cases[0].first.begin() + 30));
    EXPECT_FALSE(TEPSGraphic().RecognizeStream(header));
    TMemoryStream empty = StreamOf(EPSFile(tiff, 100, {}, false, 0));
    EXPECT_FALSE(TEPSGraphic().RecognizeStream(empty));
}

}  // namespace
