// libFuzzer target of the PNG reader: the bytes are loaded as a picture,
// every error is an ordinary exception of the family, and a loaded picture
// is drawn.

#include <cstddef>
#include <cstdint>
#include <vector>
#include <zlib.h>

#include "GraphicCompression.h"
#include "GraphicFormats.h"

namespace {
// Pictures whose bitmap would pass this many pixels are skipped, so that a
// run spends its time on the decoder rather than on clearing memory; the
// size ceilings themselves are covered by the unit tests.
constexpr uint64_t LargestFuzzedPixels = uint64_t(1) << 22;

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
// Mutated chunks would nearly all stop at the CRC check; the stored CRCs are
// made right so that the fuzzer reaches the chunks' contents. The CRC test
// itself is covered by the unit tests.
void RepairChunkCRCs(std::vector<uint8_t>& bytes) {
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint64_t length = BigEndian32(&bytes[at]);
        if (length > bytes.size() - at - 12) break;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, &bytes[at + 4], static_cast<uInt>(length + 4)));
        uint8_t* stored = &bytes[at + 8 + length];
        for (int i = 0; i < 4; ++i) stored[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 24 && uint64_t(BigEndian32(data + 16)) * BigEndian32(data + 20) > LargestFuzzedPixels) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    RepairChunkCRCs(bytes);
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    TPNGGraphic picture;
    try {
        picture.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf24bit);
    target.SetSize(16, 16);
    target.Canvas().StretchDraw(Rect(0, 0, 16, 16), &picture);
    return 0;
}
