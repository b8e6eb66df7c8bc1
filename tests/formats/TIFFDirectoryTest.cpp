// The TIFF directory: recognising the file, the directory walk, entries in
// either byte order, the value getters and the header facts, on hand-built
// files.

#include <gtest/gtest.h>

#include <cmath>

#include "GraphicFormats.h"
#include "GraphicStrings.h"
#include "TiffBuilder.h"

namespace {

using namespace GraphicStrings;

// A 4 x 2 grey picture with the extra entries of `more`.
Bytes GreyPicture(TiffBuilder file) {
    file.Short(256, {4}).Short(257, {2}).Short(258, {8}).Short(262, {1});
    // One strip holds the whole picture: 4 x 2 pixels of one byte make 8 bytes.
    file.Strips({Bytes(8, 0x80)});
    return file.Build();
}

// Recognition needs a known byte-order word and a first directory inside the stream. The position
// must be back at 0 after a refusal as well as after a match, so that the same stream can be
// handed on to a reader.
TEST(TIFFDirectory, RecognizeStreamWantsAProperHeaderAndLeavesThePositionAlone) {
    const Bytes good = GreyPicture(TiffBuilder(TiffBuilder::BigEndian));
    Bytes strangeOrder = GreyPicture(TiffBuilder());
    // Only the byte-order word changes; every other field is still little-endian.
    strangeOrder[0] = 'X';
    strangeOrder[1] = 'Y';
    Bytes farDirectory = good;
    // In a big-endian file byte 4 is the top byte of the first directory's offset, which becomes
    // at least 0x7F000000.
    farDirectory[4] = 0x7F;  // first directory far beyond the end
    struct Case {
        const char* name;
        Bytes bytes;
        bool recognized;
    } cases[] = {
        {"big-endian", good, true},
        {"little-endian", GreyPicture(TiffBuilder()), true},
        {"neither II nor MM", strangeOrder, false},
        {"directory beyond the end", farDirectory, false},
        {"eight bytes only", Bytes(good.begin(), good.begin() + 8), false},
    };
    TTIFFGraphic picture;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream = StreamOf(c.bytes);
        EXPECT_EQ(picture.RecognizeStream(stream), c.recognized);
        EXPECT_EQ(stream.Position(), 0);
    }
    // A byte-order word that is neither is read as little-endian.
    TMemoryStream stream = StreamOf(strangeOrder);
    // ReadHeader is laxer than RecognizeStream, which refused these same bytes above. The width
    // proves the order used: read as big-endian, the SHORT 4 would be 1024.
    EXPECT_TRUE(picture.ReadHeader(stream, 0));
    EXPECT_EQ(picture.Properties().Width, 4u);
}

TEST(TIFFDirectory, BigEndianHeaderFacts) {
    TiffBuilder file(TiffBuilder::BigEndian);
    // Three SHORTs take six bytes and do not fit the entry's four-byte field, so the sample depths
    // are read through an offset. Together they make the 24 pixel bits expected below.
    file.Long(256, {300}).Long(257, {200}).Short(258, {8, 8, 8}).Short(262, {6}).Short(277, {3});
    file.Short(530, {2, 1});                   // two SHORTs in the entry
    // Unit 3 is the centimetre, so 100 / 1 becomes 100 * 2.54 = 254 dots per inch.
    file.Rational(282, 100, 1).Rational(283, 50, 0).Short(296, {3});
    // Fill order 2 sets imReversedBits. A strip height of 0xFFFFFFFF means one strip for the whole
    // picture and is replaced by the height, 200.
    file.Short(266, {2}).Short(317, {2}).Long(278, {0xFFFFFFFF});
    file.Tag(529, 5, {299, 1000, 587, 1000, 114, 1000});
    TMemoryStream stream = StreamOf(file.Build());
    TTIFFGraphic picture;
    ASSERT_TRUE(picture.ReadHeader(stream, 0));
    const TImageProperties& p = picture.Properties();
    EXPECT_TRUE(p.Flags & imBigEndian);
    EXPECT_TRUE(p.Flags & imReversedBits);
    EXPECT_EQ(p.FormatVersion, 42u);
    EXPECT_EQ(p.Width, 300u);
    EXPECT_EQ(p.Height, 200u);
    EXPECT_EQ(p.ColorModel, TColorModel::cmYCbCr);
    EXPECT_EQ(p.YCbCrSubSampling, (TByteArray{2, 1}));
    ASSERT_EQ(picture.YCbCrCoefficients().size(), 3u);
    EXPECT_FLOAT_EQ(picture.YCbCrCoefficients()[1], 0.587f);
    EXPECT_FLOAT_EQ(p.XResolution, 254.0f);  // dots per centimetre made dots per inch
    EXPECT_FLOAT_EQ(p.YResolution, 0.0f);    // a zero denominator reads as 0
    EXPECT_EQ(p.RowsPerStrip, (TCardinalArray{200}));
    EXPECT_EQ(p.Predictor, 2);
    EXPECT_EQ(p.PixelBits, 24);
    // Absent Compression and PlanarConfiguration mean 1.
    EXPECT_EQ(p.CompressionScheme, ckNone);
    EXPECT_EQ(p.PlanarConfiguration, 1u);
    EXPECT_FLOAT_EQ(p.Gamma, 1.0f);
}

