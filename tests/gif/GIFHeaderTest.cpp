// The header, the colour maps and the text carried in data sub-blocks.

#include <gtest/gtest.h>

#include "GIFModelTestSupport.h"

using namespace gifmodel;

namespace {

// "GIF89a", a 1x1 screen, a global table of two colours, one 1x1 frame,
// trailer.
Bytes SmallGif(const std::string& signature = "GIF89a") {
    // 0x80 announces a global table with size bits 0, which means 2^(0+1) = 2 entries: the last
    // six bytes of the list, behind the background index and the aspect ratio.
    GifBuilder gif;
    gif.Text(signature).Word(1).Word(1).Raw({0x80, 0, 0, 0, 0, 0, 255, 255, 255}).Image(0, 0, 1, 1).Trailer();
    return gif;
}

TEST(GIFHeader, SignatureIsFoundWithoutCaseAndBehindFourBytes) {
    struct Case {
        Bytes prefix;
        std::string signature;
        bool reads;
    } cases[] = {
        {{}, "GIF89a", true},
        {{}, "gif87a", true},
        {{}, "GIFxyz", true},  // version bytes are not examined
        {{1, 2, 3, 4}, "GIF89a", true},
        {{1, 2, 3, 4, 5}, "GIF89a", false},
        {{}, std::string("GI\0" "89a", 6), false},  // a zero byte ends the signature
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature + " behind " + std::to_string(c.prefix.size()));
        Bytes file = c.prefix;
        const Bytes gif = SmallGif(c.signature);
        file.insert(file.end(), gif.begin(), gif.end());
        TGIFPicture picture;
        auto stream = StreamOf(file);
        if (c.reads) {
            picture.LoadFromStream(*stream);
            EXPECT_EQ(picture.Frames().ItemCount(), 1);
        } else {
            try {
                picture.LoadFromStream(*stream);
                ADD_FAILURE() << "no error";
            } catch (const GIFException& e) {
                EXPECT_STREQ(e.what(), "Invalid GIF signature");
            }
            // After a refusal the stream is back where it began, so another reader can be tried on
            // it.
            EXPECT_EQ(stream->Position(), 0);
        }
    }
}

TEST(GIFHeader, GlobalTableSizeComesFromThePackedByte) {
    // The low three bits n stand for 2^(n+1) entries: 7 gives 256, 0 gives 2 and 2 gives 8.
    for (auto [packed, entries] : {std::pair{0x87, 256}, std::pair{0x80, 2}, std::pair{0x82, 8}}) {
        GifBuilder gif;
        gif.Text("GIF89a").Word(1).Word(1).Raw({packed, 0, 0});
        for (int i = 0; i < entries; ++i) gif.Raw({i, 255 - i, 7});
        gif.Image(0, 0, 1, 1).Trailer();
        Loaded loaded(gif);
        const TGIFColorMap& map = loaded.picture.Header().GlobalColorMap();
        ASSERT_EQ(map.ColorCount(), entries);
        // Entry i was written as (i, 255 - i, 7), so the last one has green 255 - (entries - 1) =
        // 256 - entries. Being right there, the table was read to its end.
        EXPECT_EQ(map.Triples()[entries - 1], (TGIFColorTriple{uint8_t(entries - 1), uint8_t(256 - entries), 7}));
        EXPECT_FALSE(map.Sorted());
    }
}

TEST(GIFHeader, CutShortRaisesPrematureEndOfData) {
    const Bytes file = SmallGif();
    for (size_t size : {size_t(5), size_t(10), size_t(12)}) {
        TGIFPicture picture;
        auto stream = StreamOf(Bytes(file.begin(), file.begin() + size));
        EXPECT_THROW(picture.LoadFromStream(*stream), GIFException);
    }
    GifBuilder table;
    // The 13 bytes before the table are complete, but 0x87 promises 256 entries and just one
    // follows. A global table cut short makes the load fail, unlike a file that ends inside an
    // extension.
    table.Text("GIF89a").Word(1).Word(1).Raw({0x87, 0, 0, 1, 2, 3});
    TGIFPicture picture;
    auto stream = StreamOf(table);
    try {
        picture.LoadFromStream(*stream);
        ADD_FAILURE();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Premature end of data");
    }
}

