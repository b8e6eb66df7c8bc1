// libFuzzer target of Photo CD's residual decoder, which the reader does not
// use yet: the bytes are its code tables and rows, decoded into planes of a
// size taken from the first two bytes. The stream is padded with zeros to
// whole sectors, so that the fuzzer works on the bits rather than on the
// sector size.

#include <vector>

#include "Classes.h"
#include "PCDDecoder.h"
#include "SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Widths either side of 1536, where the decoder reads three tables.
    const int64_t width = data[0] & 1 ? 1600 : 1 + data[0];
    const int64_t rows = 1 + data[1];
    std::vector<uint8_t> sectors(data + 2, data + size);
    sectors.resize((sectors.size() + 2047) / 2048 * 2048);
    TMemoryStream stream;
    if (!sectors.empty()) stream.WriteBuffer(sectors.data(), int64_t(sectors.size()));
    stream.SetPosition(0);
    std::vector<uint8_t> planes(size_t(3 * width * rows), 128);
    uint8_t* pointers[3] = {planes.data(), planes.data() + width * rows, planes.data() + 2 * width * rows};
    void* source = pointers;
    void* dest = nullptr;
    try {
        TPCDDecoder(stream).Decompress(source, dest, width, rows);
    } catch (const Exception&) {
    }
    return 0;
}
