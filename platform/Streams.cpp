/*
 * Moves bytes between callers and files or memory through one stream interface. TStream builds its
 * exact-count transfers and CopyFrom on the Read, Write and Seek of the concrete stream, turning a
 * short count into an exception. TFileStream keeps its own position_ and passes it to each
 * positioned system call; small reads go through a read-ahead buffer that must be dropped before
 * the file is changed. TMemoryStream keeps its bytes in data_ and loads or saves them through any
 * other TStream.
 */
#include "Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Measures by seeking to the end, then puts the position back. TFileStream overrides this because
// its own Seek calls Size() for soEnd.
int64_t TStream::Size() {
    int64_t position = Seek(0, TSeekOrigin::soCurrent);
    int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(int64_t) {}

// A short read throws, but the bytes that did arrive have already been consumed. A zero count
// never reaches Read, so the buffer pointer may then be null.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError(platform_messages::ReadError);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError(platform_messages::WriteError);
}

// A count of 0 means the whole source from its start; any other count copies from the source's
// current position. The return value is the resolved count, not the 0 passed in.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // Blocks are at most 65536 bytes: a count of 150000 is copied as 65536, 65536 and 18928. An
    // empty source gives an empty buffer, and the loop does not run.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)));
    for (int64_t left = count; left > 0;) {
        int64_t chunk = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
        source.ReadBuffer(buffer.data(), chunk);
        WriteBuffer(buffer.data(), chunk);
        left -= chunk;
    }
    return count;
}

// ---------------------------------------------------------------- file stream

namespace {
// Large enough that a file of small chunks costs a call per many chunks;
// reads of a whole buffer or more bypass it.
constexpr int64_t FileBufferSize = 64 * 1024;
}  // namespace

