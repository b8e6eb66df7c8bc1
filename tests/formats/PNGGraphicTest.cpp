// What the PNG reader makes of headers, chunks and broken files, beyond the
// pixel comparisons with libpng.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <vector>

#include "GraphicFormats.h"
#include "GraphicStrings.h"

namespace {

using Bytes = std::vector<uint8_t>;

// FIXTURE_DIR is joined to "/png/" by literal concatenation before name is appended, so the build
// has to define it as a string literal; a variable there would not compile.
std::string Fixture(const std::string& name) { return FIXTURE_DIR "/png/" + name; }

// Appends the highest byte first, the order PNG uses for its integers: 100000 is 0x000186A0 and
// goes out as 00 01 86 A0.
void Put32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Writes length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data but not the length, which is why both are gathered in body first. Exactly four
// characters of type are read. An empty chunk still takes 12 bytes.
void AddChunk(Bytes& out, const char* type, const Bytes& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// Returns a complete zlib stream, with its header and closing Adler-32, as IDAT expects it.
// compressBound gives an upper limit, so compress has room for any input.
Bytes Deflate(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    // compress has replaced size with the length really used. Without the cut, the unused rest of
    // the buffer would follow the stream into the chunk.
    packed.resize(size);
    return packed;
}

// Builds the 13 data bytes of IHDR: two sides of four bytes each, then five single bytes. The two
// fixed zeros are the compression and filter methods. Nothing is checked, so the tests can also
// ask for headers that a reader must refuse.
Bytes Header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace = 0) {
    Bytes data;
    Put32(data, width);
    Put32(data, height);
    data.insert(data.end(), {depth, colorType, 0, 0, interlace});
    return data;
}

// A PNG file of the given header, extra chunks before the image data, and
// the raw (filtered) rows.
Bytes MakePNG(const Bytes& header, const std::function<void(Bytes&)>& before, const Bytes& rawRows) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AddChunk(file, "IHDR", header);
    // Callers with no extra chunks pass nullptr, which becomes an empty std::function; calling
    // that would throw std::bad_function_call.
    if (before) before(file);
    // Each row in rawRows begins with its filter type byte. The amount of data is not compared
    // with the header, so a test may pass far fewer rows than the header promises.
    AddChunk(file, "IDAT", Deflate(rawRows));
    AddChunk(file, "IEND", {});
    return file;
}

// Loads the bytes from a memory stream, behind offset filler bytes of 0xEE. With an offset above
// 0, a reader that took positions from the start of the stream would hit the filler instead of the
// signature. Exceptions from the load pass through to the caller, where EXPECT_THROW can catch
// them.
void LoadBytes(TPNGGraphic& picture, const Bytes& bytes, size_t offset = 0) {
    TMemoryStream stream;
    Bytes junk(offset, 0xEE);
    stream.Write(junk.data(), static_cast<int64_t>(junk.size()));
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Has to follow both writes, because loading begins at the current position.
    stream.SetPosition(static_cast<int64_t>(offset));
    picture.LoadFromStream(stream);
}

