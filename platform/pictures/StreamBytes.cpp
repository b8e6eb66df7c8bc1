#include "StreamBytes.h"

#include <algorithm>

#include "CheckedSize.h"
#include "Classes.h"

namespace {
constexpr int64_t ChunkBytes = 64 * 1024;
// The most address space taken ahead; a larger file grows past it.
constexpr int64_t ReservedBytes = int64_t(64) << 20;
}  // namespace

TStreamBytes::TStreamBytes(TStream& stream)
    : stream_(stream), start_(stream.Position()), left_(std::max<int64_t>(stream.Size() - start_, 0)) {}

bool TStreamBytes::Reach(size_t position) {
    if (position < bytes_.size()) return true;
    // A position the stream or the ceiling cannot hold is refused before
    // anything more is read.
    if (position >= size_t(MaxBitmapBytes) || position - bytes_.size() >= uint64_t(left_)) return false;
    // Fresh allocator pages cost nothing until they are read into.
    if (bytes_.capacity() == 0)
        bytes_.reserve(size_t(std::min({int64_t(StreamSize()), ReservedBytes, MaxBitmapBytes})));
    while (bytes_.size() <= position) {
        const int64_t step = std::max<int64_t>(ChunkBytes, int64_t(position + 1 - bytes_.size()));
        const int64_t chunk = std::min({step, left_, MaxBitmapBytes - int64_t(bytes_.size())});
        const size_t old = bytes_.size();
        bytes_.resize(old + size_t(chunk));
        stream_.ReadBuffer(bytes_.data() + old, chunk);
        left_ -= chunk;
    }
    return true;
}

TZeroedBytes TStreamBytes::Take(size_t count) {
    bytes_.resize(std::min(count, bytes_.size()));
    // A file inside a larger stream keeps no address space beyond itself.
    if (bytes_.capacity() - bytes_.size() > size_t(ChunkBytes)) bytes_.shrink_to_fit();
    stream_.SetPosition(start_ + int64_t(bytes_.size()));
    return std::move(bytes_);
}