TEST(GIFHeader, ScreenBeyondTheBitmapCeilingLoadsAndFailsOnlyWhereABitmapIsMade) {
    GifBuilder gif;
    gif.Header(65535, 65535).Image(0, 0, 3, 2, {1, 0, 1, 0, 1, 0}).Image(2, 1, 3, 2).Trailer();
    Loaded loaded(gif);
    EXPECT_EQ(loaded.picture.Width(), 65535);
    ASSERT_EQ(loaded.picture.Frames().ItemCount(), 2);
    // A frame is drawn as it is; the picture of the whole screen cannot be made.
    auto target = std::make_unique<TBitmap>();
    target->SetPixelFormat(TPixelFormat::pf24bit);
    target->SetSize(6, 4);
    // The rectangle has the size of the screen, so the frame is drawn at scale 1 and its corner
    // falls on the 6x4 target. Row 1 of the frame is 0, 1, 0, hence colour 1 at x = 1 and colour 0
    // at x = 2.
    loaded.picture.Frame(0)->PaintTo(target->Canvas(), Rect(0, 0, 65535, 65535), false, false);
    EXPECT_EQ(target->Canvas().Pixels(1, 1), loaded.picture.Header().GlobalColorMap().ColorAt(1));
    EXPECT_EQ(target->Canvas().Pixels(2, 1), loaded.picture.Header().GlobalColorMap().ColorAt(0));
    for (auto make : {&TGIFPicture::ComposedBitmap, &TGIFPicture::NeedBuffer}) {
        try {
            (loaded.picture.*make)();
            ADD_FAILURE();
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), "Invalid image dimensions: the picture is too large");
        }
    }
}

// The screen descriptor and global table as written for a map of n colours.
Bytes WrittenHeader(int colors) {
    TGIFPicture picture;
    for (int i = 0; i < colors; ++i) picture.Header().GlobalColorMap().AddColor(TColor(0x010203 * (i + 1)));
    picture.SetWidth(1);
    picture.SetHeight(1);
    // A picture without frames refuses to be saved, so a 1x1 frame is needed. AddFrame takes over
    // the pointer given up by release.
    auto frame = std::make_unique<TGIFSubImage>(&picture);
    frame->ChangeBounds(0, 0, 1, 1);
    picture.AddFrame(frame.release());
    Bytes bytes = SavedBytes(picture);
    // With the signature cut off, the packed byte is at index 4, and the table, or the next block
    // if there is none, starts at index 7.
    return Bytes(bytes.begin() + 6, bytes.end());
}

TEST(GIFHeader, GlobalTableIsPaddedToAPowerOfTwo) {
    // 5 colours: 8 entries, size bits 2; 1 colour: 2 entries, size bits 0.
    Bytes five = WrittenHeader(5);
    EXPECT_EQ(five[4] & 0x87, 0x82);
    // Five colours fill 15 of the 24 table bytes. The other 9 must be zero, and the image
    // separator follows at once.
    EXPECT_EQ(Bytes(five.begin() + 7 + 15, five.begin() + 7 + 24), Bytes(9, 0));
    EXPECT_EQ(five[7 + 24], 0x2C);
    Bytes one = WrittenHeader(1);
    EXPECT_EQ(one[4] & 0x87, 0x80);
    EXPECT_EQ(one[7 + 6], 0x2C);
    Bytes none = WrittenHeader(0);
    EXPECT_EQ(none[4] & 0x80, 0);
    EXPECT_EQ(none[7], 0x2C);
}

TEST(GIFHeader, PictureWithoutFramesWritesNothing) {
    TGIFPicture picture;
    TMemoryStream stream;
    std::vector<std::pair<TProgressStage, int>> reports;
    picture.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string&) {
        reports.emplace_back(stage, percent);
    };
    try {
        picture.SaveToStream(stream);
        ADD_FAILURE();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Unsupported GIF version");
    }
    // The version is settled before the first byte is written, so the failure leaves the stream
    // empty.
    EXPECT_EQ(stream.Size(), 0);
    ASSERT_EQ(reports.size(), 2u);
    // The ending stage is reported even though saving failed, and it carries 0 percent instead of
    // 100.
    EXPECT_EQ(reports[1], std::make_pair(TProgressStage::psEnding, 0));
}

// ---------------------------------------------------------------- colour maps

struct MapFixture {
    TGIFPicture picture;
    WarningLog warnings;
    // Refers into picture, so picture has to be declared before it: members are initialised in the
    // order of their declaration.
    TGIFColorMap& map = picture.Header().GlobalColorMap();
    MapFixture() { warnings.Attach(picture); }
};

