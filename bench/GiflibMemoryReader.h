#pragma once
// giflib reading a GIF file from memory, for the benchmarks that run it
// beside TGIFPicture.

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

struct GiflibMemoryReader {
    const std::vector<uint8_t>* bytes;
    size_t position = 0;

    // giflib's input function; the reader is the file's UserData.
    static int Read(GifFileType* gif, GifByteType* buffer, int count) {
        auto* reader = static_cast<GiflibMemoryReader*>(gif->UserData);
        const size_t n = std::min(size_t(count), reader->bytes->size() - reader->position);
        std::memcpy(buffer, reader->bytes->data() + reader->position, n);
        reader->position += n;
        return int(n);
    }
};
