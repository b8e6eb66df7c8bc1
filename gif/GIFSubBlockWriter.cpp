// The sub-block writer of the image-data encoders.

#include "GIFSubBlockWriter.h"

#include <algorithm>
#include <cstring>

#include "GIFException.h"

int64_t TGIFStream::Read(void*, int64_t) { throw Exception(gif_messages::InvalidStreamOperation); }

int64_t TGIFStream::Write(const void*, int64_t) { throw Exception(gif_messages::InvalidStreamOperation); }

int64_t TGIFStream::Seek(int64_t, TSeekOrigin) { throw Exception(gif_messages::InvalidStreamOperation); }

TGIFWriter::~TGIFWriter() {
    if (!pending_) return;
    try {
        FlushBlock();
    } catch (...) {
    }
}

int64_t TGIFWriter::Write(const void* buffer, int64_t count) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int64_t left = count;
    while (left > 0) {
        const int take = static_cast<int>(std::min<int64_t>(left, 256 - bufferCount_));
        std::memcpy(buffer_ + bufferCount_, bytes, static_cast<size_t>(take));
        bufferCount_ += take;
        bytes += take;
        left -= take;
        // Set after each copy: a flush in the middle of a write must not
        // leave the rest of it unwritten.
        pending_ = true;
        if (bufferCount_ == 256) FlushBlock();
    }
    return count;
}

void TGIFWriter::FlushBlock() {
    pending_ = false;
    if (bufferCount_ <= 1) return;  // a zero size byte would end the data early
    buffer_[0] = static_cast<uint8_t>(bufferCount_ - 1);
    const int32_t size = bufferCount_;
    bufferCount_ = 1;
    target_.WriteBuffer(buffer_, size);
}
