#pragma once
// The bytes of a picture file read from a stream in chunks, only as far as
// its reader has found that the file goes: the rest of a large stream, or a
// size field's promise, is never read, and memory is touched only for the
// bytes read. Address space for the stream's size (up to a bound) is taken
// at once, so that the bytes are never moved as they grow.

#include <cstddef>
#include <cstdint>
#include "ZeroedMemory.h"

class TStream;

class TStreamBytes {
public:
    // Reads from the stream's position on.
    explicit TStreamBytes(TStream& stream);

    // Whether the byte at `position` (counted from the start position) has
    // been read, reading on as needed. A position past the end of the stream
    // or of the bitmap ceiling is false at once, with nothing more read.
    bool Reach(size_t position);
    // Whether `count` bytes from `position` have been read.
    bool Reach(size_t position, size_t count) {
        return count == 0 || (position + count > position && Reach(position + count - 1));
    }
    const uint8_t* Data() const { return bytes_.data(); }
    // The bytes read so far.
    size_t Size() const { return bytes_.size(); }
    // The bytes the stream holds from the start position.
    uint64_t StreamSize() const { return bytes_.size() + uint64_t(left_); }

    // The first `count` bytes read (at most what was read); the stream is
    // left just after them.
    TZeroedBytes Take(size_t count);

private:
    TStream& stream_;
    int64_t start_;
    int64_t left_;
    // Grown without clearing: every byte added is read into at once.
    TZeroedBytes bytes_;
};
