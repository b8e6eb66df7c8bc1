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

// Header, PostScript, padding up to `tiffOffset`, the TIFF, then `after`.
Bytes EPSFile(const Bytes& tiff, uint32_t tiffOffset, const Bytes& after = {}, bool metafileOnly = false) {
    const std::string postScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 2\nshowpage\n";
    Bytes file(std::max<size_t>(tiffOffset, 30 + postScript.size()), ' ');
    std::fill(file.begin(), file.begin() + 30, 0);
    std::copy(postScript.begin(), postScript.end(), file.begin() + 30);
    const uint8_t signature[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    std::copy(signature, signature + 4, file.begin());
    PutLE32(file, 4, 30);
    PutLE32(file, 8, uint32_t(postScript.size()));
    if (metafileOnly) {
        PutLE32(file, 12, tiffOffset);
        PutLE32(file, 16, uint32_t(tiff.size()));
    } else {
        PutLE32(file, 20, tiffOffset);
        PutLE32(file, 24, uint32_t(tiff.size()));
    }
    file.insert(file.end(), tiff.begin(), tiff.end());
    file.insert(file.end(), after.begin(), after.end());
    return file;
}

TEST(EPSGraphic, ThePreviewShowsTheTIFFSectionsPixels) {
    const Bytes tiff = ReadFileBytes(FIXTURE_DIR "/tiff/rgb8_packbits_be.tif");
    TMemoryStream stream = StreamOf(EPSFile(tiff, 1000));
    TEPSGraphic eps;
    EXPECT_TRUE(eps.RecognizeStream(stream));
    EXPECT_EQ(stream.Position(), 0);
    eps.LoadFromStream(stream);
    EXPECT_EQ(eps.StartPosition(), 1000);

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

TEST(EPSGraphic, OnlyTheTIFFSectionIsRead) {
    // The strip's offset points past the section, into bytes of the file
    // that belong to no section: the row reads as zeros, not as those bytes.
    TiffBuilder file;
    file.Long(256, {4}).Long(257, {1}).Short(258, {8}).Short(262, {1});
    Bytes tiff = file.Strips({Bytes(4, 0x55)}).Build();
    const uint32_t stripField = 8 + 2 + 12 * 4 + 8;  // the value field of 273, after four entries
    PutLE32(tiff, stripField, uint32_t(tiff.size()));
    TMemoryStream stream = StreamOf(EPSFile(tiff, 200, {0x77, 0x77, 0x77, 0x77}));
    TEPSGraphic eps;
    eps.LoadFromStream(stream);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(BitmapPixel(eps, x, 0).R, 0) << x;
}

TEST(EPSGraphic, AFileWithoutATIFFPreviewIsNotAnEPSPicture) {
    const Bytes tiff = ReadFileBytes(FIXTURE_DIR "/tiff/grey8_none.tif");
    Bytes wrongSignature = EPSFile(tiff, 100);
    wrongSignature[3] = 0;
    const Bytes cases[] = {EPSFile(tiff, 100, {}, true), wrongSignature};
    for (const Bytes& bytes : cases) {
        TMemoryStream stream = StreamOf(bytes);
        TEPSGraphic eps;
        EXPECT_FALSE(eps.RecognizeStream(stream));
        try {
            eps.LoadFromStream(stream);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), Format(InvalidImage, {FormatEPS}));
        }
    }
    // Thirty bytes or fewer are no EPS file.
    TMemoryStream header = StreamOf(Bytes(cases[0].begin(), cases[0].begin() + 30));
    EXPECT_FALSE(TEPSGraphic().RecognizeStream(header));
}

}  // namespace
