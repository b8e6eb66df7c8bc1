// The fax decoders on hand-written T.4 code strings: the codes are the bit
// strings of the standard's tables, spaces between codes for reading. The
// files at the end are decoded by libtiff as well, which checks the codes
// written here and the decoders' rows alike.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "CCITTDecoder.h"
#include "DecoderTestSupport.h"
#include "GraphicFormats.h"
#include "GraphicStrings.h"
#include "LibtiffReference.h"
#include "TiffBuilder.h"

namespace {

// Packs code strings most significant bit first; the last byte is padded
// with zeros.
class BitWriter {
public:
    BitWriter& Add(const std::string& codes) {
        for (char c : codes)
            if (c == '0' || c == '1') Put(c == '1');
        return *this;
    }
    BitWriter& AlignToByte() {
        while (bits_ % 8) Put(false);
        return *this;
    }
    BitWriter& AlignToWord() {
        AlignToByte();
        if (bytes_.size() % 2) bytes_.push_back(0);
        bits_ = bytes_.size() * 8;
        return *this;
    }
    BitWriter& Byte(uint8_t value) {
        AlignToByte();
        bytes_.push_back(value);
        bits_ += 8;
        return *this;
    }
    Bytes Take() const { return bytes_; }

private:
    void Put(bool one) {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        if (one) bytes_.back() |= uint8_t(0x80 >> (bits_ % 8));
        ++bits_;
    }
    Bytes bytes_;
    size_t bits_ = 0;
};

const std::string EOL = "000000000001";

// Decodes `packed` into `rows` rows of `width`.
template <class Decoder>
Bytes Decode(Bytes packed, uint32_t width, size_t rows, bool reversed = false, bool words = false) {
    Decoder decoder(0, reversed, words, width);
    return DecodeWithGuard(decoder, std::move(packed), rows * ((width + 7) / 8));
}

Bytes ReverseEachByte(Bytes bytes) {
    for (uint8_t& b : bytes) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i)) r |= uint8_t(0x80 >> i);
        b = r;
    }
    return bytes;
}

// ---------------------------------------------------------------- Group 3

TEST(CCITTFax3, DecodesRowsThatFollowAnEndOfLine) {
    // White 3, black 2, white 3: the strip's last code lies in its last byte.
    const Bytes packed = BitWriter().Add(EOL + " 1000 11 1000").Take();
    EXPECT_EQ(Decode<TCCITTFax3Decoder>(packed, 8, 1), (Bytes{0x18}));
    // The same with every byte bit-reversed, for fill order 2.
    EXPECT_EQ(Decode<TCCITTFax3Decoder>(ReverseEachByte(packed), 8, 1, true), (Bytes{0x18}));
}

TEST(CCITTFax3, AStripWithoutALeadingEndOfLineLosesItsFirstRow) {
    const Bytes packed = BitWriter().Add("1000 11 1000 " + EOL + " 00110101 000101").Take();
    EXPECT_EQ(Decode<TCCITTFax3Decoder>(packed, 8, 2), (Bytes{0xFF, 0x00}));
}

