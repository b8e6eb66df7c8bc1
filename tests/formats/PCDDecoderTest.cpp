// Photo CD's residual decoder on hand-built bit streams: code tables, sync
// marks, rows of each plane, and the bounds on rows, planes and samples.

#include <gtest/gtest.h>

#include <vector>

#include "PCDDecoder.h"
#include "ReaderTestSupport.h"

namespace {

using reader_test::Bytes;

// Bits written most significant first, padded with zero bits to whole
// 2048-byte sectors.
class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (used_ % 8));
            ++used_;
        }
    }
    void Bytes8(std::initializer_list<uint8_t> values) {
        for (uint8_t v : values) Put(v, 8);
    }
    // A sync mark and the row header: plane, row number, one spare bit.
    void Row(uint32_t plane, uint32_t row) {
        Put(0xFFFFFE, 24);
        Put(plane, 2);
        Put(row, 13);
        Put(0, 1);
    }
    Bytes Sectors() const {
        Bytes out = bytes_;
        out.resize((out.size() / 2048 + 1) * 2048, 0);
        return out;
    }

private:
    Bytes bytes_;
    size_t used_ = 0;
};

// One code table: "1" adds 5, "01" takes 3 away, "001" adds 100.
void PutTable(BitWriter& bits) {
    bits.Bytes8({2, 0, 0x80, 0x00, 5, 1, 0x40, 0x00, 0xFD, 2, 0x20, 0x00, 100});
}

struct Planes {
    explicit Planes(int width, int rows, uint8_t fill = 50)
        : Width(width), Rows(rows), Y(size_t(width) * rows, fill), C1(Y), C2(Y) {}
    // Decodes the stream into the planes.
    void Decode(const Bytes& stream) {
        TMemoryStream memory;
        memory.WriteBuffer(stream.data(), int64_t(stream.size()));
        memory.SetPosition(0);
        uint8_t* pointers[3] = {Y.data(), C1.data(), C2.data()};
        void* source = pointers;
        void* dest = nullptr;
        TPCDDecoder decoder(memory);
        decoder.Decompress(source, dest, Width, Rows);
    }
    int Width, Rows;
    Bytes Y, C1, C2;
};

TEST(PCDDecoder, AddsResidualsAlongTheRowsOfEachPlane) {
    BitWriter bits;
    PutTable(bits);
    bits.Row(0, 1);
    bits.Put(0b1, 1), bits.Put(0b1, 1), bits.Put(0b01, 2), bits.Put(0b001, 3);
    bits.Row(0, 3);
    bits.Put(0b01, 2);
    bits.Row(0, 4);  // the number of rows: the end
    bits.Put(0b1, 1);
    Planes planes(4, 4);
    planes.Decode(bits.Sectors());
    const Bytes want = {50, 50, 50, 50, 55, 55, 47, 150, 50, 50, 50, 50, 47, 50, 50, 50};
    EXPECT_EQ(planes.Y, want);
    EXPECT_EQ(planes.C1, Bytes(16, 50));
}

TEST(PCDDecoder, SumsAreLimitedToAByte) {
    BitWriter bits;
    PutTable(bits);
    bits.Row(0, 0);
    bits.Put(0b001, 3), bits.Put(0b001, 3), bits.Put(0b01, 2);
    bits.Row(0, 1);
    Planes planes(4, 1, 200);
    planes.Y[2] = 2;
    planes.Decode(bits.Sectors());
    EXPECT_EQ(planes.Y, (Bytes{255, 255, 0, 200}));
}

// Wider than 1536: three tables, the chroma rows at half the row number.
TEST(PCDDecoder, ChromaRowsUseTheirOwnTables) {
    BitWriter bits;
    PutTable(bits);
    bits.Bytes8({0, 0, 0x80, 0x00, 1});   // C1: "1" adds 1
    bits.Bytes8({0, 0, 0x80, 0x00, 0xFF});  // C2: "1" takes 1 away
    bits.Row(2, 3);
    bits.Put(0b11, 2);
    bits.Row(3, 2);
    bits.Put(0b1, 1);
    bits.Row(0, 2);
    bits.Put(0b1, 1);
    bits.Row(0, 4);
    Planes planes(1600, 4);
    planes.Decode(bits.Sectors());
    EXPECT_EQ(planes.C1[1600], 51);
    EXPECT_EQ(planes.C1[1601], 51);
    EXPECT_EQ(planes.C1[1602], 50);
    EXPECT_EQ(planes.C2[1600], 49);
    EXPECT_EQ(planes.Y[2 * 1600], 55);
    EXPECT_EQ(planes.C1[0], 50);
}

// With one table the chroma planes have none: their rows are skipped to the
// next sync mark.
TEST(PCDDecoder, ChromaRowsWithoutATableAreSkipped) {
    BitWriter bits;
    PutTable(bits);
    bits.Row(2, 0);
    bits.Put(0b1111, 4);
    bits.Row(0, 0);
    bits.Put(0b1, 1);
    bits.Row(0, 2);
    Planes planes(4, 2);
    planes.Decode(bits.Sectors());
    EXPECT_EQ(planes.C1, Bytes(8, 50));
    EXPECT_EQ(planes.Y[0], 55);
}

TEST(PCDDecoder, BoundsOfRowsPlanesAndCodes) {
    {
        SCOPED_TRACE("a row numbered past the last is skipped");
        BitWriter bits;
        PutTable(bits);
        bits.Row(0, 7);
        bits.Put(0b1, 1);
        bits.Row(0, 1);
        bits.Put(0b1, 1);
        bits.Row(0, 2);
        Planes planes(2, 2);
        planes.Decode(bits.Sectors());
        EXPECT_EQ(planes.Y, (Bytes{50, 50, 55, 50}));
    }
    {
        SCOPED_TRACE("residuals stop at the end of their plane");
        BitWriter bits;
        PutTable(bits);
        bits.Row(0, 1);
        for (int i = 0; i < 40; ++i) bits.Put(0b1, 1);
        bits.Row(0, 2);
        Planes planes(2, 2);
        planes.Decode(bits.Sectors());
        EXPECT_EQ(planes.Y, (Bytes{50, 50, 55, 55}));
    }
    {
        SCOPED_TRACE("a code longer than 16 bits ends decoding");
        BitWriter bits;
        bits.Bytes8({0, 16, 0x80, 0x00, 5});
        bits.Row(0, 0);
        bits.Put(0b1, 1);
        Planes planes(2, 2);
        planes.Decode(bits.Sectors());
        EXPECT_EQ(planes.Y, Bytes(4, 50));
    }
    {
        SCOPED_TRACE("plane 1 aborts");
        BitWriter bits;
        PutTable(bits);
        bits.Row(1, 0);
        Planes planes(2, 2);
        EXPECT_THROW(planes.Decode(bits.Sectors()), EAbort);
    }
    {
        SCOPED_TRACE("a stream without its end mark raises the read error");
        BitWriter bits;
        PutTable(bits);
        bits.Row(0, 0);
        bits.Put(0b1, 1);
        Planes planes(2, 2);
        EXPECT_THROW(planes.Decode(bits.Sectors()), EReadError);
    }
}

}  // namespace
