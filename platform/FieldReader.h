#pragma once
// Fields of a file header read by name in their stated byte order, from a
// byte range or from a stream, never by casting bytes to a struct. A read
// past the end of the data raises the platform's stream read error, as a
// whole-buffer stream read does, so a short header fails like a short file;
// a range reader given a message raises EInvalidGraphic with it instead, for
// formats whose records claim sizes inside a file already read.

#include <cstdint>
#include <cstring>

#include "Classes.h"
#include "SysUtils.h"

enum class TByteOrder : uint8_t { LittleEndian, BigEndian };

// Values assembled from bytes the caller has already bounded; no host byte
// order is assumed.
inline uint16_t LoadU16LE(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint16_t LoadU16BE(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t LoadU32LE(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t LoadU32BE(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline uint16_t LoadU16(const uint8_t* p, TByteOrder order) {
    return order == TByteOrder::BigEndian ? LoadU16BE(p) : LoadU16LE(p);
}
inline uint32_t LoadU32(const uint8_t* p, TByteOrder order) {
    return order == TByteOrder::BigEndian ? LoadU32BE(p) : LoadU32LE(p);
}

[[noreturn]] inline void RaiseEndOfData() { throw EReadError(platform_messages::ReadError); }

// Reads fields from a byte range it does not own.
class TFieldReader {
public:
    TFieldReader(const uint8_t* data, size_t size, TByteOrder order = TByteOrder::LittleEndian)
        : data_(data), size_(size), order_(order) {}
    TFieldReader(const uint8_t* data, size_t size, const char* endMessage,
                 TByteOrder order = TByteOrder::LittleEndian)
        : data_(data), size_(size), order_(order), endMessage_(endMessage) {}

    uint8_t U8() { return *Take(1); }
    uint16_t U16() { return LoadU16(Take(2), order_); }
    uint32_t U32() { return LoadU32(Take(4), order_); }
    int16_t S16() { return int16_t(U16()); }
    int32_t S32() { return int32_t(U32()); }
    uint16_t U16LE() { return LoadU16LE(Take(2)); }
    uint16_t U16BE() { return LoadU16BE(Take(2)); }
    uint32_t U32LE() { return LoadU32LE(Take(4)); }
    uint32_t U32BE() { return LoadU32BE(Take(4)); }
    int16_t S16LE() { return int16_t(U16LE()); }
    int32_t S32LE() { return int32_t(U32LE()); }
    void Bytes(void* target, size_t count) {
        if (count != 0) std::memcpy(target, Take(count), count);
    }
    // The next `count` bytes in place, checked to lie inside the range.
    const uint8_t* Span(size_t count) { return Take(count); }
    void Skip(size_t count) { Take(count); }

    // A reader over `count` bytes from `offset`, checked against this range,
    // with this reader's byte order and end-of-data error.
    TFieldReader Sub(size_t offset, size_t count) const {
        if (offset > size_ || count > size_ - offset) RaiseEnd();
        TFieldReader sub(*this);
        sub.data_ = data_ + offset;
        sub.size_ = count;
        sub.position_ = 0;
        return sub;
    }

    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    size_t Position() const { return position_; }
    size_t Remaining() const { return size_ - position_; }
    // Moves to an absolute position inside the range (its end included).
    void Seek(size_t position) {
        if (position > size_) RaiseEnd();
        position_ = position;
    }
    TByteOrder Order() const { return order_; }
    void SetOrder(TByteOrder order) { order_ = order; }

    [[noreturn]] void RaiseEnd() const {
        if (endMessage_ != nullptr) throw EInvalidGraphic(endMessage_);
        RaiseEndOfData();
    }

private:
    const uint8_t* Take(size_t count) {
        if (count > size_ - position_) RaiseEnd();
        const uint8_t* p = data_ + position_;
        position_ += count;
        return p;
    }

    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    TByteOrder order_;
    const char* endMessage_ = nullptr;
};

// Reads fields from the current position of a stream.
class TStreamFieldReader {
public:
    explicit TStreamFieldReader(TStream& stream, TByteOrder order = TByteOrder::LittleEndian)
        : stream_(stream), order_(order) {}

    uint8_t U8() {
        uint8_t b;
        stream_.ReadBuffer(&b, 1);
        return b;
    }
    uint16_t U16() { return LoadU16(Take<2>().bytes, order_); }
    uint32_t U32() { return LoadU32(Take<4>().bytes, order_); }
    int16_t S16() { return int16_t(U16()); }
    int32_t S32() { return int32_t(U32()); }
    uint16_t U16LE() { return LoadU16LE(Take<2>().bytes); }
    uint16_t U16BE() { return LoadU16BE(Take<2>().bytes); }
    uint32_t U32LE() { return LoadU32LE(Take<4>().bytes); }
    uint32_t U32BE() { return LoadU32BE(Take<4>().bytes); }
    void Bytes(void* target, size_t count) { stream_.ReadBuffer(target, int64_t(count)); }
    // Skips forward; skipping past the end of the stream is a read error.
    void Skip(uint64_t count) {
        Require(count);
        stream_.SetPosition(stream_.Position() + int64_t(count));
    }

    // Raises the stream read error unless `count` more bytes remain: a
    // buffer sized by a header is checked against the data before it is
    // made, so a lying header fails like the short file it is.
    void Require(uint64_t count) {
        const int64_t remaining = stream_.Size() - stream_.Position();
        if (count > uint64_t(remaining < 0 ? 0 : remaining)) RaiseEndOfData();
    }

    TStream& Stream() { return stream_; }
    TByteOrder Order() const { return order_; }
    void SetOrder(TByteOrder order) { order_ = order; }

private:
    template <size_t N>
    struct Field {
        uint8_t bytes[N];
    };
    template <size_t N>
    Field<N> Take() {
        Field<N> field;
        stream_.ReadBuffer(field.bytes, N);
        return field;
    }

    TStream& stream_;
    TByteOrder order_;
};
