// The PNG reader's work memory, mapped from the kernel page by page.

#include "PNGWorkMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "SysUtils.h"

namespace {

// Below this much, released memory is kept as it is.
constexpr size_t KeptBytes = size_t(8) << 20;

size_t PageSize() {
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

struct TThreadMemory {
    TPNGWorkMemory Memory;
    bool Held = false;
};

TThreadMemory& ThreadMemory(TPNGWorkMemoryLease::TUse use) {
    thread_local TThreadMemory memories[2];
    return memories[use == TPNGWorkMemoryLease::TUse::CompressedData ? 0 : 1];
}

}  // namespace

TPNGWorkMemory::~TPNGWorkMemory() {
    if (data_ != nullptr) munmap(data_, capacity_);
}

uint8_t* TPNGWorkMemory::Reserve(size_t size, size_t keep) {
    used_ = std::max(used_, size);
    if (size <= capacity_) return data_;
    const size_t page = PageSize();
    // Growing by half at least, so that data read in chunks is not copied at
    // every chunk.
    const size_t wanted = std::max(size, capacity_ + capacity_ / 2);
    if (wanted > SIZE_MAX - page) throw EOutOfMemory(platform_messages::OutOfMemory);
    const size_t capacity = (wanted + page - 1) / page * page;
    void* mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw EOutOfMemory(platform_messages::OutOfMemory);
    auto* data = static_cast<uint8_t*>(mapped);
    if (keep > 0) std::memcpy(data, data_, std::min(keep, capacity_));
    if (data_ != nullptr) munmap(data_, capacity_);
    data_ = data;
    capacity_ = capacity;
    return data_;
}

// The first pages stay as they are, as a heap keeps what a program freed:
// telling the kernel about them costs a small picture more than it saves.
// Beyond them, only the pages this load asked for.
void TPNGWorkMemory::Release() {
    const size_t page = PageSize();
    const size_t used = std::min((used_ + page - 1) / page * page, capacity_);
    if (used > KeptBytes) madvise(data_ + KeptBytes, used - KeptBytes, MADV_FREE);
    used_ = 0;
}

TPNGWorkMemoryLease::TPNGWorkMemoryLease(TUse use) : memory_(&own_) {
    TThreadMemory& thread = ThreadMemory(use);
    if (thread.Held) return;
    thread.Held = true;
    held_ = &thread.Held;
    memory_ = &thread.Memory;
}

TPNGWorkMemoryLease::~TPNGWorkMemoryLease() {
    if (held_ == nullptr) return;
    memory_->Release();
    *held_ = false;
}
