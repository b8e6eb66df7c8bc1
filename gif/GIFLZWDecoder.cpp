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
//
// Two loops share the work. The fast loop takes the common code - a pixel or
// an entry already in the table - far from the end of the frame and of the
// gathered payload, so it checks neither and copies in whole 16-byte steps;
// a table length of 0 sends every other code (clear, end, the entry about to
// be made, damaged codes, pixels outside the colour map) to the careful step,
// which handles one code with every check and hands back.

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
constexpr int MaxWidth = 12;
// Strings grow by one pixel per entry, so none is longer than the table.
constexpr uint32_t LongestString = TableSize + 1;
constexpr int CopyStep = 16;
// The fast loop stays this far from the end of the frame: room for the
// longest string and the overshoot of its last copy step.
constexpr uint32_t FastMargin = LongestString + CopyStep;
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

// One step of a string copy; the two may overlap (for the entry just made
// ready), so the bytes pass through a local, which costs nothing more than
// one load and one store.
inline void CopyStepAt(uint8_t* to, const uint8_t* from) {
    uint8_t step[CopyStep];
    std::memcpy(step, from, CopyStep);
    std::memcpy(to, step, CopyStep);
}

// Copies `length` pixels from a run that ends at or before `to`: in whole
// steps where the `room` left in the frame takes the overshoot, else one by
// one.
inline void CopyRun(uint8_t* to, const uint8_t* from, uint32_t length, uint32_t room) {
    if (room >= length + CopyStep) {
        for (uint32_t i = 0; i < length; i += CopyStep) CopyStepAt(to + i, from + i);
    } else {
        for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
    }
}

// The width after `width` once the table outgrows it; at 12 bits the limit
// is beyond the table, so that the width never grows further.
inline int WidthLimit(int width) { return width < MaxWidth ? 1 << width : TableSize + 1; }

// Which pixel codes stand for indexes the colour map has not: they are
// stored as 0 and reported, so that later lookups stay inside the map.
struct TColorLimit {
    int colorCount;  // 0: no map, every index kept
    uint8_t fillIndex;

    // The lowest index outside the map (256: none). A map of 256 colours
    // holds every byte; a map as large as the code range every pixel code.
    int LowestOutside(int clearCode) const {
        return colorCount <= 0 || colorCount >= std::min(clearCode, 256) ? 256 : colorCount;
    }
    bool Outside(int code, int clearCode) const {
        const auto pixel = static_cast<uint8_t>(code);
        return pixel >= LowestOutside(clearCode) && pixel != fillIndex;
    }
};

class TLZWDecoder {
public:
    TLZWDecoder(TGIFSubBlockReader& source, int minCodeSize, TColorLimit limit);

    // Decodes into pixels[0, count) in stream order; pixels[0, Decoded())
    // hold the result, the rest are untouched or scrap.
    TDecodeEnd Decode(uint8_t* pixels, uint32_t count);
    uint32_t Decoded() const { return decoded_; }
    // After the last pixel: reads on over clear codes; true when the end code
    // comes next, false for any other code (surplus data) or for no code at
    // all (`missing` then set).
    bool EndCodeFollows(bool& missing);
    // A string ran past the last pixel of the frame.
    bool Overflowed() const { return overflowed_; }
    // A pixel code stood for an index outside the colour map.
    bool ClampedIndex() const { return clamped_; }

private:
    // The state between the loops. Each loop copies it into locals and back,
    // so that it stays in registers: pixel stores could alias anything
    // reachable through memory. The loops are kept out of line for the same
    // reason, each with the registers to itself.
    struct TState {
        TBitBuffer in;
        int width;
        int widthLimit;
        int nextFree;
        uint32_t previousStart;   // the string decoded last: its place and
        uint32_t previousLength;  // length, 0 right after a clear code
        uint32_t here;            // pixels decoded
    };

