// libFuzzer target of the PNG reader: the bytes, their chunk CRCs repaired,
// are loaded and drawn as a PNG picture.

#include <vector>
#include <zlib.h>

#include "FieldReader.h"
#include "FuzzPicture.h"
#include "GraphicFormats.h"

namespace {
// Mutated chunks would nearly all stop at the CRC check; the stored CRCs are
// made right so that the fuzzer reaches the chunks' contents. The CRC test
// itself is covered by the unit tests.
void RepairChunkCRCs(std::vector<uint8_t>& bytes) {
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint64_t length = LoadU32BE(&bytes[at]);
        if (length > bytes.size() - at - 12) break;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, &bytes[at + 4], static_cast<uInt>(length + 4)));
        uint8_t* stored = &bytes[at + 8 + length];
        for (int i = 0; i < 4; ++i) stored[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    RepairChunkCRCs(bytes);
    return FuzzPicture<TPNGGraphic>(bytes.data(), bytes.size());
}
