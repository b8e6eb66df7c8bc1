// Huge and sparse files under the platform readers' extensions: a few
// header bytes in front of gigabytes that read as zeros. Each reader reads
// only what its format's own sizes say, so each file fails (or loads)
// within a second and a few megabytes, with the reader's own error, however
// large the file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Graphics.h"
#include "Icon.h"
#include "Jpeg.h"
#include "Metafile.h"
#include "PictureFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t GB = uint64_t(1) << 30;

struct Builder {
    Bytes bytes;
    Builder& Raw(std::initializer_list<int> values) {
        for (int v : values) bytes.push_back(uint8_t(v));
        return *this;
    }
    Builder& U16(uint32_t v) { return Raw({int(v & 0xFF), int(v >> 8 & 0xFF)}); }
    Builder& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Builder& Zeros(size_t count) {
        bytes.resize(bytes.size() + count, 0);
        return *this;
    }
    Builder& Append(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// A 1 x 1 run-length bitmap whose pixel data starts `offset` bytes into the
// file and is `dataSize` bytes long (0: up to the end of the file).
Bytes RunLengthBitmap(uint32_t offset, uint32_t dataSize) {
    Builder b;
    b.Raw({'B', 'M'}).U32(0).U32(0).U32(offset);
    b.U32(40).U32(1).U32(1).U16(1).U16(8).U32(1 /* BI_RLE8 */).U32(dataSize).U32(0).U32(0).U32(2).U32(0);
    return b.Zeros(8).bytes;
}

// An icon directory of one entry.
Bytes IconDirectory(uint32_t imageBytes, uint32_t offset) {
    Builder b;
    return b.U16(0).U16(1).U16(1).Raw({16, 16, 0, 0}).U16(1).U16(32).U32(imageBytes).U32(offset).bytes;
}

// A placeable Windows metafile header and the metafile header.
Bytes WindowsMetafileHeader() {
    Builder b;
    b.U32(0x9AC6CDD7).U16(0).U16(0).U16(0).U16(100).U16(100).U16(1440).U32(0);
    b.U16(0);  // checksum, not checked
    return b.U16(1).U16(9).U16(0x300).U32(0xFFFFFFFF).U16(0).U32(0).U16(0).bytes;
}

// An enhanced metafile header record of `size` bytes.
Bytes EnhancedMetafileHeader(uint32_t size) {
    Builder b;
    b.U32(1).U32(size).U32(0).U32(0).U32(100).U32(100).U32(0).U32(0).U32(2000).U32(2000);
    b.U32(0x464D4520).U32(0x10000).U32(0xFFFFFFFF).U32(0).U16(0).U16(0).U32(0).U32(0).U32(0);
    return b.U32(1024).U32(768).U32(320).U32(240).bytes;
}

// The JPEG fixture up to the end of its scan header, entropy-coded data
// left to follow.
Bytes JpegUpToItsScan() {
    Bytes file = picture_files::ReadFile(std::string(FIXTURE_DIR) + "/jpeg/baseline.jpg");
    for (size_t i = 0; i + 3 < file.size(); ++i) {
        if (file[i] != 0xFF || file[i + 1] != 0xDA) continue;
        const size_t end = i + 2 + size_t(file[i + 2] << 8 | file[i + 3]);
        return Bytes(file.begin(), file.begin() + long(end));
    }
    return {};
}

enum class Outcome { Loads, InvalidGraphic, ReadError };

struct HugeCase {
    const char* name;
    const char* extension;
    std::function<std::unique_ptr<TGraphic>()> make;
    Bytes head;
    uint64_t size;  // of the whole file, zeros after the head
    Outcome expected;
};

template <class Picture>
std::unique_ptr<TGraphic> Make() {
    return std::make_unique<Picture>();
}

// The peak of the resident memory is reset here and read after the load.
bool ResetPeakMemory() {
    int fd = open("/proc/self/clear_refs", O_WRONLY);
    bool ok = fd >= 0 && write(fd, "5", 1) == 1;
    if (fd >= 0) close(fd);
    return ok;
}

long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// Each case in a sparse file of its own, removed afterwards.
class SparseFile {
public:
    SparseFile(const std::string& extension, const Bytes& head, uint64_t size) {
        char pattern[] = "/tmp/tavrelin-huge-XXXXXX";
        folder_ = mkdtemp(pattern);
        path_ = folder_ + "/huge." + extension;
        int fd = open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        created_ = fd >= 0 && write(fd, head.data(), head.size()) == ssize_t(head.size()) &&
                   ftruncate(fd, off_t(size)) == 0;
        if (fd >= 0) close(fd);
    }
    ~SparseFile() {
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }
    bool Created() const { return created_; }
    const std::string& Path() const { return path_; }

private:
    std::string folder_, path_;
    bool created_ = false;
};

Outcome LoadOutcome(TGraphic& picture, const std::string& path) {
    try {
        picture.LoadFromFile(path);
    } catch (const EInvalidGraphic&) {
        return Outcome::InvalidGraphic;
    } catch (const EReadError&) {
        return Outcome::ReadError;
    }
    return Outcome::Loads;
}

const char* NameOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::Loads: return "loads";
        case Outcome::InvalidGraphic: return "EInvalidGraphic";
        case Outcome::ReadError: return "EReadError";
    }
    return "?";
}

}  // namespace

