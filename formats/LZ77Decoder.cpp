// Deflate data through zlib's inflate, one zlib stream per decoder.

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "GraphicCompression.h"
#include "GraphicStrings.h"

TLZ77Decoder::TLZ77Decoder(int32_t flushKind, bool resetEachCall)
    : stream_(std::make_unique<z_stream>()), flushKind_(flushKind), resetEachCall_(resetEachCall) {}

TLZ77Decoder::~TLZ77Decoder() {
    FinishDecompression();
    if (wholeStream_) libdeflate_free_decompressor(wholeStream_);
}

void TLZ77Decoder::StartDecompression() {
    // A stream still open is ended first, since clearing its record would lose the state zlib
    // allocated for it.
    FinishDecompression();
    *stream_ = z_stream{};
    if (inflateInit(stream_.get()) < 0)
        RaiseCompressionError(GraphicStrings::LZ77Error);
    // Set only after inflateInit succeeded, so a failed start leaves nothing for
    // FinishDecompression to end.
    initialized_ = true;
    inflateStatus_ = Z_OK;
}

void TLZ77Decoder::FinishDecompression() {
    // A repeated call, such as the destructor's after an explicit finish, does nothing.
    if (!initialized_)
        return;
    inflateEnd(stream_.get());
    initialized_ = false;
}

void TLZ77Decoder::Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) {
    pendingInput_ = std::max<int64_t>(packedSize, 0);
    // With resetEachCall_ each call begins a new zlib stream; otherwise the last status carries
    // over, so after Z_STREAM_END further calls return without moving either pointer.
    if (resetEachCall_)
        inflateStatus_ = initialized_ ? inflateReset(stream_.get()) : Z_STREAM_ERROR;
    else if (!initialized_)
        inflateStatus_ = Z_STREAM_ERROR;
    // The one-pass attempt moves the pointers only on success, so after a failure inflate starts
    // from the same positions and can still deliver the first part of a damaged or cut-off stream.
    if (inflateStatus_ == Z_OK && resetEachCall_ && DecompressWholeStream(source, dest, unpackedSize))
        return;
    if (inflateStatus_ != Z_OK)
        return;

    freeOutput_ = std::max<int64_t>(unpackedSize, 0);
    auto* in = static_cast<Bytef*>(source);
    auto* out = static_cast<Bytef*>(dest);
    z_stream& stream = *stream_;
    // zlib counts in 32 bits; larger buffers are handed over in pieces.
    do {
        // With 5,000,000,000 bytes pending, the first piece is 4,294,967,295 bytes; once it is
        // used up, 705,032,705 remain for the next round.
        const auto inPiece = static_cast<uInt>(std::min<int64_t>(pendingInput_, UINT_MAX));
        const auto outPiece = static_cast<uInt>(std::min<int64_t>(freeOutput_, UINT_MAX));
        stream.next_in = in;
        stream.avail_in = inPiece;
        stream.next_out = out;
        stream.avail_out = outPiece;
        inflateStatus_ = inflate(&stream, flushKind_);
        const uInt consumed = inPiece - stream.avail_in;
        const uInt produced = outPiece - stream.avail_out;
        in += consumed;
        out += produced;
        pendingInput_ -= consumed;
        freeOutput_ -= produced;
    } while (inflateStatus_ == Z_OK && pendingInput_ > 0 && freeOutput_ > 0 &&
             (stream.avail_in == 0 || stream.avail_out == 0));
    source = in;
    dest = out;
}

bool TLZ77Decoder::DecompressWholeStream(void*& source, void*& dest, int64_t unpackedSize) {
    if (!wholeStream_) wholeStream_ = libdeflate_alloc_decompressor();
    if (!wholeStream_) return false;
    size_t consumed = 0, produced = 0;
    const size_t room = static_cast<size_t>(std::max<int64_t>(unpackedSize, 0));
    // This succeeds only when the input holds the complete stream and its output fits in room;
    // output shorter than room is accepted because its size is returned in produced.
    if (libdeflate_zlib_decompress_ex(wholeStream_, source, static_cast<size_t>(pendingInput_), dest, room, &consumed,
                                      &produced) != LIBDEFLATE_SUCCESS)
        return false;
    source = static_cast<uint8_t*>(source) + consumed;
    dest = static_cast<uint8_t*>(dest) + produced;
    pendingInput_ -= static_cast<int64_t>(consumed);
    freeOutput_ = static_cast<int64_t>(room - produced);
    inflateStatus_ = Z_STREAM_END;
    return true;
}
