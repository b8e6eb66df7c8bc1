#pragma once
// A byte buffer that comes zeroed from the allocator (calloc): fresh pages
// are zero already, so a buffer sized for a picture costs memory only where
// data are written into it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "SysUtils.h"

class TZeroedBuffer {
public:
    TZeroedBuffer() = default;
    // Raises EOutOfMemory when the memory cannot be had.
    explicit TZeroedBuffer(size_t size) : bytes_(static_cast<uint8_t*>(std::calloc(size ? size : 1, 1))), size_(size) {
        if (!bytes_) throw EOutOfMemory(platform_messages::OutOfMemory);
    }

    uint8_t* Data() { return bytes_.get(); }
    const uint8_t* Data() const { return bytes_.get(); }
    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

private:
    struct TFree {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t, TFree> bytes_;
    size_t size_ = 0;
};