// An extra sample of type 2 marks alpha; type 3 leaves AlphaPresent false although the model is
// still cmRGBA. A picture counts as tiled only when both tile width and tile height are given. An
// unsupported photometric value yields cmNone and does not make ReadHeader fail.
TEST(TIFFDirectory, ModelsDefaultsAndFlagsFromTheTags) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, std::vector<uint64_t>>> shorts;
        TColorModel model;
        uint8_t bits, samples;
        TImageFlags flags;
        bool alpha;
    } cases[] = {
        {"RGB with three samples", {{262, {2}}, {277, {3}}}, TColorModel::cmRGB, 1, 3, 0, false},
        {"RGB with four samples", {{262, {2}}, {277, {4}}, {338, {2}}}, TColorModel::cmRGBA, 1, 4, 0, true},
        {"unknown extra sample", {{262, {2}}, {277, {4}}, {338, {3}}}, TColorModel::cmRGBA, 1, 4, 0, false},
        {"white is zero", {{262, {0}}, {258, {4}}}, TColorModel::cmGray, 4, 1, imMinIsWhite, false},
        {"palette", {{262, {3}}, {258, {8}}}, TColorModel::cmIndexed, 8, 1, 0, false},
        {"CMYK", {{262, {5}}, {277, {4}}}, TColorModel::cmCMYK, 1, 4, 0, false},
        {"L*a*b*", {{262, {8}}, {277, {3}}}, TColorModel::cmCIELab, 1, 3, 0, false},
        {"mask", {{262, {4}}}, TColorModel::cmNone, 1, 1, 0, false},
        {"tiles", {{262, {1}}, {322, {16}}, {323, {16}}}, TColorModel::cmGray, 1, 1, imTiled, false},
        {"tile width only", {{262, {1}}, {322, {16}}}, TColorModel::cmGray, 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffBuilder file;
        file.Short(256, {8}).Short(257, {8});
        for (const auto& [tag, values] : c.shorts) file.Short(tag, values);
        TMemoryStream stream = StreamOf(file.Build());
        TTIFFGraphic picture;
        ASSERT_TRUE(picture.ReadHeader(stream, 0));
        const TImageProperties& p = picture.Properties();
        EXPECT_EQ(p.ColorModel, c.model);
        EXPECT_EQ(p.BitsPerSample, c.bits);  // 1 when the tag is absent
        EXPECT_EQ(p.SamplesPerPixel, c.samples);
        // The whole set is compared, so a flag raised without cause fails too.
        EXPECT_EQ(p.Flags, c.flags);
        EXPECT_EQ(p.AlphaPresent, c.alpha);
        // No case gives the rows per strip, so one strip of the full height, 8, is assumed, even
        // for tiles.
        EXPECT_EQ(p.RowsPerStrip, (TCardinalArray{8}));
    }
}

TEST(TIFFDirectory, PictureIndexWalksTheDirectoryChain) {
    // Two directories, big-endian: the second one is 7 x 3.
    Bytes file = GreyPicture(TiffBuilder(TiffBuilder::BigEndian));
    // The second directory is appended, so its offset is the file's present length.
    const uint32_t second = uint32_t(file.size());
    // Header 8, entry count 2 and six entries of 12 bytes put this field at 82. The six are the
    // four tags of GreyPicture and the two that describe its strip; adding a tag there moves the
    // field.
    const uint32_t nextField = 8 + 2 + 12 * 6;  // the first directory's next offset
    for (int i = 0; i < 4; ++i) file[nextField + i] = uint8_t(second >> (24 - 8 * i));
    // An entry count of 2, width 7 and height 3 as SHORTs, then a next offset of 0 that ends the
    // chain. A SHORT sits in the first two bytes of its four-byte field, hence 0, 7, 0, 0.
    const Bytes tail = {0, 2, 1, 0, 0, 3, 0, 0, 0, 1, 0, 7, 0, 0, 1, 1, 0, 3, 0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0};
    file.insert(file.end(), tail.begin(), tail.end());

    TTIFFGraphic picture;
    TMemoryStream stream = StreamOf(file);
    ASSERT_TRUE(picture.ReadHeader(stream, 1));
    EXPECT_EQ(picture.Properties().Width, 7u);
    EXPECT_EQ(picture.Properties().Height, 3u);
    // An index past the end of the chain returns false and throws nothing. The next call works on
    // the same stream without a rewind, so ReadHeader has to find the file header by itself.
    EXPECT_FALSE(picture.ReadHeader(stream, 2));
    ASSERT_TRUE(picture.ReadHeader(stream, 0));
    EXPECT_EQ(picture.Properties().Width, 4u);
}