    void PrepareFastLoop();
    inline void ResetTable(TState& s);
    [[gnu::noinline]] void FastLoop(TState& s, uint8_t* pixels, uint32_t fastEnd);
    // Codes one by one, any code, with every check, until decoding ends
    // (false, with the reason in `end`) or, after one code at least, the
    // fast loop can go on (true). A small frame is decoded here whole.
    template <bool LargeFrame>
    [[gnu::noinline]] bool CarefulLoop(TState& state, uint8_t* pixels, uint32_t count, uint32_t fastEnd, TDecodeEnd& end);
    // The next code of `width` bits, or -1 when the data ends first.
    inline int ReadCode(TBitBuffer& in, int width);
    TBitBuffer Refill(TBitBuffer in, int width);
    // Moves the last few unread payload bytes to the front and gathers more
    // behind them; false when the sub-blocks have no more.
    bool TopUp(TBitBuffer& in);

    TGIFSubBlockReader& source_;
    const int minCodeSize_;
    const int clearCode_;
    const TColorLimit limit_;
    bool overflowed_ = false;
    bool clamped_ = false;
    bool sourceDry_ = false;
    uint32_t decoded_ = 0;
    TState state_;
    // Entry c: its string is length_[c] pixels from start_[c] - in the
    // output, or for a pixel code in literal_. One slot beyond the table
    // takes the entries of a full table, which are dropped.
    uint32_t start_[TableSize + 1];
    uint16_t length_[TableSize + 1];  // 0: not a plain entry, see above
    uint8_t literal_[TableSize / 2 + CopyStep];
    uint8_t payload_[PayloadCapacity];
};

TLZWDecoder::TLZWDecoder(TGIFSubBlockReader& source, int minCodeSize, TColorLimit limit)
    : source_(source), minCodeSize_(minCodeSize), clearCode_(1 << minCodeSize), limit_(limit) {
    state_.nextFree = clearCode_ + 2;
    ResetTable(state_);
    state_.previousStart = 0;
    state_.here = 0;
}

void TLZWDecoder::PrepareFastLoop() {
    // Only frames large enough for the fast loop pay for its table: every
    // code above the pixel codes marked, every pixel code a string of one.
    std::memset(length_ + clearCode_, 0, sizeof(uint16_t) * (TableSize + 1 - clearCode_));
    std::memset(literal_ + clearCode_, 0, CopyStep);
    for (int code = 0; code < clearCode_; ++code) {
        const bool outside = limit_.Outside(code, clearCode_);
        literal_[code] = outside ? 0 : static_cast<uint8_t>(code);
        start_[code] = static_cast<uint32_t>(code);
        length_[code] = outside ? 0 : 1;
    }
}

inline void TLZWDecoder::ResetTable(TState& s) {
    // Entries above the pixel codes, and the one the fast loop made ready,
    // go back to length 0, the mark of a code the fast loop leaves alone.
    const int firstEntry = clearCode_ + 2;
    for (int code = firstEntry; code <= s.nextFree; ++code) length_[code] = 0;
    s.width = minCodeSize_ + 1;
    s.widthLimit = WidthLimit(s.width);
    s.nextFree = firstEntry;
    s.previousLength = 0;
}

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
            const int got = sourceDry_ ? 0 : source_.ReadPayload(payload_, PayloadCapacity);
            if (got == 0) {
                sourceDry_ = true;
                break;
            }
            in.next = payload_;
            in.end = payload_ + got;
        }
        in.bits = (in.bits & ((uint64_t(1) << in.count) - 1)) | (uint64_t(*in.next++) << in.count);
        in.count += 8;
    }
    return in;
}

bool TLZWDecoder::TopUp(TBitBuffer& in) {
    if (sourceDry_) return false;
    const auto kept = static_cast<int>(in.end - in.next);
    if (kept > 0) std::memmove(payload_, in.next, static_cast<size_t>(kept));
    const int got = source_.ReadPayload(payload_ + kept, PayloadCapacity - kept);
    in.next = payload_;
    in.end = payload_ + kept + got;
    sourceDry_ = got == 0;
    return got > 0;
}

