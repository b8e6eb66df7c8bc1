// Walks the markers of a JPEG file the way libjpeg reads them, so that only
// the file's own bytes come from the stream: never the rest of a large file
// behind the picture, nor a whole file that merely carries the extension.
//
// Leniencies, libjpeg's own: stray bytes before a marker are skipped (the
// library warns and goes on), any number of fill bytes 0xFF may precede a
// marker code, and restart markers inside entropy-coded data belong to it.
// What libjpeg refuses (a segment length below 2, a second start of image)
// ends the walk just after the bytes that show it, so that the decoder
// gives its own error; a walk cut short at an allowance gives the decoder a
// file that ends early, which it reports as such.

#include "JpegFile.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "CheckedSize.h"
#include "FieldReader.h"
#include "StreamBytes.h"

namespace {

constexpr uint64_t MarkerBytesAllowance = uint64_t(16) << 20;
constexpr uint64_t StrayRunAllowance = uint64_t(1) << 20;
// One baseline scan takes at most about 6.5 bytes a sample, byte stuffing
// included; real files stay below 2 over all their scans.
constexpr uint64_t EntropyBytesPerSample = 8;

enum : uint8_t {
    MarkerTEM = 0x01,
    MarkerRST0 = 0xD0,
    MarkerRST7 = 0xD7,
    MarkerSOI = 0xD8,
    MarkerEOI = 0xD9,
    MarkerSOS = 0xDA,
};

// Start of frame, any process (0xC4, 0xC8 and 0xCC are other tables).
bool IsFrameHeader(uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}
bool StandsAlone(uint8_t code) { return code == MarkerTEM || (code >= MarkerRST0 && code <= MarkerRST7); }
bool StaysInEntropyData(uint8_t code) { return code == 0x00 || (code >= MarkerRST0 && code <= MarkerRST7); }

class MarkerWalk {
public:
    explicit MarkerWalk(TStream& stream) : file_(stream) {}

    TZeroedBytes Run() { return file_.Take(Walk()); }

private:
    // The number of bytes that belong to the file.
    size_t Walk();
    bool Reach(size_t position) { return file_.Reach(position); }
    uint8_t At(size_t position) const { return file_.Data()[position]; }
    // The position of the marker code at or after `at`, past stray and fill
    // bytes; none when the walk ends there (end_ then says where).
    std::optional<size_t> FindMarkerCode(size_t at);
    // The position of the marker that follows the entropy-coded data at `at`.
    std::optional<size_t> SkipEntropyCodedData(size_t at);
    void ReadFrameHeader(size_t segment, size_t length);
    bool Spend(uint64_t count) { return (markerBytes_ += count) <= MarkerBytesAllowance; }
    std::nullopt_t Finish(size_t end) {
        end_ = end;
        return std::nullopt;
    }

    TStreamBytes file_;
    size_t end_ = 0;
    uint64_t markerBytes_ = 0;
    uint64_t entropyBytes_ = 0;
    uint64_t entropyAllowance_ = 0;
    bool sawFrame_ = false;
};

size_t MarkerWalk::Walk() {
    if (!Reach(1)) return file_.Size();
    // libjpeg reports anything else as no JPEG file at all.
    if (At(0) != 0xFF || At(1) != MarkerSOI) return 2;
    size_t at = 2;
    for (;;) {
        const size_t runStart = at;
        const std::optional<size_t> codeAt = FindMarkerCode(at);
        if (!codeAt) return end_;
        if (!Spend(*codeAt + 1 - runStart)) return runStart;
        const uint8_t code = At(*codeAt);
        at = *codeAt + 1;
        if (code == MarkerEOI || code == MarkerSOI) return at;
        if (StandsAlone(code)) continue;
        // A segment, whose length counts its own two bytes.
        if (!Reach(at + 1)) return file_.Size();
        const size_t length = LoadU16BE(file_.Data() + at);
        if (length < 2) return at + 2;
        if (!Spend(length)) return runStart;
        if (!Reach(at + length - 1)) return file_.Size();
        if (IsFrameHeader(code) && !sawFrame_) ReadFrameHeader(at, length);
        at += length;
        if (code == MarkerSOS) {
            const std::optional<size_t> next = SkipEntropyCodedData(at);
            if (!next) return end_;
            at = *next;
        }
    }
}

std::optional<size_t> MarkerWalk::FindMarkerCode(size_t at) {
    const size_t start = at;
    bool afterFill = false;
    for (;; ++at) {
        if (at - start > StrayRunAllowance) return Finish(start);
        if (!Reach(at)) return Finish(file_.Size());
        const uint8_t byte = At(at);
        if (afterFill && byte != 0xFF && byte != 0x00) return at;
        // 0xFF 0x00 outside entropy-coded data is stray as well.
        afterFill = byte == 0xFF;
    }
}

std::optional<size_t> MarkerWalk::SkipEntropyCodedData(size_t at) {
    for (;;) {
        if (!Reach(at)) return Finish(file_.Size());
        const uint8_t* data = file_.Data() + at;
        const size_t available = file_.Size() - at;
        const auto* fill = static_cast<const uint8_t*>(std::memchr(data, 0xFF, available));
        const size_t run = fill != nullptr ? size_t(fill - data) : available;
        if (run > entropyAllowance_ - entropyBytes_) return Finish(at + size_t(entropyAllowance_ - entropyBytes_));
        entropyBytes_ += run;
        at += run;
        if (fill == nullptr) continue;
        size_t next = at + 1;
        for (;;) {
            if (next - at > entropyAllowance_ - entropyBytes_) return Finish(at);
            if (!Reach(next)) return Finish(file_.Size());
            if (At(next) != 0xFF) break;
            ++next;
        }
        if (!StaysInEntropyData(At(next))) return at;
        entropyBytes_ += next - at;
        at = next;
    }
}

// The allowance of entropy-coded data follows the first frame header's
// width, height and component count.
void MarkerWalk::ReadFrameHeader(size_t segment, size_t length) {
    sawFrame_ = true;
    if (length < 8) return;
    const uint8_t* fields = file_.Data() + segment + 2;
    const uint64_t height = LoadU16BE(fields + 1), width = LoadU16BE(fields + 3), components = fields[5];
    const std::optional<uint64_t> allowance = CheckedProduct(width, height, components, EntropyBytesPerSample);
    entropyAllowance_ = std::min<uint64_t>(allowance.value_or(UINT64_MAX), uint64_t(MaxBitmapBytes));
}

}  // namespace

TZeroedBytes ReadJpegFile(TStream& stream) { return MarkerWalk(stream).Run(); }