TEST(GIFColorMap, ColorAtOutsideTheMap) {
    MapFixture f;
    for (TColor c : {0x112233, 0x445566, 0x778899, 0xAABBCC}) f.map.AddColor(c);
    // An index outside a filled map gives the colour of entry 0 and a warning. An empty map has no
    // entry to fall back on, so it raises an exception.
    EXPECT_EQ(f.map.ColorAt(300), 0x112233);
    EXPECT_EQ(f.warnings.messages, std::vector<std::string>{"Invalid color index"});
    f.map.ClearColors();
    EXPECT_THROW(
        try { f.map.ColorAt(0); } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), "Color table is empty");
            throw;
        },
        GIFException);
}

TEST(GIFColorMap, CapacityGrowsInSteps) {
    // The results are 16 at first and multiples of 32 after that: 17 needs 32, and 200 needs 224,
    // not 208 or 256.
    for (auto [wanted, capacity] : {std::pair{17, 32}, {16, 16}, {200, 224}, {250, 256}, {1, 16}}) {
        MapFixture f;
        f.map.EnsureCapacity(wanted);
        EXPECT_EQ(f.map.TripleCapacity(), capacity) << wanted;
    }
}

TEST(GIFColorMap, EditsAndTheirLimits) {
    MapFixture f;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(f.map.AddColor(TColor(i)), i);
    // A pixel is a single byte, so a map holds at most 256 colours and one more is refused.
    EXPECT_THROW(f.map.AddColor(0xFFFFFF), GIFException);
    EXPECT_THROW(f.map.DeleteColor(256), GIFException);
    EXPECT_THROW(f.map.DeleteColor(-1), GIFException);
    f.map.DeleteColor(0);
    EXPECT_EQ(f.map.ColorCount(), 255);
    EXPECT_EQ(f.map.ColorAt(0), TColor(1));
    // Deleting entry 0 moved the others down by one, so colour 5 now sits at index 4. AddColorOnce
    // returns that index instead of adding the colour again.
    EXPECT_EQ(f.map.AddColorOnce(TColor(5)), 4);
}

TEST(GIFColorMap, FindColorSearchesByTheSortedFlag) {
    // The colour sits at indexes 2 and 7: last match unsorted, first sorted.
    MapFixture f;
    for (int i = 0; i < 8; ++i) f.map.AddColor(i == 2 || i == 7 ? 0x00FF00 : TColor(i));
    EXPECT_EQ(f.map.FindColor(0x00FF00), 7);
    EXPECT_EQ(f.map.FindColor(0x123456), -1);
    // Sorting by use marks the map sorted (every colour used once keeps order;
    // the background index, counted as a use, points outside the map).
    f.picture.Header().ScreenDescriptor().BackgroundIndex = 8;
    auto frame = std::make_unique<TGIFSubImage>(&f.picture);
    frame->ChangeBounds(0, 0, 8, 1);
    for (int i = 0; i < 8; ++i) frame->PixelRow(0)[i] = uint8_t(i);
    // The global map counts uses in the picture's frames, so the frame has to belong to the
    // picture before the map is sorted.
    f.picture.AddFrame(frame.release());
    EXPECT_TRUE(f.map.SortByUse());
    EXPECT_TRUE(f.map.Sorted());
    EXPECT_EQ(f.map.FindColor(0x00FF00), 2);
}

TEST(GIFColorMap, ReorderByUseRemapsPixelsAndDropsUnusedColours) {
    TGIFPicture picture;
    auto frame = std::make_unique<TGIFSubImage>(&picture);
    TGIFLocalColorMap& map = frame->LocalColorMap();
    map.AddColor(0x0000AA);  // used 5 times
    map.AddColor(0x0000BB);  // used 9 times
    map.AddColor(0x0000CC);  // unused
    frame->ChangeBounds(0, 0, 14, 1);
    // Colour 0 is used 5 times and colour 1 is used 9 times, so they swap places, and the pixels
    // must follow: 0 becomes 1 and 1 becomes 0. Without this remapping the frame would show the
    // wrong colours.
    for (int i = 0; i < 14; ++i) frame->PixelRow(0)[i] = i < 5 ? 0 : 1;
    EXPECT_TRUE(map.SortByUse());
    ASSERT_EQ(map.ColorCount(), 2);
    EXPECT_EQ(map.ColorAt(0), 0x0000BB);
    EXPECT_EQ(map.ColorAt(1), 0x0000AA);
    EXPECT_EQ(frame->PixelAt(0, 0), 1);
    EXPECT_EQ(frame->PixelAt(13, 0), 0);

    // Already in descending order of use: only the flag changes.
    TGIFPicture other;
    auto ordered = std::make_unique<TGIFSubImage>(&other);
    ordered->LocalColorMap().AddColor(1);
    ordered->LocalColorMap().AddColor(2);
    ordered->ChangeBounds(0, 0, 3, 1);
    ordered->PixelRow(0)[2] = 1;
    EXPECT_TRUE(ordered->LocalColorMap().ReorderByUse());
    EXPECT_EQ(ordered->LocalColorMap().ColorCount(), 2);
    EXPECT_EQ(ordered->PixelAt(2, 0), 1);
    EXPECT_TRUE(ordered->LocalColorMap().Sorted());
}