// The bitmap format follows from how a sample is shown, not from its depth in the file: 2-bit
// samples land in pf4bit, 16-bit ones are narrowed to 8 bits a channel, and grey with alpha
// becomes plain pf8bit. The properties go on reporting the depth of the file, so 16 is expected
// there beside pf8bit.
TEST(PNGGraphic, PixelFormatFollowsColourTypeAndDepth) {
    struct Case {
        const char* file;
        TPixelFormat format;
        TColorModel model;
        uint8_t depth;
    };
    const Case cases[] = {
        {"own_c0_d01.png", TPixelFormat::pf1bit, TColorModel::cmGray, 1},
        {"own_c0_d02.png", TPixelFormat::pf4bit, TColorModel::cmGray, 2},
        {"own_c0_d04.png", TPixelFormat::pf4bit, TColorModel::cmGray, 4},
        {"own_c0_d08.png", TPixelFormat::pf8bit, TColorModel::cmGray, 8},
        {"own_c0_d16.png", TPixelFormat::pf8bit, TColorModel::cmGray, 16},
        {"own_c2_d16.png", TPixelFormat::pf24bit, TColorModel::cmRGB, 16},
        {"own_c3_d01.png", TPixelFormat::pf1bit, TColorModel::cmIndexed, 1},
        {"own_c3_d02_i.png", TPixelFormat::pf4bit, TColorModel::cmIndexed, 2},
        {"own_c3_d08.png", TPixelFormat::pf8bit, TColorModel::cmIndexed, 8},
        {"own_c4_d16.png", TPixelFormat::pf8bit, TColorModel::cmGrayAlpha, 16},
        {"own_c6_d08_i.png", TPixelFormat::pf32bit, TColorModel::cmRGBA, 8},
    };
    for (const Case& c : cases) {
        // Adds the file name to every failure inside the loop, which would otherwise show only the
        // line.
        SCOPED_TRACE(c.file);
        TPNGGraphic picture;
        picture.LoadFromFile(Fixture(c.file));
        EXPECT_EQ(picture.PixelFormat(), c.format);
        EXPECT_EQ(picture.Properties().ColorModel, c.model);
        EXPECT_EQ(picture.Properties().BitsPerSample, c.depth);
        // The expected interlacing is read from the fixture's name: own_c3_d02_i.png has "_i." and
        // must be interlaced. New fixtures in this table have to keep to that naming.
        EXPECT_EQ(picture.Properties().IsInterlaced, std::string(c.file).find("_i.") != std::string::npos);
        EXPECT_EQ(picture.Properties().CompressionScheme, ckDeflate);
        EXPECT_TRUE(picture.Properties().Flags & imBigEndian);
    }
}

// A 2-bit sample runs from 0 to 3 and a pf4bit index from 0 to 15, so the factor 5 spreads the
// samples over the whole palette: 0, 5, 10, 15.
TEST(PNGGraphic, TwoBitGreyLandsOnIndexFiveTimesTheSample) {
    // 4 x 1, 2-bit grey, one row: filter 0, samples 0 1 2 3 packed as 0b00011011.
    TPNGGraphic picture;
    LoadBytes(picture, MakePNG(Header(4, 1, 2, 0), nullptr, {0x00, 0x1B}));
    ASSERT_EQ(picture.PixelFormat(), TPixelFormat::pf4bit);
    const auto* row = static_cast<const uint8_t*>(picture.ScanLine(0));
    // The left pixel is in the high half of the byte: indices 0 and 5 make 0x05, then 10 and 15
    // make 0xAF.
    EXPECT_EQ(row[0], 0x05);
    EXPECT_EQ(row[1], 0xAF);
    PALETTEENTRY entries[16];
    ASSERT_EQ(GetPaletteEntries(picture.Palette(), 0, 16, entries), 16u);
    // The 16 greys are 17 apart: entry 5 is 5 * 17 = 85, a third of white just as sample 1 is a
    // third of 3, and entry 15 is 255.
    EXPECT_EQ(entries[5].peRed, 85);
    EXPECT_EQ(entries[15].peBlue, 255);
}