void TLZWDecoder::FastLoop(TState& state, uint8_t* pixels, uint32_t fastEnd) {
    // The state in locals: a pixel store may alias any memory, so state
    // read through a reference would be read again after every copy. The
    // tables are reached through `this`, one register for all three.
    const int clearCode = clearCode_;
    TBitBuffer in = state.in;
    int width = state.width;
    int widthLimit = state.widthLimit;
    int nextFree = state.nextFree;
    uint32_t here = state.here;
    uint32_t previousLength = state.previousLength;
    const uint8_t* const payloadLast = in.end - 8;  // room for one 8-byte load
    // The entry the next code makes stands ready in its slot, so that a code
    // equal to it - the previous string and its own first pixel - is copied
    // like any other.
    start_[nextFree] = state.previousStart;
    length_[nextFree] = static_cast<uint16_t>(previousLength + 1);
    while (here < fastEnd && in.next <= payloadLast) {
        // Every code: at least 56 bits in the buffer, enough for four.
        in.bits |= LittleEndian64(in.next) << in.count;
        in.next += (63 - in.count) >> 3;
        in.count |= 56;
        const int code = static_cast<int>(in.bits & ((1u << width) - 1));
        const uint32_t length = length_[code];
        if (length == 0) break;  // the careful loop reads this code again
        in.bits >>= width;
        in.count -= width;

        const uint8_t* from = (code < clearCode ? literal_ : pixels) + start_[code];
        uint8_t* to = pixels + here;
        // The run ends at or before `to`, but for its last pixel in the
        // entry just made ready: what a step reads beyond it is scrap,
        // overwritten by the strings that follow, and that last pixel is
        // the first one copied.
        CopyStepAt(to, from);
        for (uint32_t i = CopyStep; i < length; i += CopyStep) CopyStepAt(to + i, from + i);
        to[length - 1] = from[length - 1];

        // The ready entry is complete; a full table keeps its entries, and
        // the slot beyond it takes the one that would come next.
        nextFree += nextFree < TableSize;
        if (nextFree >= widthLimit) widthLimit = WidthLimit(++width);
        start_[nextFree] = here;
        length_[nextFree] = static_cast<uint16_t>(length + 1);
        previousLength = length;
        here += length;
    }
    state.in = in;
    state.width = width;
    state.widthLimit = widthLimit;
    state.nextFree = nextFree;
    state.previousStart = here - previousLength;
    state.previousLength = previousLength;
    state.here = here;
}

template <bool LargeFrame>
bool TLZWDecoder::CarefulLoop(TState& state, uint8_t* pixels, uint32_t count, uint32_t fastEnd, TDecodeEnd& end) {
    // The state in locals, as in the fast loop.
    const int clearCode = clearCode_;
    const int lowestOutside = limit_.LowestOutside(clearCode);
    const uint8_t fillIndex = limit_.fillIndex;
    TBitBuffer in = state.in;
    int width = state.width;
    int widthLimit = state.widthLimit;
    int nextFree = state.nextFree;
    uint32_t previousStart = state.previousStart;
    uint32_t previousLength = state.previousLength;
    uint32_t here = state.here;
    bool more = false;
    bool clamped = false;
    // The entry of the previous string and the pixel after it.
    auto addEntry = [&] {
        if (nextFree < TableSize) {
            start_[nextFree] = previousStart;
            length_[nextFree] = static_cast<uint16_t>(previousLength + 1);
            ++nextFree;
        }
        if (nextFree >= widthLimit) widthLimit = WidthLimit(++width);
    };
    while (here < count) {
        const int code = ReadCode(in, width);
        if (code < 0) {
            end = TDecodeEnd::DataExhausted;
            break;
        }
        if (code < clearCode) {
            auto pixel = static_cast<uint8_t>(code);
            if (lowestOutside < 256 && pixel >= lowestOutside && pixel != fillIndex) {
                pixel = 0;
                clamped = true;
            }
            pixels[here] = pixel;
            // Right after a clear code no entry is made, but for minimum
            // code sizes 0 and 1 the width may still grow.
            if (previousLength > 0) {
                addEntry();
            } else if (nextFree >= widthLimit) {
                widthLimit = WidthLimit(++width);
            }
            previousStart = here++;
            previousLength = 1;
        } else if (code == clearCode) {
            state.nextFree = nextFree;
            ResetTable(state);
            width = state.width;
            widthLimit = state.widthLimit;
            nextFree = state.nextFree;
            previousLength = 0;
            continue;
        } else if (code == clearCode + 1) {
            end = TDecodeEnd::EndCode;
            break;
        } else if (previousLength == 0 || code > nextFree) {
            // Not in the table: a table code straight after a clear code,
            // or one beyond the next free entry. Damaged data ends the frame.
            end = TDecodeEnd::DamagedCode;
            break;
        } else {
            const uint32_t room = count - here;
            uint32_t length;
            if (code < nextFree) {
                length = length_[code];
                CopyRun(pixels + here, pixels + start_[code], std::min(length, room), room);
            } else {
                // The entry about to be made: the previous string and its own
                // first pixel. The copy ends where it starts to overlap its
                // source.
                length = previousLength + 1;
                CopyRun(pixels + here, pixels + previousStart, std::min(previousLength, room), room);
                if (length <= room) pixels[here + previousLength] = pixels[previousStart];
            }
            addEntry();
            previousStart = here;
            previousLength = length;
            if (length > room) {
                overflowed_ = true;
                here = count;
            } else {
                here += length;
            }
        }
        if (LargeFrame && here < fastEnd && in.end - in.next >= 8) {
            more = true;
            break;
        }
    }
    state.in = in;
    state.width = width;
    state.widthLimit = widthLimit;
    state.nextFree = nextFree;
    state.previousStart = previousStart;
    state.previousLength = previousLength;
    state.here = here;
    clamped_ |= clamped;
    return more;
}

