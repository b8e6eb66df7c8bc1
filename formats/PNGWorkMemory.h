#pragma once
// Memory that a PNG load inflates its image into, kept from one load to the
// next on the same thread.
//
// The image data of a large picture is inflated whole, in one call, which is
// much faster than in pieces; fresh memory for it would cost a page fault on
// every 4 KiB page it fills (a sixth of the load of a 24-megapixel photograph).
// Memory kept from the last load is filled without faults. Between loads the
// kernel may take back whenever it needs them all pages past the first 8 MiB
// (MADV_FREE), so what is kept of a large picture costs nothing under
// pressure; pages never filled are never touched.

#include <cstddef>
#include <cstdint>

class TPNGWorkMemory {
public:
    TPNGWorkMemory() = default;
    ~TPNGWorkMemory();
    TPNGWorkMemory(const TPNGWorkMemory&) = delete;
    TPNGWorkMemory& operator=(const TPNGWorkMemory&) = delete;

    // At least `size` bytes, the first `keep` of them as they were, the rest
    // undefined. Raises EOutOfMemory when the memory cannot be had.
    uint8_t* Reserve(size_t size, size_t keep = 0);
    uint8_t* Data() const { return data_; }
    size_t Capacity() const { return capacity_; }
    // The load is done with the contents: the kernel may take the pages back.
    void Release();

private:
    uint8_t* data_ = nullptr;
    size_t capacity_ = 0;
    size_t used_ = 0;  // the most asked for since the last release
};

// The memory of one load: the thread's own, or a private one when a load of
// the same thread already holds it (a load started from a progress report).
// Released when the load ends.
class TPNGWorkMemoryLease {
public:
    enum class TUse : uint8_t { CompressedData, StoredRows };
    explicit TPNGWorkMemoryLease(TUse use);
    ~TPNGWorkMemoryLease();
    TPNGWorkMemoryLease(const TPNGWorkMemoryLease&) = delete;
    TPNGWorkMemoryLease& operator=(const TPNGWorkMemoryLease&) = delete;

    TPNGWorkMemory& operator*() const { return *memory_; }
    TPNGWorkMemory* operator->() const { return memory_; }

private:
    TPNGWorkMemory own_;
    TPNGWorkMemory* memory_;
    bool* held_ = nullptr;
};
