#pragma once
// Reads the data sub-blocks of one frame's image data and hands their payload
// on as one contiguous run of bytes, without the size bytes.
//
// The stream is read ahead in growing chunks (one virtual read per chunk, not
// two per sub-block); Finish puts the stream back right after the last byte
// really used, so the next block is read in step.

#include <cstdint>
#include <memory>

#include "Classes.h"
#include "GIFImageData.h"

class TGIFSubBlockReader {
public:
    TGIFSubBlockReader(TStream& stream, const TGIFImageDataWarning& relayWarning);
    TGIFSubBlockReader(const TGIFSubBlockReader&) = delete;
    TGIFSubBlockReader& operator=(const TGIFSubBlockReader&) = delete;

    // The byte in front of the sub-blocks; false at the end of the stream.
    bool ReadLeadingByte(uint8_t& value);
    // Copies up to `capacity` payload bytes to `dest` and returns how many;
    // 0 once the terminator or the end of the stream has been met. A
    // sub-block cut short by the end of the stream relays "Premature end of
    // data" and gives the bytes that are there.
    int ReadPayload(uint8_t* dest, int capacity);
    // The zero-size sub-block has been read: the data ended in good order.
    bool TerminatorRead() const { return terminatorRead_; }
    // Skips what is left of the sub-blocks up to and including the terminator
    // (or to the end of the stream) and sets the stream position right after
    // the bytes consumed.
    void Finish();

private:
    bool FillChunk();
    bool NextByte(uint8_t& value);

    TStream& stream_;
    const TGIFImageDataWarning& relayWarning_;
    std::unique_ptr<uint8_t[]> chunk_;
    int chunkCapacity_ = 0;
    int chunkSize_;  // of the next read
    int chunkPos_ = 0;
    int chunkEnd_ = 0;
    int blockLeft_ = 0;  // payload bytes of the current sub-block not yet taken
    bool ended_ = false;
    bool terminatorRead_ = false;
};
