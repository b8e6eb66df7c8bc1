#pragma once
// libtiff reading a file held in memory, for the TIFF reader's reference
// decodes and its benchmark. With `mapped`, libtiff reads strips straight
// from the memory, as it does from a file that TIFFOpen maps.

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

struct LibtiffMemoryFile {
    const std::vector<uint8_t>* Data;
    bool Mapped = false;
    toff_t Position = 0;

    static tsize_t Read(thandle_t handle, tdata_t buffer, tsize_t size) {
        auto* file = static_cast<LibtiffMemoryFile*>(handle);
        const toff_t left = file->Position < file->Data->size() ? file->Data->size() - file->Position : 0;
        const auto count = static_cast<tsize_t>(std::min<toff_t>(left, toff_t(size)));
        if (count > 0) std::memcpy(buffer, file->Data->data() + file->Position, size_t(count));
        file->Position += toff_t(count);
        return count;
    }
    static tsize_t Write(thandle_t, tdata_t, tsize_t) { return 0; }
    static toff_t Seek(thandle_t handle, toff_t offset, int whence) {
        auto* file = static_cast<LibtiffMemoryFile*>(handle);
        if (whence == SEEK_CUR) offset += file->Position;
        if (whence == SEEK_END) offset += file->Data->size();
        return file->Position = offset;
    }
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t handle) { return static_cast<LibtiffMemoryFile*>(handle)->Data->size(); }
    static int Map(thandle_t handle, tdata_t* base, toff_t* size) {
        auto* file = static_cast<LibtiffMemoryFile*>(handle);
        if (!file->Mapped) return 0;
        *base = const_cast<uint8_t*>(file->Data->data());
        *size = file->Data->size();
        return 1;
    }
    static void Unmap(thandle_t, tdata_t, toff_t) {}

    // The caller closes the handle; this record must outlive it.
    TIFF* Open() {
        return TIFFClientOpen("memory", "r", this, Read, Write, Seek, Close, Size, Map, Unmap);
    }
};
