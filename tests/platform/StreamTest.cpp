#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "Classes.h"

namespace {

class TemporaryFolder {
public:
    TemporaryFolder() {
        char pattern[] = "/tmp/tavrelin-stream-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The same contract holds for every stream kind.
class AnyStream : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::string(GetParam()) == "memory") stream_ = std::make_unique<TMemoryStream>();
        else stream_ = std::make_unique<TFileStream>(folder_.File("s.bin"), fmCreate);
    }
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
    EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 8);
    char buffer[8] = {};
    EXPECT_EQ(s.Read(buffer, 8), 2);  // a short read, no exception
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(s.Read(buffer, 8), 0);
    s.SetPosition(4);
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
    s.SetPosition(6);
    s.WriteBuffer("z", 1);  // writing there fills the gap with zeros
    EXPECT_EQ(s.Size(), 7);
    char all[7];
    s.SetPosition(0);
    s.ReadBuffer(all, 7);
    EXPECT_EQ(std::memcmp(all, "abc\0\0\0z", 7), 0);
}

TEST_P(AnyStream, ReadBufferRaisesOnAShortCount) {
    TStream& s = *stream_;
    s.WriteBuffer("abc", 3);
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
    s.SetSize(2);
    EXPECT_EQ(s.Size(), 2);
    EXPECT_EQ(s.Position(), 2);
    char c;
    EXPECT_EQ(s.Read(&c, 1), 0);
}

TEST_P(AnyStream, CopyFromCopiesACountOrTheWholeSource) {
    TMemoryStream source;
    source.WriteBuffer("hello world", 11);
    source.SetPosition(6);
    stream_->CopyFrom(source, 5);
    stream_->CopyFrom(source, 0);  // 0: all of it, from its start
    EXPECT_EQ(stream_->Size(), 16);
    char all[16];
    stream_->SetPosition(0);
    stream_->ReadBuffer(all, 16);
    EXPECT_EQ(std::string(all, 16), "worldhello world");
    source.SetPosition(10);
    EXPECT_THROW(stream_->CopyFrom(source, 5), EReadError);
}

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
    EXPECT_THROW((TFileStream{missing, fmOpenRead}), EFOpenError);
    EXPECT_THROW((TFileStream{noFolder, fmCreate}), EFCreateError);
}

TEST(FileStream, ReadOnlyRefusesWritesAndCreateTruncates) {
    TemporaryFolder folder;
    const std::string name = folder.File("a.bin");
    {
        TFileStream created(name, fmCreate);
        created.WriteBuffer("abcdef", 6);
    }
    {
        TFileStream reader(name, fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(reader.Size(), 6);
        EXPECT_THROW(reader.WriteBuffer("x", 1), EWriteError);
    }
    TFileStream again(name, fmCreate);
    EXPECT_EQ(again.Size(), 0);
}

}  // namespace