TEST(HugeFilesTest, EachReaderReadsOnlyWhatItsFormatSays) {
    const Bytes wmf = WindowsMetafileHeader();
    const HugeCase cases[] = {
        {"JPEG: no start of image", "jpg", Make<TJPEGImage>, {}, 64 * GB, Outcome::InvalidGraphic},
        {"JPEG: start of image, then zeros", "jpg", Make<TJPEGImage>, {0xFF, 0xD8}, 64 * GB, Outcome::ReadError},
        {"JPEG: frame and scan, then zeros", "jpg", Make<TJPEGImage>, JpegUpToItsScan(), 64 * GB, Outcome::ReadError},
        {"BMP: run-length data to the end", "bmp", Make<TBitmap>, RunLengthBitmap(62, 0), 64 * GB, Outcome::Loads},
        {"BMP: run-length data of 4 GB", "bmp", Make<TBitmap>, RunLengthBitmap(62, 0xFFFFFFF0), 64 * GB,
         Outcome::Loads},
        {"BMP: run-length data past the end", "bmp", Make<TBitmap>, RunLengthBitmap(0xFFFFFF00, 0), 3 * GB,
         Outcome::ReadError},
        {"ICO: image of 4 GB", "ico", Make<TIcon>, IconDirectory(0xFFFFFFFF, 22), 64 * GB, Outcome::InvalidGraphic},
        {"ICO: image 3.5 GB in", "ico", Make<TIcon>, IconDirectory(40, 0xE0000000), 64 * GB, Outcome::InvalidGraphic},
        {"ICO: image of zeros", "ico", Make<TIcon>, IconDirectory(40, 22), 64 * GB, Outcome::InvalidGraphic},
        {"WMF: records of zeros", "wmf", Make<TMetafile>, wmf, 64 * GB, Outcome::InvalidGraphic},
        {"WMF: record of 8 GB", "wmf", Make<TMetafile>, Builder{wmf}.U32(0xFFFFFFFF).U16(0x0F43).bytes, 64 * GB,
         Outcome::InvalidGraphic},
        {"EMF: records of zeros", "emf", Make<TMetafile>, EnhancedMetafileHeader(88), 64 * GB,
         Outcome::InvalidGraphic},
        {"EMF: header record of 4 GB", "emf", Make<TMetafile>, EnhancedMetafileHeader(0xFFFFFFFC), 64 * GB,
         Outcome::InvalidGraphic},
    };
    for (const HugeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SparseFile file(c.extension, c.head, c.size);
        ASSERT_TRUE(file.Created());
        std::unique_ptr<TGraphic> picture = c.make();
        const bool measured = ResetPeakMemory();
        const long before = StatusKilobytes("VmRSS:");
        const auto started = std::chrono::steady_clock::now();
        const Outcome outcome = LoadOutcome(*picture, file.Path());
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_STREQ(NameOf(outcome), NameOf(c.expected));
        EXPECT_LT(elapsed, std::chrono::seconds(1));
        if (measured) {
            EXPECT_LT(StatusKilobytes("VmHWM:") - before, 16 * 1024) << "kB more at the peak";
        }
    }
}
