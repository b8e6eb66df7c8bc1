// The PNG reader's chunks and their CRC-32 checks.

#include "PNGChunkReader.h"

#include <cstring>
#include <libdeflate.h>

#include "FieldReader.h"
#include "GraphicStrings.h"
#include "ReaderBase.h"

using namespace GraphicStrings;

namespace {
// The PNG standard keeps every chunk length below 2^31.
constexpr uint32_t LargestChunk = 0x7FFFFFFF;
}  // namespace

void TPNGChunkReader::Next() {
    uint8_t bytes[8];
    stream_.ReadBuffer(bytes, 8);
    length_ = LoadU32BE(bytes);
    std::memcpy(type_.data(), bytes + 4, 4);
    // The CRC-32 of zlib's crc32, computed several bytes at a time.
    crc_ = libdeflate_crc32(0, type_.data(), 4);
}

bool TPNGChunkReader::Is(const char* type) const {
    for (int i = 0; i < 4; ++i)
        if (((type_[i] ^ static_cast<uint8_t>(type[i])) & 0xDF) != 0) return false;
    return true;
}

// A length beyond what the stream still holds would fail the read anyway;
// failing before the allocation keeps a lying header from claiming memory.
void TPNGChunkReader::CheckLength() const {
    const int64_t remaining = stream_.Size() - stream_.Position();
    if (length_ > LargestChunk || int64_t(length_) + 4 > remaining) RaiseEndOfData();
}

void TPNGChunkReader::LoadBody() {
    CheckLength();
    data_.resize(length_);
    ReadBody(data_.data());
}

void TPNGChunkReader::ReadBody(uint8_t* data) {
    CheckLength();
    if (length_ > 0) stream_.ReadBuffer(data, length_);
    uint8_t stored[4];
    stream_.ReadBuffer(stored, 4);
    crc_ = libdeflate_crc32(crc_, data, length_);
    if (crc_ != LoadU32BE(stored)) RaiseGraphicErrorFmt(InvalidCRC, {FormatPNG});
}

void TPNGChunkReader::Skip() { stream_.Seek(int64_t(length_) + 4, TSeekOrigin::soCurrent); }