TEST(TIFFDirectory, EntriesAreSortedAndTheFirstOfEqualTagsIsFound) {
    TiffBuilder file;
    // The tags are out of order and 256 comes twice. Sorting must keep equal tags in file order,
    // or width 9 could win over 4.
    file.Short(262, {1}).Short(257, {2}).Short(256, {4}).Short(256, {9}).Short(258, {8});
    TMemoryStream stream = StreamOf(file.Build());
    TTIFFGraphic picture;
    ASSERT_TRUE(picture.ReadHeader(stream, 0));
    const auto& entries = picture.IFDEntries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const TIFDEntry& a, const TIFDEntry& b) { return a.Tag < b.Tag; }));
    EXPECT_EQ(picture.Properties().Width, 4u);
    // The start value 99 shows that LocateTag sets the index even when it finds nothing. The
    // sorted tags are 256, 256, 257, 258, 262, so 259 belongs at 4.
    size_t index = 99;
    EXPECT_FALSE(picture.LocateTag(259, index));
    EXPECT_EQ(index, 4u);  // where 259 would go
    EXPECT_TRUE(picture.LocateTag(256, index));
    EXPECT_EQ(index, 0u);
}

TEST(TIFFDirectory, AnEmptyDirectoryHasNoTagsAndNoPicture) {
    // Byte order, 42, first directory at 8, an entry count of 0 and no next directory.
    const Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    TMemoryStream stream = StreamOf(file);
    TTIFFGraphic picture;
    EXPECT_FALSE(picture.ReadHeader(stream, 0));
    size_t index = 99;
    EXPECT_FALSE(picture.LocateTag(256, index));
    EXPECT_EQ(index, 0u);
    // With no entry to read, the default passed in comes back.
    EXPECT_EQ(picture.TagValue(256, 5), 5u);
    TMemoryStream again = StreamOf(file);
    try {
        // Loading turns the missing picture into an exception, where ReadHeader only returned
        // false.
        picture.LoadFromStream(again);
        ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), Format(InvalidImage, {FormatTIFF}));
    }
}

// One file per byte order must give the same values through every getter. The arrays are reused
// between calls, so a getter has to replace the old contents and leave the array empty when there
// is nothing to read.
TEST(TIFFDirectory, ValuesAreAssembledInTheFileOrder) {
    for (auto order : {TiffBuilder::LittleEndian, TiffBuilder::BigEndian}) {
        SCOPED_TRACE(order == TiffBuilder::BigEndian ? "big-endian" : "little-endian");
        TiffBuilder file(order);
        file.Short(256, {1}).Short(257, {1});
        file.Byte(700, {1, 2, 3, 4});             // four bytes in the entry
        file.Short(701, {0x1234, 0xABCD});         // two shorts in the entry
        file.Short(702, {7, 8, 9});                // at an offset
        file.Long(703, {0x89ABCDEF});
        file.Tag(704, 9, {0xFFFFFFFE});            // SLONG: not sign-extended
        file.Tag(705, 12, {0x400C000000000000});   // DOUBLE 3.5
        file.Tag(706, 11, {0x40200000});           // FLOAT 2.5, in the entry
        file.Tag(707, 10, {7, 2});                 // SRATIONAL 7/2
        file.RawTag(708, 3, 0, 0x01020304);        // count 0
        file.RawTag(709, 40, 1, 5);                // an unknown type
        TMemoryStream stream = StreamOf(file.Build());
        TTIFFGraphic picture;
        // The stream has to outlive this call: values that do not fit an entry are fetched from it
        // later by the getters that take it.
        ASSERT_TRUE(picture.ReadHeader(stream, 0));
        TByteArray bytes;
        TCardinalArray cardinals;
        TFloatArray floats;
        picture.TagBytes(stream, 700, bytes);
        EXPECT_EQ(bytes, (TByteArray{1, 2, 3, 4}));
        picture.TagCardinals(stream, 701, cardinals);
        EXPECT_EQ(cardinals, (TCardinalArray{0x1234, 0xABCD}));
        // Each SHORT is put in order on its own and the first fills the low half, so the result is
        // the same for both files. Swapping the big-endian field as one LONG would give
        // 0x1234ABCD.
        EXPECT_EQ(picture.TagValue(701, 0), 0xABCD1234u);  // several values: the raw field
        picture.TagCardinals(stream, 702, cardinals);
        EXPECT_EQ(cardinals, (TCardinalArray{7, 8, 9}));
        EXPECT_EQ(picture.TagValue(703, 0), 0x89ABCDEFu);
        EXPECT_EQ(picture.TagValue(704, 0), 0xFFFFFFFEu);
        picture.TagFloats(stream, 705, floats);
        EXPECT_EQ(floats, (TFloatArray{3.5f}));
        EXPECT_FLOAT_EQ(picture.TagFloat(stream, 706, 0), 2.5f);
        EXPECT_FLOAT_EQ(picture.TagFloat(stream, 707, 0), 3.5f);
        // As a whole number the rational 7/2 is cut to 3, while TagFloat keeps 3.5.
        picture.TagCardinals(stream, 707, cardinals);
        EXPECT_EQ(cardinals, (TCardinalArray{3}));
        uint32_t count = 9;
        // The raw field is returned even with a count of 0, not the default; only count tells that
        // there are no values.
        EXPECT_EQ(picture.TagValueAndCount(708, count, 0), order == TiffBuilder::BigEndian ? 0x01020304u : 0x01020304u);
        EXPECT_EQ(count, 0u);
        picture.TagBytes(stream, 708, bytes);
        EXPECT_TRUE(bytes.empty());
        picture.TagCardinals(stream, 709, cardinals);
        EXPECT_TRUE(cardinals.empty());
        // An entry of unknown type is treated like a missing one: the default comes back.
        EXPECT_EQ(picture.TagValue(709, 6), 6u);
        EXPECT_EQ(picture.TagValueAndCount(999, count, 11), 11u);
        EXPECT_EQ(count, 0u);
    }
}

