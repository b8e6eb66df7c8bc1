#pragma once
// Reads named little-endian fields from a byte range; a read past the end of
// the range raises EInvalidGraphic with the reader's message, so a record or
// header that claims more than it holds fails cleanly.

#include <cstddef>
#include <cstdint>
#include <string>

#include "SysUtils.h"

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size, const char* message)
        : data_(data), size_(size), message_(message) {}

    size_t Size() const { return size_; }
    size_t Position() const { return position_; }
    size_t Remaining() const { return size_ - position_; }
    const uint8_t* Data() const { return data_; }

    void Seek(size_t position) {
        if (position > size_) Fail();
        position_ = position;
    }
    void Skip(size_t count) { Seek(Require(count) + count); }

    uint8_t u8() { return data_[Require(1)]; }
    uint16_t u16le() {
        size_t at = Require(2);
        return static_cast<uint16_t>(data_[at] | (data_[at + 1] << 8));
    }
    int16_t s16le() { return static_cast<int16_t>(u16le()); }
    uint32_t u32le() {
        size_t at = Require(4);
        return static_cast<uint32_t>(data_[at]) | (static_cast<uint32_t>(data_[at + 1]) << 8) |
               (static_cast<uint32_t>(data_[at + 2]) << 16) | (static_cast<uint32_t>(data_[at + 3]) << 24);
    }
    int32_t s32le() { return static_cast<int32_t>(u32le()); }
    // `count` bytes starting at the current position, which moves past them.
    const uint8_t* Bytes(size_t count) {
        size_t at = Require(count);
        position_ = at + count;
        return data_ + at;
    }

    // A reader over `count` bytes from `offset`, checked against this range.
    ByteReader Sub(size_t offset, size_t count) const {
        if (offset > size_ || count > size_ - offset) Fail();
        return ByteReader(data_ + offset, count, message_);
    }

    [[noreturn]] void Fail() const { throw EInvalidGraphic(message_); }

private:
    // Checks that `count` bytes remain; returns the position and advances it.
    size_t Require(size_t count) {
        if (count > size_ - position_) Fail();
        size_t at = position_;
        position_ += count;
        return at;
    }

    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    const char* message_;
};