// Checks the message as well as the exception type, since all these faults raise the same
// EInvalidGraphic and only the text tells them apart.
TEST(PNGGraphic, BrokenFilesRaiseTheirErrors) {
    using namespace GraphicStrings;
    // The expected texts are put together from the library's own strings, so rewording a message
    // does not break the test, but raising the wrong one does.
    const std::string invalid = Format(InvalidImage, {FormatPNG});
    const std::string compression = Format(CompressionError, {FormatPNG});
    const std::string colour = Format(InvalidColorFormat, {FormatPNG});
    const std::string crc = Format(InvalidCRC, {FormatPNG});
    struct Case {
        const char* file;
        std::string message;
    };
    // Some faults share a message. Missing rows are reported with the text for extra compressed
    // data, while truncated data, a wrong checksum and an unknown filter type all give the general
    // compression error.
    const Case cases[] = {
        {"bad_signature.png", invalid},
        {"bad_first_chunk.png", invalid},
        {"bad_zero_width.png", invalid},
        {"bad_short_ihdr.png", invalid},
        {"bad_no_idat.png", invalid},
        {"bad_crc_idat.png", crc},
        {"bad_crc_ihdr.png", crc},
        {"bad_critical_chunk.png", UnknownCriticalChunk},
        {"bad_compression_method.png", Format(UnsupportedFeature, {CompressionSchemeIs, FormatPNG})},
        {"bad_plte_length.png", Format(InvalidPalette, {FormatPNG})},
        {"bad_deflate.png", compression},
        {"bad_adler.png", compression},
        {"bad_missing_rows.png", Format(ExtraCompressedData, {FormatPNG})},
        {"bad_truncated_data.png", compression},
        {"bad_filter_type.png", compression},
        {"bad_format_c0_d0.png", colour},
        {"bad_format_c0_d3.png", colour},
        {"bad_format_c0_d99.png", colour},
        {"bad_format_c1_d8.png", colour},
        {"bad_format_c2_d4.png", colour},
        {"bad_format_c3_d16.png", colour},
        {"bad_format_c4_d4.png", colour},
        {"bad_format_c5_d8.png", colour},
        {"bad_format_c6_d1.png", colour},
        {"bad_format_c7_d8.png", colour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TPNGGraphic picture;
        try {
            picture.LoadFromFile(Fixture(c.file));
            // Reached only when the load throws nothing. An exception of another type leaves the
            // test body, so the remaining cases are then not run.
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(PNGGraphic, FilesEndingEarlyRaiseTheStreamReadError) {
    // A row is one filter byte and 3 * 3 colour bytes, so two rows make 20 bytes, all zero: filter
    // 0 and black pixels.
    const Bytes good = MakePNG(Header(3, 2, 8, 2), nullptr, Bytes(2 * 10, 0));
    // Without IEND, cut inside the image data, and with a chunk length far
    // beyond the file.
    for (const char* file : {"bad_no_iend.png", "bad_huge_chunk.png"}) {
        TPNGGraphic picture;
        EXPECT_THROW(picture.LoadFromFile(Fixture(file)), EReadError) << file;
    }
    TPNGGraphic picture;
    // The 20 bytes cut off are the whole IEND chunk (12), the CRC of IDAT (4) and the last 4 bytes
    // of its data. The chunk length therefore promises more than the stream can deliver.
    EXPECT_THROW(LoadBytes(picture, Bytes(good.begin(), good.end() - 20)), EReadError);
}

// A small file that claims a huge picture is refused as every reader refuses
// one, with the picture left empty and nothing allocated.
TEST(PNGGraphic, SidesBeyondTheLimitsFailBeforeAllocating) {
    const std::string tooLarge = Format(GraphicStrings::ImageTooLarge, {GraphicStrings::FormatPNG});
    const Bytes rows(16, 0);
    struct Case {
        const char* name;
        Bytes header;
        std::string message;
    };
    const Case cases[] = {
        {"beyond the ceiling: 100000 x 100000 RGB", Header(100000, 100000, 8, 2), tooLarge},
        // One 16-bit RGBA row of 2^27 pixels fits the bitmap but not twice in
        // the row buffers.
        {"a row beyond its buffers", Header(1u << 27, 1, 16, 6), tooLarge},
        {"a side of 2^31 is no PNG picture", Header(0x80000000u, 1, 8, 2),
         Format(GraphicStrings::InvalidImage, {GraphicStrings::FormatPNG})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGGraphic picture;
        try {
            LoadBytes(picture, MakePNG(c.header, nullptr, rows));
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_TRUE(picture.Empty());
    }
}

// Sub adds the pixel to the left: 10 + 1, 10 + 2, 10 + 3 gives (11,12,13). Up adds the pixel
// above: 20 + 1 gives 21 and 20 + 11 gives 31.
TEST(PNGGraphic, ReadsAPictureEmbeddedInALargerStream) {
    // 2 x 2 RGB rows filtered Sub and Up: (1,2,3) (11,12,13) / (21,22,23) (31,32,33).
    const Bytes rows = {1, 1, 2, 3, 10, 10, 10, 2, 20, 20, 20, 20, 20, 20};
    TPNGGraphic picture;
    LoadBytes(picture, MakePNG(Header(2, 2, 8, 2), nullptr, rows), 5);
    const auto* row0 = static_cast<const uint8_t*>(picture.ScanLine(0));
    const auto* row1 = static_cast<const uint8_t*>(picture.ScanLine(1));
    // The bitmap stores blue first, so the pixel (1,2,3) is found as 3, 2, 1.
    EXPECT_EQ(Bytes(row0, row0 + 6), (Bytes{3, 2, 1, 13, 12, 11}));
    EXPECT_EQ(Bytes(row1, row1 + 6), (Bytes{23, 22, 21, 33, 32, 31}));
    // The start is where the signature was found, behind the 5 filler bytes, and not 0.
    EXPECT_EQ(picture.StartPosition(), 5);
}

// The image data usually inflates in one call; a stream that does not fill
// the rows exactly is read a block at a time, with the same leniencies and
// errors as ever.
TEST(PNGGraphic, ImageDataThatDoesNotFitTheRowsExactly) {
    const Bytes rows = {1, 1, 2, 3, 10, 10, 10, 2, 20, 20, 20, 20, 20, 20};
    // Leaves the division into IDAT chunks to the callback, which MakePNG cannot do because it
    // always writes one chunk.
    auto fileWith = [&](const std::function<void(Bytes&)>& imageData) {
        Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        AddChunk(file, "IHDR", Header(2, 2, 8, 2));
        imageData(file);
        AddChunk(file, "IEND", {});
        return file;
    };
    // Looking at the second row is enough: its Up filter adds to the first row, so an error there
    // would show here too.
    auto expectPixels = [](TPNGGraphic& picture) {
        const auto* row1 = static_cast<const uint8_t*>(picture.ScanLine(1));
        EXPECT_EQ(Bytes(row1, row1 + 6), (Bytes{23, 22, 21, 33, 32, 31}));
    };
    Bytes longer = rows;
    // The stream now inflates to 64 bytes where the two rows of 7 need only 14. The surplus is
    // ignored.
    longer.insert(longer.end(), 50, 7);
    const Bytes packed = Deflate(rows);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> imageData;
        std::string error;  // empty: loads
    } cases[] = {
        {"more rows than the picture", [&](Bytes& f) { AddChunk(f, "IDAT", Deflate(longer)); }, ""},
        {"split over chunks, one empty",
         [&](Bytes& f) {
             // Cuts the stream after its 2-byte zlib header and 3 bytes of compressed data. An
             // empty chunk must not be taken for the end of the image data.
             AddChunk(f, "IDAT", Bytes(packed.begin(), packed.begin() + 5));
             AddChunk(f, "IDAT", {});
             AddChunk(f, "IDAT", Bytes(packed.begin() + 5, packed.end()));
         },
         ""},
        {"bytes after the stream in a chunk of their own",
         [&](Bytes& f) {
             AddChunk(f, "IDAT", packed);
             AddChunk(f, "IDAT", {1, 2, 3});
         },
         ""},
        {"bytes after the stream in its chunk",
         [&](Bytes& f) {
             // The same three bytes that are passed over in a chunk of their own are an error
             // here, where they share the chunk with the end of the stream.
             Bytes more = packed;
             more.insert(more.end(), {1, 2, 3});
             AddChunk(f, "IDAT", more);
         },
         Format(GraphicStrings::ExtraCompressedData, {GraphicStrings::FormatPNG})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGGraphic picture;
        if (c.error.empty()) {
            LoadBytes(picture, fileWith(c.imageData));
            expectPixels(picture);
            continue;
        }
        try {
            LoadBytes(picture, fileWith(c.imageData));
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
    }
}

TEST(PNGGraphic, ReportsOneRunningStepPerRow) {
    struct Report {
        TProgressStage stage;
        int percent;
        TRect band;
        std::string message;
    };
    std::vector<Report> reports;
    // Keeps a reference to reports, so the vector has to outlive every load that may call this.
    // The sender and the redraw flag are dropped.
    auto record = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect& band,
                      const std::string& message) { reports.push_back({stage, percent, band, message}); };

    TPNGGraphic picture;
    picture.OnProgress = record;
    // From a stream: a file loaded before in this process would be reused
    // without being read again.
    TFileStream file(Fixture("own_c2_d08.png"), fmOpenRead | fmShareDenyWrite);
    picture.LoadFromStream(file);  // 37 x 29
    // Preparing takes reports 0 and 1, its start and end. Report 2 opens the transfer, 3 to 31 are
    // the 29 rows, and 32 closes it.
    ASSERT_EQ(reports.size(), 29u + 4u);
    EXPECT_EQ(reports[0].message, GraphicStrings::Preparing);
    EXPECT_EQ(reports[1].stage, TProgressStage::psEnding);
    EXPECT_EQ(reports[2].message, GraphicStrings::Transfering);
    EXPECT_EQ(reports[3].band, Rect(0, 0, 37, 1));
    EXPECT_EQ(reports[3].percent, 0);
    // Report 31 is row 28. 2800 / 29 is 96.55, which MulDiv rounds to 97; plain integer division
    // would give 96.
    EXPECT_EQ(reports[31].percent, MulDiv(28, 100, 29));
    EXPECT_EQ(reports.back().stage, TProgressStage::psEnding);
    // The closing band lies one row below the picture, whose last row is 28.
    EXPECT_EQ(reports.back().band, Rect(0, 29, 37, 30));

    // An interlaced 1 x 1 picture has rows only in pass 1, and only pass 7 reports rows.
    reports.clear();
    TPNGGraphic tiny;
    tiny.OnProgress = record;
    tiny.LoadFromFile(Fixture("own_size_1x1_i.png"));
    for (const Report& r : reports) EXPECT_NE(r.stage, TProgressStage::psRunning);
}

// The key must go through the same conversion as the pixels, or it would match none of them. Grey
// 2 of 3 becomes 2 * 85 = 170, and 0x1234 is 4660, where 4660 * 255 / 65535 gives 18.
TEST(PNGGraphic, TransparencyKeyIsTheColourThePixelsAreShownIn) {
    struct Case {
        const char* file;
        TColor color;
    };
    // Palette entry 2 of the file is (74, 222, 229); 2-bit grey 2 is shown as 170;
    // 16-bit red 0x1234 narrows to 18.
    const Case cases[] = {
        {"own_trns_grey8.png", static_cast<TColor>(RGB(77, 77, 77))},
        {"own_trns_grey2.png", static_cast<TColor>(RGB(170, 170, 170))},
        {"own_trns_rgb16.png", static_cast<TColor>(RGB(18, 255, 0))},
        {"own_trns_palette.png", static_cast<TColor>(RGB(74, 222, 229))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TPNGGraphic picture;
        picture.LoadFromFile(Fixture(c.file));
        EXPECT_TRUE(picture.Transparent());
        EXPECT_EQ(picture.TransparentColor(), c.color);
    }
    TPNGGraphic opaque;
    opaque.LoadFromFile(Fixture("own_bkgd_rgb.png"));
    EXPECT_FALSE(opaque.Transparent());
}

// Loads a second file into the same object and compares it with a fresh one, so a correction table
// or flag left over from the first file would show.
TEST(PNGGraphic, GammaAppliesToItsOwnPictureOnly) {
    TPNGGraphic picture;
    picture.LoadFromFile(Fixture("own_gamma_rgb.png"));  // gamma 1.0: strong correction
    EXPECT_FLOAT_EQ(picture.Properties().Gamma, 1.0f);
    EXPECT_TRUE(picture.Properties().Flags & imGammaApplied);

    picture.LoadFromFile(Fixture("own_c2_d08.png"));
    TPNGGraphic fresh;
    fresh.LoadFromFile(Fixture("own_c2_d08.png"));
    EXPECT_FALSE(picture.Properties().Flags & imGammaApplied);
    // A row of 37 pixels has 111 bytes of colour. The comparison stops there because scan lines
    // are padded to a multiple of 4, and the padding is not part of the picture.
    for (int y = 0; y < fresh.Height(); ++y)
        ASSERT_EQ(std::memcmp(picture.ScanLine(y), fresh.ScanLine(y), 3 * 37), 0) << "row " << y;
}

// In PNG the case of a chunk name carries meaning: a small first letter marks a chunk that a
// reader may skip. This reader is expected to treat both spellings as one name.
TEST(PNGGraphic, ChunkNamesInLowerCaseReadAsUpperCase) {
    TPNGGraphic lower, upper;
    lower.LoadFromFile(Fixture("case_lower_names.png"));
    upper.LoadFromFile(Fixture("case_upper_names.png"));
    ASSERT_EQ(lower.Width(), 8);
    // Shows that the gamma was really applied. If both loads had ignored it, the rows below could
    // still be equal.
    EXPECT_TRUE(lower.Properties().Flags & imGammaApplied);
    for (int y = 0; y < 8; ++y) ASSERT_EQ(std::memcmp(lower.ScanLine(y), upper.ScanLine(y), 24), 0) << "row " << y;
}

TEST(PNGGraphic, ALaterPaletteReplacesTheFirst) {
    // 2 x 1, 1-bit palette; the second PLTE makes index 1 green.
    auto palettes = [](Bytes& file) {
        AddChunk(file, "PLTE", {0, 0, 0, 255, 0, 0});
        AddChunk(file, "PLTE", {0, 0, 0, 0, 255, 0});
    };
    TPNGGraphic picture;
    // The row is filter 0 and then 0x40, binary 01000000: the first two bits are the pixels, index
    // 0 and index 1.
    LoadBytes(picture, MakePNG(Header(2, 1, 1, 3), palettes, {0x00, 0x40}));
    PALETTEENTRY entry{};
    ASSERT_EQ(GetPaletteEntries(picture.Palette(), 1, 1, &entry), 1u);
    EXPECT_EQ(entry.peRed, 0);
    EXPECT_EQ(entry.peGreen, 255);
}

TEST(PNGGraphic, RecognizesTheSignatureAndKeepsThePosition) {
    TPNGGraphic probe;
    TFileStream png(Fixture("own_c0_d08.png"), fmOpenRead);
    EXPECT_TRUE(probe.RecognizeStream(png));
    // Recognition has to put the position back, so that the same stream can be handed on for
    // loading.
    EXPECT_EQ(png.Position(), 0);
    EXPECT_TRUE(probe.RecognizeFile(Fixture("own_c0_d08.png")));
    EXPECT_FALSE(probe.RecognizeFile(Fixture("bad_signature.png")));
    // Exactly the signature and nothing after it is not a picture.
    TMemoryStream bare;
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bare.Write(signature, 8);
    // From the end there would be no bytes left to read, and the check would fail without having
    // seen the signature.
    bare.SetPosition(0);
    EXPECT_FALSE(probe.RecognizeStream(bare));
}

}  // namespace