TDecodeEnd TLZWDecoder::Decode(uint8_t* pixels, uint32_t count) {
    TState s = state_;
    const uint32_t fastEnd = count > FastMargin ? count - FastMargin : 0;
    if (fastEnd > 0) PrepareFastLoop();
    TDecodeEnd end = TDecodeEnd::AllPixels;
    while (s.here < count) {
        if (s.previousLength > 0 && s.here < fastEnd) {
            FastLoop(s, pixels, fastEnd);
            if (s.in.end - s.in.next < 8 && TopUp(s.in)) continue;
        }
        const bool more = fastEnd > 0 ? CarefulLoop<true>(s, pixels, count, fastEnd, end)
                                      : CarefulLoop<false>(s, pixels, count, fastEnd, end);
        if (!more) break;
    }
    decoded_ = s.here;
    state_ = s;
    return end;
}

bool TLZWDecoder::EndCodeFollows(bool& missing) {
    missing = false;
    for (;;) {
        const int code = ReadCode(state_.in, state_.width);
        if (code < 0) {
            missing = true;
            return false;
        }
        if (code != clearCode_) return code == clearCode_ + 1;
        ResetTable(state_);
    }
}

}  // namespace

void ReadImageData(TStream& stream, uint8_t* pixels, int width, int height, bool interlaced,
                   uint8_t fillIndex, int colorCount, const TGIFImageDataWarning& relayWarning,
                   bool prefilled) {
    const uint32_t count =
        pixels && width > 0 && height > 0 ? static_cast<uint32_t>(width) * static_cast<uint32_t>(height) : 0;
    auto warn = [&](const char* message) {
        if (relayWarning) relayWarning(WarningSeverity, message);
    };

    TGIFSubBlockReader source(stream, relayWarning);
    uint8_t minCodeSize;
    // Codes of 12 bits and more have no room in the table: the clear code
    // itself would not fit. Every smaller size decodes by the same rules.
    const bool started = source.ReadLeadingByte(minCodeSize);
    if (!started || minCodeSize >= 12) {
        if (count > 0 && !prefilled) std::memset(pixels, fillIndex, count);
        if (!started) return;
        source.Finish();
        RaiseGIFError(gif_messages::InvalidGIFData);
    }

    auto decoder = std::make_unique<TLZWDecoder>(source, minCodeSize, TColorLimit{colorCount, fillIndex});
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

    // Only the pixels the data did not reach take the fill: in stream
    // order, before the rows move to their places. A prefilled buffer takes
    // it only where the last copy step overshot the data.
    const uint32_t decoded = decoder->Decoded();
    if (decoded < count) {
        const uint32_t unreached = count - decoded;
        std::memset(pixels + decoded, fillIndex, prefilled ? std::min<uint32_t>(unreached, CopyStep) : unreached);
    }
    if (interlaced) DeinterlaceRows(pixels, width, height);
    if (decoder->ClampedIndex()) warn(gif_messages::InvalidColorIndex);
}
