#pragma once
// The decompressors of the picture readers. A reader picks a decoder class by
// the picture's compression kind and drives it through the same calls:
//
//   StartDecompression, once;
//   Decompress, once per unit of packed data (a strip, a scan line, a channel
//     row or record, a stretch of deflate data);
//   FinishDecompression, once at the end, also on the failure path;
//   then the decoder is freed.
//
// Picture files are untrusted: every Decompress is bounded on both sides. It
// never reads more than packedSize bytes at source nor writes more than
// unpackedSize units at dest, whatever the packets say. Callers pass the
// number of packed bytes they actually hold, not the number a header claims.
// The run-length decoders never raise; corrupt data yields whatever output its
// packets describe within those bounds. Clean-up (FinishDecompression and the
// destructor) never raises, so it cannot mask the error that led to it.
//
// Which decoders move the caller's pointers (each class's comment says it
// again):
//
//   decoder          source                       dest
//   Targa            past the packet bytes used   stays
//   PCX              past the packet bytes used   past the bytes produced
//   CUT              past the line's closing 0    stays
//   LZ77 (deflate)   past the bytes consumed      past the bytes produced
//   every other      stays                        stays
//
// The fax, JPEG-in-TIFF, ThunderScan and Photo CD decoders live in headers of
// their own that build on this one, and say the same of theirs.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes.h"
#include "SysUtils.h"

// A decompressor failure; it reaches the user as an error box, not as an
// unreadable picture.
class EGraphicCompression : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] inline void RaiseCompressionError(const std::string& message) {
    throw EGraphicCompression(message);
}

class TDecoder : public TObject {
public:
    TDecoder() = default;
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;
    std::string ClassName() const override { return "TDecoder"; }

    // Decodes the packedSize bytes at source into the buffer of unpackedSize
    // units at dest (bytes unless the class says otherwise). Whether source
    // and dest are moved is part of each class's contract. Negative sizes
    // count as 0.
    virtual void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) = 0;
    virtual void FinishDecompression() {}
    virtual void StartDecompression() {}
    // Encodes count units from source into dest and reports the bytes
    // written; only the Targa decoder encodes, every other class writes
    // nothing and leaves bytesStored alone.
    virtual void Compress(const void* source, void* dest, uint32_t count, uint32_t& bytesStored) = 0;
    virtual void StartCompression() {}
    virtual void FinishCompression() {}
};

// ---------------------------------------------------------------- run-length decoders

// Truevision Targa packets. unpackedSize counts pixels of pixelDepth bits
// (8, 15, 16, 24 or 32; any other depth decodes and encodes nothing).
// source is advanced past the packet bytes used; dest stays. A packet that
// runs past the requested pixels, or a literal cut short by the end of the
// packed bytes, is carried over: the next call goes on with its rest, so rows
// decode right even when the file's packets cross row boundaries.
// Bytes of one pixel of a Targa pixel depth: 1, 2, 3 or 4, and 0 for a depth
// the format does not know.
int TargaPixelBytes(int32_t pixelDepth);

class TTargaRLEDecoder : public TDecoder {
public:
    explicit TTargaRLEDecoder(int32_t pixelDepth);
    std::string ClassName() const override { return "TTargaRLEDecoder"; }
    void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) override;
    // Writes run packets of 2 to 128 equal pixels and literal packets of at
    // most 128 pixels. dest must hold 2 * count * pixel bytes, the worst case.
    void Compress(const void* source, void* dest, uint32_t count, uint32_t& bytesStored) override;
    int32_t PixelDepth() const { return pixelDepth_; }
    // Pixels of a packet cut at the end of the last call, which the next
    // call produces before it reads any packed byte.
    uint32_t PendingPixels() const { return pendingCount_; }

private:
    int32_t pixelDepth_;
    int pixelBytes_;
    // The rest of a packet cut at the end of the pixels wanted.
    uint32_t pendingCount_ = 0;
    bool pendingIsRun_ = false;
    uint8_t pendingPixel_[4] = {};
};

// PackBits (TIFF, Photoshop): ends when either size is used up; moves neither
// pointer.
class TPackbitsRLEDecoder : public TDecoder {
public:
    std::string ClassName() const override { return "TPackbitsRLEDecoder"; }
    void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) override;
    void Compress(const void*, void*, uint32_t, uint32_t&) override {}
};

