// The LZW decoder of GIF image data: variable-width codes of at most 12 bits,
// least significant bit first, with a clear code and an end code.
//
// The string of every table entry is the previous string followed by one
// pixel, and that previous string has just been written to the output. So an
// entry is kept as the place and length of one occurrence of its string in
// the pixels already decoded, and decoding a code copies that run forward,
// like an LZ77 match: no pixel stack, no chain walk, and an entry can only
// point backwards into finished pixels. Interlaced rows are decoded in the
// order they arrive and moved to their places afterwards.

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "GIFException.h"
#include "GIFImageData.h"
#include "GIFInterlace.h"
#include "GIFSubBlockReader.h"

namespace {

constexpr int TableSize = 4096;  // codes never exceed 12 bits
constexpr int PayloadCapacity = 4096;
constexpr int WarningSeverity = 1;

enum class TDecodeEnd { AllPixels, EndCode, DataExhausted, DamagedCode };

// The bits not yet used as codes, least significant first, and the payload
// bytes not yet in them. Above `count`, `bits` holds 0 or the low bits of
// the next unread byte.
struct TBitBuffer {
    uint64_t bits = 0;
    int count = 0;
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
};

inline uint64_t LittleEndian64(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

class TLZWDecoder {
public:
    TLZWDecoder(TGIFSubBlockReader& source, int minCodeSize)
        : source_(source), minCodeSize_(minCodeSize), clearCode_(1 << minCodeSize) {
        ResetTable();
    }

    // Decodes into pixels[0, count) in stream order.
    TDecodeEnd Decode(uint8_t* pixels, uint32_t count);
    // After the last pixel: reads on over clear codes; true when the end code
    // comes next, false for any other code (surplus data) or for no code at
    // all (`missing` then set).
    bool EndCodeFollows(bool& missing);
    // A string ran past the last pixel of the frame.
    bool Overflowed() const { return overflowed_; }

private:
    void ResetTable() {
        width_ = minCodeSize_ + 1;
        nextFree_ = clearCode_ + 2;
        previousLength_ = 0;
    }
    // The next code of `width` bits, or -1 when the data ends first. The
    // buffer is passed by value so that the hot loop keeps it in registers:
    // pixel stores could alias anything reachable through memory.
    inline int ReadCode(TBitBuffer& in, int width);
    TBitBuffer Refill(TBitBuffer in, int width);

    TGIFSubBlockReader& source_;
    const int minCodeSize_;
    const int clearCode_;
    int width_;
    int nextFree_;
    uint32_t previousStart_ = 0;   // the string decoded last: its place and
    uint32_t previousLength_ = 0;  // length, 0 right after a clear code
    bool overflowed_ = false;
    TBitBuffer in_;
    uint32_t start_[TableSize];   // where one occurrence of a code's string begins
    uint16_t length_[TableSize];  // and its length
    uint8_t payload_[PayloadCapacity];
};

inline int TLZWDecoder::ReadCode(TBitBuffer& in, int width) {
    if (in.count < width) {
        if (in.end - in.next >= 8) {
            in.bits |= LittleEndian64(in.next) << in.count;
            const int whole = (63 - in.count) >> 3;
            in.next += whole;
            in.count += whole * 8;
        } else {
            in = Refill(in, width);
            if (in.count < width) return -1;
        }
    }
    const int code = static_cast<int>(in.bits & ((1u << width) - 1));
    in.bits >>= width;
    in.count -= width;
    return code;
}

TBitBuffer TLZWDecoder::Refill(TBitBuffer in, int width) {
    // Near the end of the payload, byte by byte; a code may span any number
    // of sub-blocks, however short.
    while (in.count < width) {
        if (in.next == in.end) {
            const int got = source_.ReadPayload(payload_, PayloadCapacity);
            if (got == 0) break;
            in.next = payload_;
            in.end = payload_ + got;
        }
        in.bits = (in.bits & ((uint64_t(1) << in.count) - 1)) | (uint64_t(*in.next++) << in.count);
        in.count += 8;
    }
    return in;
}

// Copies a run that lies wholly before `to` (entries point backwards), in
// 8-byte steps where the frame leaves room for the overshoot.
inline void CopyRun(uint8_t* to, const uint8_t* from, uint32_t length, const uint8_t* frameEnd) {
    if (static_cast<size_t>(frameEnd - to) >= size_t(length) + 8) {
        for (uint32_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
    } else {
        for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
    }
}

TDecodeEnd TLZWDecoder::Decode(uint8_t* pixels, uint32_t count) {
    // The hot state lives in locals for the loop and goes back on every exit.
    const int minCodeSize = minCodeSize_;
    const int clearCode = clearCode_;
    const int endCode = clearCode + 1;
    uint8_t* const frameEnd = pixels + count;
    uint32_t* const start = start_;
    uint16_t* const lengths = length_;
    TBitBuffer in = in_;
    int width = width_;
    int nextFree = nextFree_;
    int widthLimit = 1 << width;
    uint32_t previousStart = previousStart_;
    uint32_t previousLength = previousLength_;
    uint32_t here = 0;
    TDecodeEnd result = TDecodeEnd::AllPixels;

    while (here < count) {
        const int code = ReadCode(in, width);
        if (code < clearCode) {
            if (code < 0) {
                result = TDecodeEnd::DataExhausted;
                break;
            }
            pixels[here] = static_cast<uint8_t>(code);
            if (previousLength > 0 && nextFree < TableSize) {
                start[nextFree] = previousStart;
                lengths[nextFree] = static_cast<uint16_t>(previousLength + 1);
                ++nextFree;
            }
            // The width grows once the next entry would not fit it: after an
            // entry is added, or, for minimum code sizes 0 and 1, right after
            // the first code that follows a clear code.
            if (nextFree >= widthLimit && width < 12) widthLimit = 1 << ++width;
            previousStart = here++;
            previousLength = 1;
            continue;
        }
        if (code == clearCode) {
            width = minCodeSize + 1;
            widthLimit = 1 << width;
            nextFree = clearCode + 2;
            previousLength = 0;
            continue;
        }
        if (code == endCode) {
            result = TDecodeEnd::EndCode;
            break;
        }
        uint32_t length;
        const uint32_t room = count - here;
        if (previousLength == 0 || code > nextFree) {
            // Not in the table: a table code straight after a clear code, or
            // one beyond the next free entry. Damaged data ends the frame.
            result = TDecodeEnd::DamagedCode;
            break;
        } else if (code < nextFree) {
            length = lengths[code];
            CopyRun(pixels + here, pixels + start[code], std::min(length, room), frameEnd);
        } else {
            // The entry about to be made: the previous string and its own
            // first pixel.
            length = previousLength + 1;
            CopyRun(pixels + here, pixels + previousStart, std::min(previousLength, room), frameEnd);
            if (length <= room) pixels[here + previousLength] = pixels[previousStart];
        }
        if (nextFree < TableSize) {
            start[nextFree] = previousStart;
            lengths[nextFree] = static_cast<uint16_t>(previousLength + 1);
            if (++nextFree >= widthLimit && width < 12) widthLimit = 1 << ++width;
        }
        previousStart = here;
        previousLength = length;
        if (length > room) {
            overflowed_ = true;
            here = count;
        } else {
            here += length;
        }
    }
    in_ = in;
    width_ = width;
    nextFree_ = nextFree;
    previousStart_ = previousStart;
    previousLength_ = previousLength;
    return result;
}

bool TLZWDecoder::EndCodeFollows(bool& missing) {
    missing = false;
    for (;;) {
        const int code = ReadCode(in_, width_);
        if (code < 0) {
            missing = true;
            return false;
        }
        if (code != clearCode_) return code == clearCode_ + 1;
        ResetTable();
    }
}

// Decoded indexes beyond the colour map become 0, so that nothing later looks
// past the map; the fill index stays, being the frame's own choice.
bool ClampToColorMap(uint8_t* pixels, uint32_t count, int colorCount, uint8_t fillIndex) {
    const auto colors = static_cast<uint8_t>(colorCount);
    uint8_t changed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t pixel = pixels[i];
        const bool outside = pixel >= colors && pixel != fillIndex;
        changed |= outside;
        pixels[i] = outside ? 0 : pixel;
    }
    return changed != 0;
}

}  // namespace

void ReadImageData(TStream& stream, uint8_t* pixels, int width, int height, bool interlaced,
                   uint8_t fillIndex, int colorCount, const TGIFImageDataWarning& relayWarning) {
    const uint32_t count =
        pixels && width > 0 && height > 0 ? static_cast<uint32_t>(width) * static_cast<uint32_t>(height) : 0;
    if (count > 0) std::memset(pixels, fillIndex, count);
    auto warn = [&](const char* message) {
        if (relayWarning) relayWarning(WarningSeverity, message);
    };

    TGIFSubBlockReader source(stream, relayWarning);
    uint8_t minCodeSize;
    if (!source.ReadLeadingByte(minCodeSize)) return;
    // Codes of 12 bits and more have no room in the table: the clear code
    // itself would not fit. Every smaller size decodes by the same rules.
    if (minCodeSize >= 12) {
        source.Finish();
        RaiseGIFError(gif_messages::InvalidGIFData);
    }

    auto decoder = std::make_unique<TLZWDecoder>(source, minCodeSize);
    const TDecodeEnd end = decoder->Decode(pixels, count);
    bool damaged = end == TDecodeEnd::DamagedCode || decoder->Overflowed();
    bool missing = end == TDecodeEnd::DataExhausted;
    if (end == TDecodeEnd::AllPixels && !decoder->EndCodeFollows(missing)) damaged |= !missing;
    if (damaged) warn(gif_messages::InvalidGIFData);
    // Data that stops at a terminator without its end code; a stream that
    // ends in the data has been reported by the reader, or ends quietly
    // between sub-blocks.
    if (missing && source.TerminatorRead()) warn(gif_messages::DecoderBitBufferUnderrun);
    source.Finish();

    if (interlaced) DeinterlaceRows(pixels, width, height);
    const int clearCode = 1 << minCodeSize;
    // A map of 256 colours holds every byte.
    if (colorCount > 0 && colorCount < std::min(clearCode, 256) &&
        ClampToColorMap(pixels, count, colorCount, fillIndex))
        warn(gif_messages::InvalidColorIndex);
}