// A count in the file is only a claim. Arrays are cut to the whole elements between their offset
// and the end of the stream, so a huge count cannot force a huge allocation.
TEST(TIFFDirectory, ArraysHoldOnlyWhatTheStreamHolds) {
    TiffBuilder file;
    file.Short(256, {1}).Short(257, {1});
    file.RawTag(273, 4, 0xFFFFFFFF, 20);   // four billion offsets from offset 20
    // A DOUBLE takes 8 bytes and 0x20000001 * 8 is 0x100000008. Kept in 32 bits this is 8, which
    // would pass a size check and yield one element.
    file.RawTag(279, 12, 0x20000001, 20);  // 8 x count wraps to 8 in 32 bits
    file.RawTag(324, 3, 3, 0xFFFFFFF0);    // beyond the end altogether
    const Bytes bytes = file.Build();
    TMemoryStream stream = StreamOf(bytes);
    TTIFFGraphic picture;
    ASSERT_TRUE(picture.ReadHeader(stream, 0));
    TCardinalArray values;
    picture.TagCardinals(stream, 273, values);
    EXPECT_EQ(values.size(), (bytes.size() - 20) / 4);
    TFloatArray doubles;
    picture.TagFloats(stream, 279, doubles);
    EXPECT_EQ(doubles.size(), (bytes.size() - 20) / 8);
    picture.TagCardinals(stream, 324, values);
    EXPECT_TRUE(values.empty());
}

TEST(TIFFDirectory, RationalBeyondTheEndIsAReadError) {
    TiffBuilder file;
    // ReadHeader fetches the resolution itself, so the bad offset 4000 surfaces there. A single
    // rational cannot be shortened as an array can, hence the exception.
    file.Short(256, {1}).Short(257, {1}).RawTag(282, 5, 1, 4000);
    TMemoryStream stream = StreamOf(file.Build());
    TTIFFGraphic picture;
    EXPECT_THROW(picture.ReadHeader(stream, 0), EReadError);
}

TEST(TIFFDirectory, ASecondHeaderStartsFromAnEmptyRecord) {
    TiffBuilder first;
    // The subsampling tag is absent, yet a YCbCr picture gets default factors, which the second
    // header must clear. The two strip heights 1 and 2 must also give way to the single 2 of the
    // grey picture.
    first.Short(256, {4}).Short(257, {4}).Short(262, {6}).Short(277, {3}).Long(278, {1, 2});
    TMemoryStream one = StreamOf(first.Build());
    TTIFFGraphic picture;
    ASSERT_TRUE(picture.ReadHeader(one, 0));
    EXPECT_FALSE(picture.Properties().YCbCrSubSampling.empty());
    TMemoryStream two = StreamOf(GreyPicture(TiffBuilder()));
    ASSERT_TRUE(picture.ReadHeader(two, 0));
    EXPECT_TRUE(picture.Properties().YCbCrSubSampling.empty());
    EXPECT_TRUE(picture.YCbCrCoefficients().empty());
    EXPECT_EQ(picture.Properties().RowsPerStrip, (TCardinalArray{2}));
}

}  // namespace
