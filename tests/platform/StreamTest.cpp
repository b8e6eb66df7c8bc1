/*
 * Checks that memory and file streams behave alike, then what is particular to each. The
 * parameterised tests run once per kind against a TStream reference; the later ones cover loading,
 * saving, opening errors and the file stream's read buffer. Its central check drives a file and a
 * memory stream through the same random operations and compares them after every step. Files live
 * in a temporary folder that is removed when its owner goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "Classes.h"

namespace {

// Owns a folder for the length of a scope and deletes it with all its contents. Streams on files
// inside it should be declared after it, so that they close first.
class TemporaryFolder {
public:
    TemporaryFolder() {
        char pattern[] = "/tmp/tavrelin-stream-XXXXXX";
        // Throws because the framework's fatal assertions cannot be used in a constructor.
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path_); }
    // Builds a path and creates nothing. An empty name gives the folder itself with a trailing
    // slash, which the open error test relies on.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The same contract holds for every stream kind.
class AnyStream : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // Converted to std::string so that the characters are compared, not the pointers. Any
        // parameter other than "memory" selects the file stream.
        if (std::string(GetParam()) == "memory") stream_ = std::make_unique<TMemoryStream>();
        else stream_ = std::make_unique<TFileStream>(folder_.File("s.bin"), fmCreate);
    }
    // Declared before stream_, as members are destroyed in reverse order: the file is closed
    // before its folder is removed.
    TemporaryFolder folder_;
    std::unique_ptr<TStream> stream_;
};

TEST_P(AnyStream, SeeksFromEachOriginAndReadsWhatWasWritten) {
    TStream& s = *stream_;
    s.WriteBuffer("0123456789", 10);
    EXPECT_EQ(s.Position(), 10);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Seek(2, TSeekOrigin::soBeginning), 2);
    EXPECT_EQ(s.Seek(3, TSeekOrigin::soCurrent), 5);
    // The size is 10, so 2 before the end is 8, and the read of 8 bytes below finds only "89".
    EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 8);
    char buffer[8] = {};
    EXPECT_EQ(s.Read(buffer, 8), 2);  // a short read, no exception
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(s.Read(buffer, 8), 0);
    s.SetPosition(4);
    // Overwrites bytes 4 and 5 without inserting, so the content becomes "0123ab6789".
    s.WriteBuffer("ab", 2);
    s.SetPosition(0);
    s.ReadBuffer(buffer, 8);
    EXPECT_EQ(std::string(buffer, 8), "0123ab67");
}

TEST_P(AnyStream, SeekingPastTheEndIsAllowedAndReadsNothing) {
    TStream& s = *stream_;
    s.WriteBuffer("abc", 3);
    const int64_t far = 5'000'000'000LL;  // beyond 32 bits
    EXPECT_EQ(s.Seek(far, TSeekOrigin::soBeginning), far);
    EXPECT_EQ(s.Position(), far);
    char c = 0;
    EXPECT_EQ(s.Read(&c, 1), 0);
    EXPECT_EQ(s.Size(), 3);  // seeking alone does not grow it
    // The size is 3 here: bytes 3 to 5 become zeros and the z lands at index 6, making 7 bytes.
    s.SetPosition(6);
    s.WriteBuffer("z", 1);  // writing there fills the gap with zeros
    EXPECT_EQ(s.Size(), 7);
    char all[7];
    s.SetPosition(0);
    s.ReadBuffer(all, 7);
    // memcmp with a length, because a string comparison would stop at the first zero of the gap.
    EXPECT_EQ(std::memcmp(all, "abc\0\0\0z", 7), 0);
}

TEST_P(AnyStream, ReadBufferRaisesOnAShortCount) {
    TStream& s = *stream_;
    s.WriteBuffer("abc", 3);
    // From position 1 two bytes remain, fewer than the four requested. Read would return 2 here,
    // but ReadBuffer treats that as an error.
    s.SetPosition(1);
    char buffer[4];
    try {
        s.ReadBuffer(buffer, 4);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Erreur de lecture du flux");
    }
    s.SetPosition(0);
    s.ReadBuffer(buffer, 0);  // nothing asked, nothing to fail
}

TEST_P(AnyStream, SetSizeTruncatesAndKeepsThePositionInside) {
    TStream& s = *stream_;
    s.WriteBuffer("abcdef", 6);
    // The position was 6 and is pulled back to the new end, 2.
    s.SetSize(2);
    EXPECT_EQ(s.Size(), 2);
    EXPECT_EQ(s.Position(), 2);
    char c;
    EXPECT_EQ(s.Read(&c, 1), 0);
}

TEST_P(AnyStream, CopyFromCopiesACountOrTheWholeSource) {
    TMemoryStream source;
    source.WriteBuffer("hello world", 11);
    // Position 6 is the start of "world", so the counted copy takes the five bytes from there.
    source.SetPosition(6);
    stream_->CopyFrom(source, 5);
    stream_->CopyFrom(source, 0);  // 0: all of it, from its start
    // 5 bytes from the first copy and all 11 from the second. The second ignores that the source
    // already stood at its end.
    EXPECT_EQ(stream_->Size(), 16);
    char all[16];
    stream_->SetPosition(0);
    stream_->ReadBuffer(all, 16);
    EXPECT_EQ(std::string(all, 16), "worldhello world");
    // One byte is left for a request of five, so the copy raises the read error of the source.
    source.SetPosition(10);
    EXPECT_THROW(stream_->CopyFrom(source, 5), EReadError);
}

// Each string reaches SetUp through GetParam, and every TEST_P above runs once for each.
INSTANTIATE_TEST_SUITE_P(Kinds, AnyStream, ::testing::Values("memory", "file"));

TEST(MemoryStream, ANegativeSizeEmptiesItWithoutMovingBeforeTheStart) {
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    s.SetSize(-1);
    char c;
    EXPECT_EQ(s.Read(&c, 1), 0);  // before asking the position, which would repair it
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
}

TEST(MemoryStream, SavesAndLoadsFiles) {
    TemporaryFolder folder;
    TMemoryStream out;
    out.WriteBuffer("GIF89a", 6);
    out.SaveToFile(folder.File("a.gif"));
    TMemoryStream in;
    in.LoadFromFile(folder.File("a.gif"));
    // Loading leaves the position at the start, so a reader can begin without seeking.
    EXPECT_EQ(in.Position(), 0);
    ASSERT_EQ(in.Size(), 6);
    EXPECT_EQ(std::memcmp(in.Memory(), "GIF89a", 6), 0);
}

TEST(FileStream, OpenErrorsNameTheFile) {
    TemporaryFolder folder;
    struct Case {
        std::string name;
        uint16_t mode;
        std::string message;
    };
    const std::string missing = folder.File("missing.gif");
    // The parent folder "no" does not exist, and creating a file must not create it.
    const std::string noFolder = folder.File("no/such.gif");
    const Case cases[] = {
        {missing, fmOpenRead | fmShareDenyWrite, "Impossible d'ouvrir le fichier " + missing},
        {folder.File(""), fmOpenRead, "Impossible d'ouvrir le fichier " + folder.File("")},  // a folder
        {noFolder, fmCreate, "Impossible de créer le fichier " + noFolder},
    };
    for (const Case& c : cases) {
        try {
            TFileStream stream(c.name, c.mode);
            ADD_FAILURE() << c.name;
        } catch (const EStreamError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // The loop above catches the common base class; these two lines pin the specific types. The
    // inner parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_THROW((TFileStream{missing, fmOpenRead}), EFOpenError);
    EXPECT_THROW((TFileStream{noFolder, fmCreate}), EFCreateError);
}

TEST(FileStream, ReadOnlyRefusesWritesAndCreateTruncates) {
    TemporaryFolder folder;
    const std::string name = folder.File("a.bin");
    {
        // The block ends the stream's life, so the file is closed before it is opened again below.
        TFileStream created(name, fmCreate);
        created.WriteBuffer("abcdef", 6);
    }
    {
        TFileStream reader(name, fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(reader.Size(), 6);
        EXPECT_THROW(reader.WriteBuffer("x", 1), EWriteError);
    }
    // Opening with fmCreate on the existing six-byte file empties it.
    TFileStream again(name, fmCreate);
    EXPECT_EQ(again.Size(), 0);
}

// A random run of writes, reads of every size (around and beyond the read
// buffer), seeks from each origin and size changes gives the file stream what
// it gives a memory stream: the same bytes, counts, positions and sizes.
TEST(FileStream, BufferedReadsKeepTheStreamsSemantics) {
    TemporaryFolder folder;
    TFileStream file(folder.File("mixed.bin"), fmCreate);
    TMemoryStream memory;
    // A fixed start makes every run the same, so a failing step can be reproduced.
    uint32_t random = 12345;
    auto next = [&](uint32_t bound) {
        // Unsigned arithmetic wraps modulo 2^32 by definition. The low eight bits are dropped
        // below because they repeat quickly in this kind of generator.
        random = random * 1103515245u + 12345u;
        return (random >> 8) % bound;
    };
    // The list must keep nine entries to match next(9), and its largest size must fit the
    // 300000-byte vectors.
    const int64_t sizes[] = {1, 2, 7, 100, 4096, 65535, 65536, 65537, 200000};
    std::vector<uint8_t> bytes(300000), fromFile(300000), fromMemory(300000);
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const int64_t size = sizes[next(9)];
        // Two cases in six write, two read and one seeks. The last resizes one time in ten and
        // otherwise does nothing.
        switch (next(6)) {
            case 0:
            case 1: {
                for (int64_t i = 0; i < size; ++i) bytes[size_t(i)] = uint8_t(next(256));
                ASSERT_EQ(file.Write(bytes.data(), size), memory.Write(bytes.data(), size));
                break;
            }
            case 2:
            case 3: {
                const int64_t a = file.Read(fromFile.data(), size), b = memory.Read(fromMemory.data(), size);
                // The counts are compared first, because the byte comparison below uses a as its
                // length for both buffers.
                ASSERT_EQ(a, b);
                ASSERT_EQ(0, std::memcmp(fromFile.data(), fromMemory.data(), size_t(a)));
                break;
            }
            case 4: {
                const TSeekOrigin origin = TSeekOrigin(next(3));
                // Gives offsets from -300000 to 299999, so seeks land before the start, inside the
                // data and past the end.
                const int64_t offset = int64_t(next(2 * 300000)) - 300000;
                // A memory stream stops at its start; a file refuses to go before it.
                const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                                     : origin == TSeekOrigin::soCurrent ? memory.Position()
                                                                        : memory.Size();
                // The memory stream is left alone here, so the position check after the switch
                // also shows that the refused seek did not move the file.
                if (base + offset < 0) {
                    EXPECT_EQ(file.Seek(offset, origin), -1);
                    break;
                }
                ASSERT_EQ(file.Seek(offset, origin), memory.Seek(offset, origin));
                break;
            }
            default:
                if (next(10) == 0) {
                    // May shrink or grow the streams, with the position on either side of the new
                    // end.
                    const int64_t newSize = next(300000);
                    file.SetSize(newSize);
                    memory.SetSize(newSize);
                }
                break;
        }
        ASSERT_EQ(file.Position(), memory.Position());
        ASSERT_EQ(file.Size(), memory.Size());
    }
}

TEST(FileStream, WritesAfterReadsLandAtThePosition) {
    TemporaryFolder folder;
    const std::string name = folder.File("w.bin");
    {
        TFileStream created(name, fmCreate);
        created.WriteBuffer("abcdefgh", 8);
    }
    TFileStream stream(name, fmOpenReadWrite);
    char got[8] = {};
    // The stream may have fetched more than 3 bytes from the file, yet the write below must land
    // at position 3 and not where that fetch ended.
    ASSERT_EQ(stream.Read(got, 3), 3);
    stream.WriteBuffer("XY", 2);
    // The write ended at position 5, so three of the eight bytes are left to read.
    ASSERT_EQ(stream.Read(got, 8), 3);
    EXPECT_EQ(std::string(got, 3), "fgh");
    stream.SetPosition(0);
    ASSERT_EQ(stream.Read(got, 8), 8);
    EXPECT_EQ(std::string(got, 8), "abcXYfgh");
    // Another stream on the file sees the written bytes.
    TFileStream other(name, fmOpenRead);
    // The first stream is still open, so its write must have reached the file and not wait for the
    // stream to close.
    ASSERT_EQ(other.Read(got, 8), 8);
    EXPECT_EQ(std::string(got, 8), "abcXYfgh");
}

// The kernel's count of read calls of this process.
int64_t ReadCalls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = -1;
    // Each line is a name and a number. The result is -1 when the file cannot be opened or holds
    // no such line, and the caller skips its test then.
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

TEST(FileStream, SmallReadsCostOneSystemCallPerBuffer) {
    TemporaryFolder folder;
    const std::string name = folder.File("chunks.bin");
    {
        TFileStream created(name, fmCreate);
        // 1048576 bytes, so the loop below stays clear of the end: 40000 reads of 12 bytes, less
        // 5715 steps back of 5, finish at 451425.
        std::vector<uint8_t> data(1 << 20, 0x5A);
        created.WriteBuffer(data.data(), int64_t(data.size()));
    }
    if (ReadCalls() < 0) GTEST_SKIP() << "no read counts in /proc/self/io";
    TFileStream stream(name, fmOpenRead | fmShareDenyWrite);
    // Taken after the stream is opened, so the cost of opening is not counted.
    const int64_t before = ReadCalls();
    // Like a reader of many small chunks: a few bytes, a look at the size and
    // the position, a step back now and then.
    uint8_t bytes[12];
    for (int i = 0; i < 40000; ++i) {
        stream.ReadBuffer(bytes, 12);
        ASSERT_GE(stream.Size() - stream.Position(), 0);
        // At least 12 bytes have been read by now, so the step cannot pass the start. It must not
        // discard the buffer, or each one would cost another system call.
        if (i % 7 == 0) stream.Seek(-5, TSeekOrigin::soCurrent);
    }
    // About 460 KB read: eight buffers' worth (the count also holds the
    // test's own reads of /proc).
    EXPECT_LT(ReadCalls() - before, 30);
}

}  // namespace
