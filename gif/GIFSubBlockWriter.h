#pragma once
// Write-only stream adapters that pack what the encoders produce into GIF
// data sub-blocks: a size byte followed by at most 255 data bytes.

#include <cstdint>

#include "Classes.h"

// The base adapter: a target stream (not owned) and a 256-byte buffer whose
// byte 0 is kept for the size byte. It can be neither read nor positioned,
// and writing needs the packing of TGIFWriter: each raises Exception
// "Invalid stream operation".
class TGIFStream : public TStream {
public:
    explicit TGIFStream(TStream& target) : target_(target) {}
    TGIFStream(const TGIFStream&) = delete;
    TGIFStream& operator=(const TGIFStream&) = delete;
    std::string ClassName() const override { return "TGIFStream"; }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

protected:
    TStream& target_;
    uint8_t buffer_[256];
    int32_t bufferCount_ = 1;  // bytes in use, the size byte included
};

// Collects written bytes and passes them on as sub-blocks of 255 data bytes;
// the last, shorter one goes out with FlushBlock or when the writer is
// destroyed. No empty sub-block is ever written.
class TGIFWriter : public TGIFStream {
public:
    explicit TGIFWriter(TStream& target) : TGIFStream(target) {}
    // Writes a pending sub-block. Errors of the target are dropped here, since
    // this only happens while another exception unwinds: the encoder flushes
    // explicitly on its normal path.
    ~TGIFWriter() override;
    std::string ClassName() const override { return "TGIFWriter"; }

    int64_t Write(const void* buffer, int64_t count) override;
    // One byte, as Write with a count of 1 does, without the virtual call.
    void WriteByte(uint8_t value) {
        pending_ = true;
        buffer_[bufferCount_++] = value;
        if (bufferCount_ == 256) FlushBlock();
    }
    // Writes the collected bytes as one sub-block through the target's
    // WriteBuffer, which raises EWriteError when the target takes fewer.
    void FlushBlock();

private:
    bool pending_ = false;
};
