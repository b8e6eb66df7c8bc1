#pragma once
// The chunks of a PNG file, read one after the other from a stream: each
// chunk's length and type, then its data with the CRC check, or the chunk
// skipped unread.

#include <array>
#include <cstdint>
#include <vector>

#include "Classes.h"

class TPNGChunkReader {
public:
    explicit TPNGChunkReader(TStream& stream) : stream_(stream) {}

    // Reads the next chunk's length and type; its CRC starts over the type.
    void Next();
    // The type, with bit 5 of every byte ignored, so that "IDAT" also
    // matches the same letters in lower case.
    bool Is(const char* type) const;
    // A chunk the reader must understand: bit 5 of its first letter clear.
    bool IsCritical() const { return (type_[0] & 0x20) == 0; }
    uint32_t Length() const { return length_; }

    // Reads the data into Data(), with the CRC check.
    void LoadBody();
    const std::vector<uint8_t>& Data() const { return data_; }
    // Reads the data to `data`, which holds Length() bytes, with the CRC
    // check. A length beyond what the stream still holds raises the stream
    // read error before anything is read.
    void ReadBody(uint8_t* data);
    // Passes over the data and the CRC unread and unchecked.
    void Skip();

    TStream& Stream() const { return stream_; }

private:
    void CheckLength() const;

    TStream& stream_;
    uint32_t length_ = 0;
    std::array<uint8_t, 4> type_{};
    uint32_t crc_ = 0;
    std::vector<uint8_t> data_;
};