TEST(GIFColorMap, PaddedTriplesCoverEveryByte) {
    MapFixture f;
    // The table has 256 entries even for an empty map, so a pixel byte of any value can index it.
    EXPECT_EQ(f.map.PaddedTriples()[255], TGIFColorTriple{});
    // TColor has red in its low byte, so 0x030201 is the triple 1, 2, 3.
    f.map.AddColor(0x030201);
    const auto table = f.map.PaddedTriples();
    EXPECT_EQ(table[0], (TGIFColorTriple{1, 2, 3}));
    EXPECT_EQ(table[1], TGIFColorTriple{});
}

// ---------------------------------------------------------------- text in sub-blocks

TEST(GIFSubBlockStrings, LongLinesSplitAndZeroBytesEndALine) {
    TStringList lines;
    lines.Add(std::string(600, 'x'));
    lines.Add("");
    TMemoryStream stream;
    // The long line becomes sub-blocks of 255, 255 and 90 bytes, each behind its length byte, at
    // offsets 0, 256 and 512. The empty line adds nothing, as a length of 0 would end the data.
    WriteSubBlockStrings(stream, lines);
    const Bytes bytes = BytesOf(stream);
    ASSERT_EQ(bytes.size(), 1 + 255 + 1 + 255 + 1 + 90 + 1u);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[256], 255);
    EXPECT_EQ(bytes[512], 90);
    EXPECT_EQ(bytes.back(), 0);
    stream.SetPosition(0);
    TStringList read;
    ReadSubBlockStrings(stream, read);
    // Reading turns each sub-block into a line of its own, so the one long line comes back as
    // three.
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(read.Get(2), std::string(90, 'x'));

    auto zero = StreamOf({3, 'a', 0, 'b', 0});
    ReadSubBlockStrings(*zero, read);
    // Reading replaces what the list held, so the three earlier lines are gone. The 'b' behind the
    // zero byte is dropped.
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(read.Get(0), "a");
    auto cut = StreamOf({2, 'a', 'b'});  // no terminator: ends quietly
    ReadSubBlockStrings(*cut, read);
    EXPECT_EQ(read.Count(), 1);
}

TEST(GIFUnitRoutines, ColorBitsAndCubePalette) {
    // The result is the smallest number of bits b for which 2^b reaches the count: 5 needs 3,
    // since 2^2 = 4 is too few. One colour still takes 1 bit, and no colours take 0.
    for (auto [count, bits] : {std::pair{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {129, 8}, {256, 8}})
        EXPECT_EQ(ColorBits(count), bits) << count;
    HPALETTE cube = CreateCubePalette();
    PALETTEENTRY entries[256];
    // Six levels per channel, in steps of 51, make 6^3 = 216 entries. Index 36r + 6g + b with
    // levels 5, 2 and 1 gives 255, 102 and 51.
    ASSERT_EQ(GetPaletteEntries(cube, 0, 256, entries), 216u);
    EXPECT_EQ(entries[36 * 5 + 6 * 2 + 1].peRed, 255);
    EXPECT_EQ(entries[36 * 5 + 6 * 2 + 1].peGreen, 102);
    EXPECT_EQ(entries[36 * 5 + 6 * 2 + 1].peBlue, 51);
    DeleteObject(cube);
}

}  // namespace

TEST(GIFColorMap, LoadsTheColourTableOfTheSelectedBitmap) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf4bit);
    bitmap.SetSize(2, 2);
    MapFixture f;
    f.map.LoadFromDIBColorTable(bitmap.Canvas().Handle());
    ASSERT_EQ(f.map.ColorCount(), 16);
    // The platform's standard 16 colours: black first, white last.
    EXPECT_EQ(f.map.ColorAt(0), clBlack);
    EXPECT_EQ(f.map.ColorAt(15), clWhite);

    TBitmap trueColor;
    trueColor.SetPixelFormat(TPixelFormat::pf24bit);
    trueColor.SetSize(2, 2);
    // A 24-bit bitmap has no colour table, so loading from it empties the map instead of leaving
    // the 16 colours from before.
    f.map.LoadFromDIBColorTable(trueColor.Canvas().Handle());
    EXPECT_EQ(f.map.ColorCount(), 0);
}