// fmCreate is compared as a whole value first; only other modes have their low two bits read as
// the access mode. A constructor that throws runs no destructor, so a rejected descriptor is
// closed here.
TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName) {
    if (mode == fmCreate) {
        fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) throw EFCreateError(Format(platform_messages::FCreateError, {fileName}));
    } else {
        int flags = (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
        fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC);
        struct stat info {};
        // Opening a directory read-only succeeds on POSIX, so it has to be recognised and refused
        // after the open.
        if (fd_ >= 0 && (fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ < 0) throw EFOpenError(Format(platform_messages::FOpenError, {fileName}));
        // A regular file opened for reading with writers denied has its size taken once, which
        // lets Size() answer without a system call. Later changes to the file's length are not
        // noticed.
        if ((mode & 3) == fmOpenRead && (mode & fmShareDenyWrite) && S_ISREG(info.st_mode))
            fixedSize_ = static_cast<int64_t>(info.st_size);
    }
    // Pipes and terminals refuse lseek; they are then read and written sequentially, without
    // buffer or position.
    seekable_ = ::lseek(fd_, 0, SEEK_CUR) >= 0;
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

// Repeats until count bytes have arrived, since one call may return fewer. A result below count
// means end of file or an error, which the caller cannot tell apart. The offset is ignored when
// the file is not seekable.
int64_t TFileStream::ReadAt(uint8_t* buffer, int64_t count, int64_t offset) {
    int64_t total = 0;
    while (total < count) {
        const size_t wanted = static_cast<size_t>(count - total);
        ssize_t got = seekable_ ? ::pread(fd_, buffer + total, wanted, offset + total)
                                : ::read(fd_, buffer + total, wanted);
        // A signal interrupted the call before any data moved, so it is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += got;
    }
    return total;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    if (!seekable_) return ReadAt(out, count, 0);
    int64_t total = 0;
    while (total < count) {
        // Bytes left in the buffer from position_ on: with bufferStart_ 0, bufferLength_ 65536 and
        // position_ 100 that is 65436. After a seek outside the buffer one of the two tests below
        // fails and the buffer is refilled.
        const int64_t buffered = bufferStart_ + bufferLength_ - position_;
        if (position_ >= bufferStart_ && buffered > 0) {
            const int64_t n = std::min(buffered, count - total);
            std::memcpy(out + total, buffer_.get() + (position_ - bufferStart_), static_cast<size_t>(n));
            position_ += n;
            total += n;
            continue;
        }
        const int64_t wanted = count - total;
        // The remainder goes straight into the caller's memory. ReadAt has already retried until
        // the end or an error, so there is nothing to loop for.
        if (wanted >= FileBufferSize) {
            const int64_t got = ReadAt(out + total, wanted, position_);
            position_ += got;
            total += got;
            break;
        }
        if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(static_cast<size_t>(FileBufferSize));
        bufferStart_ = position_;
        bufferLength_ = ReadAt(buffer_.get(), FileBufferSize, position_);
        if (bufferLength_ == 0) break;  // the end of the file
    }
    return total;
}

// The buffer goes first, or a later Read could return the bytes from before this write. A partial
// count is returned as it is; WriteBuffer turns it into an exception.
int64_t TFileStream::Write(const void* buffer, int64_t count) {
    DropBuffer();
    int64_t total = 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (total < count) {
        const size_t left = static_cast<size_t>(count - total);
        ssize_t put = seekable_ ? ::pwrite(fd_, in + total, left, position_ + total) : ::write(fd_, in + total, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        total += put;
    }
    position_ += total;
    return total;
}

// Only position_ changes; the read buffer is kept, so a seek within it costs no new read.
// Positions past the end are accepted, and a refused seek leaves position_ as it was.
int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (!seekable_) return -1;
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                         : origin == TSeekOrigin::soCurrent ? position_
                                                            : Size();
    // As the system refuses it: no position before the start.
    if (base < 0 || base + offset < 0) return -1;
    position_ = base + offset;
    return position_;
}

int64_t TFileStream::Size() {
    if (fixedSize_ >= 0) return fixedSize_;
    struct stat info {};
    if (fstat(fd_, &info) != 0) return -1;
    return seekable_ ? static_cast<int64_t>(info.st_size) : -1;
}

// Cut-off bytes must not be served from the buffer, so it is dropped first. Growing fills the new
// part with zeros; shrinking pulls position_ back to the new end.
void TFileStream::SetSize(int64_t size) {
    DropBuffer();
    if (::ftruncate(fd_, size) != 0) throw EWriteError(platform_messages::WriteError);
    if (position_ > size) position_ = size;
}

// ---------------------------------------------------------------- memory stream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // Seek may have left position_ past the end; the difference is then negative and counts as
    // nothing available.
    int64_t available = std::max<int64_t>(0, Size() - position_);
    int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    int64_t end = position_ + count;
    // Grows only when the write passes the end: with size 10, position 12 and 4 bytes, the size
    // becomes 16, and bytes 10 and 11 come from the resize.
    if (end > Size()) data_.resize(static_cast<size_t>(end));
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

// A target before the start becomes 0 here, where TFileStream refuses it with -1.
int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position_ : Size();
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
}

void TMemoryStream::SetSize(int64_t size) {
    size = std::max<int64_t>(0, size);
    data_.resize(static_cast<size_t>(size));
    if (position_ > size) position_ = size;
}

void TMemoryStream::Clear() {
    data_.clear();
    data_.shrink_to_fit();
    position_ = 0;
}

// Replaces the contents with the whole source, whatever its position was. SetSize must come first,
// because ReadBuffer writes directly into data_.
void TMemoryStream::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    int64_t size = stream.Size();
    SetSize(size);
    stream.ReadBuffer(data_.data(), size);
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

// Writes everything from the first byte, without using or moving position_.
void TMemoryStream::SaveToStream(TStream& stream) { stream.WriteBuffer(data_.data(), Size()); }

void TMemoryStream::SaveToFile(const std::string& fileName) {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}
