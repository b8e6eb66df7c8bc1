// The frame pool: slabs of frame-sized blocks and a free list through the
// blocks given back. A slab of its own is kept for the next frames; the
// others go back to the heap once no frame is left.

#include "GIFFramePool.h"

#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "GIFFrame.h"

namespace gif_frame_pool {

namespace {

constexpr std::size_t FrameSize = sizeof(TGIFSubImage);
constexpr std::size_t BlockSize = FrameSize;
constexpr std::size_t BlockAlign = alignof(std::max_align_t);
constexpr std::size_t BlocksPerSlab = 1024;

struct FreeBlock {
    FreeBlock* next;
};
static_assert(FrameSize >= sizeof(FreeBlock));

// Frames are made and freed on several threads (thumbnails load in the
// background); each step is a few pointer moves, so a spin lock serves.
class SpinLock {
public:
    void lock() noexcept {
        while (flag_.test_and_set(std::memory_order_acquire))
            while (flag_.test(std::memory_order_relaxed)) {
            }
    }
    void unlock() noexcept { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_;
};

struct SlabDeleter {
    void operator()(std::byte* slab) const noexcept { ::operator delete[](slab, std::align_val_t(BlockAlign)); }
};
using Slab = std::unique_ptr<std::byte[], SlabDeleter>;

class Pool {
public:
    void* Take() {
        std::lock_guard guard(lock_);
        if (!free_) AddSlab();
        FreeBlock* block = free_;
        free_ = block->next;
        ++live_;
        return block;
    }

    void Give(void* block) noexcept {
        std::lock_guard guard(lock_);
        auto* freed = static_cast<FreeBlock*>(block);
        freed->next = free_;
        free_ = freed;
        if (--live_ == 0 && slabs_.size() > 1) KeepOneSlab();
    }

private:
    void AddSlab() {
        Slab slab(static_cast<std::byte*>(::operator new[](BlockSize * BlocksPerSlab, std::align_val_t(BlockAlign))));
        slabs_.reserve(slabs_.size() + 1);
        for (std::size_t i = BlocksPerSlab; i-- > 0;) {
            auto* block = reinterpret_cast<FreeBlock*>(slab.get() + i * BlockSize);
            block->next = free_;
            free_ = block;
        }
        slabs_.push_back(std::move(slab));
    }

    // Every block is free: the first slab's blocks become the free list.
    void KeepOneSlab() noexcept {
        slabs_.resize(1);
        free_ = nullptr;
        for (std::size_t i = BlocksPerSlab; i-- > 0;) {
            auto* block = reinterpret_cast<FreeBlock*>(slabs_[0].get() + i * BlockSize);
            block->next = free_;
            free_ = block;
        }
    }

    SpinLock lock_;
    std::vector<Slab> slabs_;
    FreeBlock* free_ = nullptr;
    std::size_t live_ = 0;
};

// Never destroyed: frames of pictures that static objects hold may be freed
// after they would have been.
Pool& Frames() {
    static auto* pool = new Pool;
    return *pool;
}

}  // namespace

void* Allocate(std::size_t size) {
    if (size == FrameSize) return Frames().Take();
    return ::operator new(size);
}

void Release(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size == FrameSize)
        Frames().Give(block);
    else
        ::operator delete(block);
}

}  // namespace gif_frame_pool