TEST(CCITTFax3, RunsOfTheStandardsTables) {
    struct Case {
        const char* name;
        uint32_t width;
        std::string codes;
        Bytes row;
    } cases[] = {
        {"a row that starts black", 8, "00110101 000101", {0xFF}},
        {"make-up 1728 and terminating 0, white", 1728, "010011011 00110101", Bytes(216, 0x00)},
        {"make-up 1728 and terminating 0, black", 1728, "00110101 0000001100101 0000110111", Bytes(216, 0xFF)},
        {"a width that is not whole bytes", 10, "00110101 0000100", {0xFF, 0xC0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode<TCCITTFax3Decoder>(BitWriter().Add(EOL + c.codes).Take(), c.width, 1), c.row);
    }
    // Extended make-up codes: 2560 + 2560 + 30 white, then 2 black.
    Bytes wide(644, 0);
    wide.back() = 0x03;
    EXPECT_EQ(Decode<TCCITTFax3Decoder>(BitWriter().Add(EOL + "000000011111 000000011111 00000011 11").Take(), 5152, 1),
              wide);
}

TEST(CCITTFax3, ARunPastTheRowEndIsClippedAndTheNextRowStartsClean) {
    // Black 12 in a row of 8, then a row of white 3, black 2, white 3.
    const Bytes packed = BitWriter().Add(EOL + " 00110101 0000111 " + EOL + " 1000 11 1000").Take();
    EXPECT_EQ(Decode<TCCITTFax3Decoder>(packed, 8, 2), (Bytes{0xFF, 0x18}));
}

TEST(CCITTFax3, ARowCutShortByAnEndOfLineLeavesTheNextRowWhole) {
    // Row 0 ends after white 3; row 1 is white 3, black 2, white 11.
    const Bytes packed = BitWriter().Add(EOL + " 1000 " + EOL + " 1000 11 01000").Take();
    EXPECT_EQ(Decode<TCCITTFax3Decoder>(packed, 16, 2), (Bytes{0x00, 0x00, 0x18, 0x00}));
}

TEST(CCITTFax3, OutputStopsAtTheBufferEnd) {
    std::string codes;
    for (int row = 0; row < 5; ++row) codes += EOL + " 00110101 000101 ";
    EXPECT_EQ(Decode<TCCITTFax3Decoder>(BitWriter().Add(codes).Take(), 8, 3), (Bytes{0xFF, 0xFF, 0xFF}));
}

TEST(CCITTFax3, UncompressedModeStopsDecodingAndIsReported) {
    Bytes packed = BitWriter().Add(EOL + " 000000001111 1111 1111").Take();
    TCCITTFax3Decoder decoder(2, false, false, 8);
    Bytes output(1, 0xEE);
    void* source = packed.data();
    void* dest = output.data();
    decoder.Decompress(source, dest, int64_t(packed.size()), 1);
    EXPECT_TRUE(decoder.MetUncompressedMode());
    EXPECT_EQ(output, (Bytes{0x00}));
    // A strip without it clears the report.
    Bytes plain = BitWriter().Add(EOL + " 10011").Take();
    source = plain.data();
    decoder.Decompress(source, dest, int64_t(plain.size()), 1);
    EXPECT_FALSE(decoder.MetUncompressedMode());
}

// ---------------------------------------------------------------- Modified Huffman

TEST(CCITTModifiedHuffman, EveryRowStartsWhiteAtTheNextByte) {
    // Row 0 ends in white; row 1 is white 0 then black 8.
    const Bytes packed = BitWriter().Add("10011").AlignToByte().Add("00110101 000101").Take();
    EXPECT_EQ(Decode<TCCITTMHDecoder>(packed, 8, 2), (Bytes{0x00, 0xFF}));
}

TEST(CCITTModifiedHuffman, WordAlignedRowsContinueAtTheNextEvenOffset) {
    // Row 0 of width 12 begins with (white 1, black 1) four times, 36 bits;
    // white 4 ends it at the end of the byte at offset 4, or white 0 and
    // black 4 inside the byte at offset 5. Row 1, black 12, follows at offset
    // 6; anything before it is skipped.
    const std::string start = "000111 010 000111 010 000111 010 000111 010 ";
    struct Case {
        const char* name;
        std::string end;
        Bytes rows;
    } cases[] = {
        {"ends at offset 4", "1011", {0x55, 0x00, 0xFF, 0xF0}},
        {"ends at offset 5", "00110101 011", {0x55, 0xF0, 0xFF, 0xF0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter bits;
        bits.Add(start + c.end).AlignToByte();
        while (bits.Take().size() < 6) bits.Byte(0xFF);
        bits.Add("00110101 0000111");
        EXPECT_EQ(Decode<TCCITTMHDecoder>(bits.Take(), 12, 2, false, true), c.rows);
    }
}

// ---------------------------------------------------------------- against libtiff

// Four rows of 80 pixels coded with make-up and terminating codes.
const std::string MHRows[] = {
    "11011 101010",                         // white 64 + 16
    "00110101 0000001111 0000010111",       // white 0, black 64 + 16
    "00111 00001101000 01010011",           // white 10, black 20, white 50
    "1000 010 11011 001000",                // white 3, black 1, white 64 + 12
};

Bytes FaxFile(uint16_t compression, const Bytes& strip, uint32_t width, uint32_t rows, uint32_t options = 0) {
    TiffBuilder file;
    file.Long(256, {width}).Long(257, {rows}).Short(258, {1}).Short(259, {compression}).Short(262, {0});
    if (options) file.Long(292, {options});
    return file.Strips({strip}).Build();
}

void ExpectSameAsLibtiff(const Bytes& file) {
    const LibtiffPicture reference = LibtiffRGBA(file);
    ASSERT_TRUE(reference.Ok);
    TMemoryStream stream = StreamOf(file);
    TTIFFGraphic picture;
    picture.LoadFromStream(stream);
    ASSERT_EQ(picture.Width(), reference.Width);
    ASSERT_EQ(picture.Height(), reference.Height);
    int black = 0;
    for (int y = 0; y < reference.Height; ++y)
        for (int x = 0; x < reference.Width; ++x) {
            const Pixel got = BitmapPixel(picture, x, y);
            ASSERT_EQ(got.R, reference.At(x, y).R) << "pixel (" << x << ", " << y << ")";
            black += got.R == 0;
        }
    EXPECT_GT(black, 0);
}

// Word-aligned rows (32771) are left out: libtiff drops bytes of the next
// row when its look-ahead has already read them; the decoder test above
// holds the even offsets.
TEST(CCITTAgainstLibtiff, ModifiedHuffmanRows) {
    BitWriter bits;
    for (const std::string& row : MHRows) bits.Add(row).AlignToByte();
    ExpectSameAsLibtiff(FaxFile(2, bits.Take(), 80, 4));
}

TEST(CCITTAgainstLibtiff, GroupThreeShortRowAndTheRowAfterIt) {
    const Bytes strip = BitWriter()
                            .Add(EOL + MHRows[2] + EOL + "00111 00001101000" + EOL + MHRows[3] + EOL + MHRows[1])
                            .Take();
    ExpectSameAsLibtiff(FaxFile(3, strip, 80, 4));
}

TEST(CCITTAgainstLibtiff, UncompressedModeIsRefused) {
    const Bytes strip = BitWriter().Add(EOL + MHRows[0] + EOL + "000000001111 1111").Take();
    TMemoryStream stream = StreamOf(FaxFile(3, strip, 80, 2, 2));
    TTIFFGraphic picture;
    try {
        picture.LoadFromStream(stream);
        ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
        using namespace GraphicStrings;
        EXPECT_EQ(e.Message(), Format(UnsupportedFeature, {CompressionSchemeIs, FormatTIFF}));
    }
}

}  // namespace

namespace {

// A page of random runs, white and black, short and long (make-up codes of
// every size), written by libtiff in one-dimensional Group 3 or Modified
// Huffman, in strips of 64 rows: long enough for the table lookups, with
// strip ends where the last codes walk the tree bit by bit.
Bytes LibtiffFaxPage(uint16_t compression, uint32_t width, uint32_t height) {
    const std::string path = testing::TempDir() + "fax_page.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
    if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, 0);
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    std::vector<uint8_t> row((width + 7) / 8);
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        bool black = false;
        for (uint32_t x = 0; x < width;) {
            const uint32_t kind = next() % 8;
            const uint32_t run = kind < 5 ? next() % 16 : kind < 7 ? next() % 300 : next() % 3000;
            for (uint32_t i = x; i < std::min(width, x + run); ++i)
                if (black) row[i / 8] |= uint8_t(0x80 >> (i % 8));
            x += run;
            black = !black;
        }
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
    Bytes file = ReadFileBytes(path);
    std::remove(path.c_str());
    return file;
}

TEST(CCITTAgainstLibtiff, RandomPagesOfLibtiffsOwnCoding) {
    for (uint16_t compression : {COMPRESSION_CCITTFAX3, COMPRESSION_CCITTRLE}) {
        SCOPED_TRACE(compression);
        ExpectSameAsLibtiff(LibtiffFaxPage(compression, 2000, 300));
    }
}

}  // namespace
