// The sub-block reader of the image-data decoder.

#include "GIFSubBlockReader.h"

#include <algorithm>
#include <cstring>

#include "GIFException.h"

namespace {

// Read-ahead starts small, since most frames of an animation hold little
// data, and doubles up to the largest chunk for big frames.
constexpr int FirstChunkSize = 512;
constexpr int LargestChunkSize = 64 * 1024;
constexpr int WarningSeverity = 1;

}  // namespace

TGIFSubBlockReader::TGIFSubBlockReader(TStream& stream, const TGIFImageDataWarning& relayWarning)
    : stream_(stream),
      relayWarning_(relayWarning),
      chunkSize_(FirstChunkSize) {}

// Returns false when the stream gives no more bytes; the chunk is then empty, and a later call
// simply tries again.
bool TGIFSubBlockReader::FillChunk() {
    // Only called once the chunk is used up, so nothing has to be kept.
    if (chunkCapacity_ < chunkSize_) {
        chunk_.reset(new uint8_t[chunkSize_]);
        chunkCapacity_ = chunkSize_;
    }
    chunkPos_ = 0;
    chunkEnd_ = static_cast<int>(stream_.Read(chunk_.get(), chunkSize_));
    // Reads ask for 512, 1024, 2048 bytes and so on, reaching 65536 at the eighth and staying
    // there.
    chunkSize_ = std::min(chunkSize_ * 2, LargestChunkSize);
    return chunkEnd_ > 0;
}

bool TGIFSubBlockReader::NextByte(uint8_t& value) {
    if (chunkPos_ == chunkEnd_ && !FillChunk()) return false;
    value = chunk_[chunkPos_++];
    return true;
}

bool TGIFSubBlockReader::ReadLeadingByte(uint8_t& value) {
    if (NextByte(value)) return true;
    // Marks the data as ended, so a following ReadPayload returns 0 at once.
    ended_ = true;
    return false;
}

// Joins the sub-blocks into one run of bytes and returns less than capacity only when the data has
// ended. A partly used sub-block carries over: with 5 bytes in it and a capacity of 3, the next
// call starts with blockLeft_ at 2.
int TGIFSubBlockReader::ReadPayload(uint8_t* dest, int capacity) {
    int copied = 0;
    while (copied < capacity && !ended_) {
        if (blockLeft_ == 0) {
            uint8_t size;
            if (!NextByte(size)) {
                ended_ = true;  // the stream ends between sub-blocks
                break;
            }
            if (size == 0) {
                ended_ = terminatorRead_ = true;
                break;
            }
            blockLeft_ = size;
        }
        if (chunkPos_ == chunkEnd_ && !FillChunk()) {
            // Only data cut off inside a sub-block is reported.
            if (relayWarning_) relayWarning_(WarningSeverity, gif_messages::PrematureEndOfData);
            ended_ = true;
            break;
        }
        // With 200 bytes left in the sub-block, 50 in the chunk and room for 120, this takes 50,
        // and the next round refills the chunk.
        const int take = std::min({blockLeft_, chunkEnd_ - chunkPos_, capacity - copied});
        std::memcpy(dest + copied, chunk_.get() + chunkPos_, static_cast<size_t>(take));
        chunkPos_ += take;
        blockLeft_ -= take;
        copied += take;
    }
    return copied;
}

// Skips what is left up to the terminator, so the stream ends up right behind the image data even
// if the decoder stopped early.
void TGIFSubBlockReader::Finish() {
    while (!ended_) {
        if (blockLeft_ > 0) {
            if (chunkPos_ == chunkEnd_ && !FillChunk()) break;
            const int take = std::min(blockLeft_, chunkEnd_ - chunkPos_);
            chunkPos_ += take;
            blockLeft_ -= take;
            continue;
        }
        uint8_t size;
        if (!NextByte(size)) break;
        if (size == 0) terminatorRead_ = true;
        ended_ = size == 0;
        blockLeft_ = size;
    }
    ended_ = true;
    blockLeft_ = 0;
    // Gives back what was read ahead: with 512 bytes in the chunk and 300 used, the stream moves
    // back by 212.
    if (chunkEnd_ > chunkPos_) stream_.Seek(chunkPos_ - chunkEnd_, TSeekOrigin::soCurrent);
    chunkPos_ = chunkEnd_ = 0;
}