// ZSoft PCX: ends when unpackedSize bytes are produced or the packed bytes
// are used up. source is moved past the packed bytes used and dest past the
// bytes produced, so that a reader can decode row by row from chunks of the
// file: a run cut at the end of the output goes on in the next call, and a
// run whose value byte is not in this call's packed bytes stays unread.
class TPCXRLEDecoder : public TDecoder {
public:
    std::string ClassName() const override { return "TPCXRLEDecoder"; }
    void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) override;
    void Compress(const void*, void*, uint32_t, uint32_t&) override {}

private:
    uint32_t pendingCount_ = 0;  // the rest of a run cut at the end of the output
    uint8_t pendingValue_ = 0;
};

// SGI: sampleBits 8 works on bytes, any other value on big-endian 16-bit
// units, which stay big-endian in the output. unpackedSize counts samples.
// Ends at a packet of count 0 or at either bound; moves neither pointer.
class TSGIRLEDecoder : public TDecoder {
public:
    explicit TSGIRLEDecoder(uint8_t sampleBits) : sampleBits_(sampleBits) {}
    std::string ClassName() const override { return "TSGIRLEDecoder"; }
    void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) override;
    void Compress(const void*, void*, uint32_t, uint32_t&) override {}
    uint8_t SampleBits() const { return sampleBits_; }

private:
    uint8_t sampleBits_;
};

// Dr. Halo CUT: one call decodes one line (a 2-byte count, not used, then
// packets up to a 0 byte) and advances source past that 0, to the next line.
// Output beyond unpackedSize is dropped while the line is still read to its
// end; packedSize (the bytes left in the caller's buffer) bounds the line.
class TCUTRLEDecoder : public TDecoder {
public:
    std::string ClassName() const override { return "TCUTRLEDecoder"; }
    void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) override;
    void Compress(const void*, void*, uint32_t, uint32_t&) override {}
};

// Paint Shop Pro channels: ends when the packed bytes are used up or the
// output is full; moves neither pointer.
class TPSPRLEDecoder : public TDecoder {
public:
    std::string ClassName() const override { return "TPSPRLEDecoder"; }
    void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) override;
    void Compress(const void*, void*, uint32_t, uint32_t&) override {}
};

// Alias/Wavefront RLA channel records: ends when the packed bytes are used up
// or the output is full; moves neither pointer.
class TRLADecoder : public TDecoder {
public:
    std::string ClassName() const override { return "TRLADecoder"; }
    void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) override;
    void Compress(const void*, void*, uint32_t, uint32_t&) override {}
};

// ---------------------------------------------------------------- deflate

struct z_stream_s;
struct libdeflate_decompressor;

// Deflate data through zlib's inflate. flushKind is zlib's flush argument for
// every inflate call (1 partial flush, 4 finish); with resetEachCall every
// Decompress starts a new deflate stream (TIFF strips). Decompress moves
// source and dest past what was consumed and produced and never raises: a
// corrupt stream, or a call before StartDecompression, leaves a negative
// InflateStatus. Once the status is not 0 (end of stream or error), later
// calls decode nothing unless each call resets. With resetEachCall a whole
// stream that fits the output is decoded by libdeflate in one go; any other
// goes through inflate, which keeps the output of a damaged or longer one.
class TLZ77Decoder : public TDecoder {
public:
    TLZ77Decoder(int32_t flushKind, bool resetEachCall);
    ~TLZ77Decoder() override;
    std::string ClassName() const override { return "TLZ77Decoder"; }

    void Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) override;
    // Raises EGraphicCompression "LZ77 decompression error." when zlib cannot
    // set up the stream.
    void StartDecompression() override;
    // Releases the stream; does nothing when it was never set up.
    void FinishDecompression() override;
    void Compress(const void*, void*, uint32_t, uint32_t&) override {}

    // 0 more to come, 1 end of the deflate stream, negative a zlib error.
    int32_t InflateStatus() const { return inflateStatus_; }
    // Packed bytes of the last call not yet consumed.
    int64_t PendingInput() const { return pendingInput_; }
    // Output space of the last call not yet filled.
    int64_t FreeOutput() const { return freeOutput_; }

private:
    bool DecompressWholeStream(void*& source, void*& dest, int64_t unpackedSize);

    std::unique_ptr<z_stream_s> stream_;
    libdeflate_decompressor* wholeStream_ = nullptr;  // owned
    bool initialized_ = false;
    int32_t inflateStatus_ = 0;
    int32_t flushKind_;
    bool resetEachCall_;
    int64_t pendingInput_ = 0;
    int64_t freeOutput_ = 0;
};
