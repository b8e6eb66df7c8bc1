// The frame pool: for each block size in steps of 8 bytes up to that of a
// frame, slabs of blocks and a free list through the blocks given back. Once
// no block of a size is left in use, its slabs are kept for the next objects
// up to a bound over all sizes, and the rest go back to the heap.

#include "GIFFramePool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "GIFFrame.h"

namespace gif_frame_pool {

namespace {

// An object's size is a multiple of its alignment, so blocks of its size
// rounded up to 8 bytes, in slabs aligned as the heap aligns, are aligned
// for it.
constexpr std::size_t SizeStep = 8;
constexpr std::size_t FrameSize = sizeof(TGIFSubImage);
// Blocks up to this size are pooled: frames and every extension kind.
constexpr std::size_t LargestPooled = (FrameSize + SizeStep - 1) / SizeStep * SizeStep;
constexpr std::size_t ClassCount = LargestPooled / SizeStep;
constexpr std::size_t BlockAlign = alignof(std::max_align_t);
constexpr std::size_t BlocksPerSlab = 1024;
// Slabs kept, over all sizes, while none of their blocks is in use (each size
// keeps one in any case). Giving them back at once made the heap hand its top
// back to the system: freeing a picture of many frames then cost more in page
// unmapping than in the frames themselves, and the next such picture paid
// again in page faults. The bound holds the frames of about a quarter of a
// million frames.
constexpr std::size_t KeptBytes = std::size_t(48) << 20;

constexpr std::size_t ClassOf(std::size_t size) { return (size + SizeStep - 1) / SizeStep - 1; }

struct FreeBlock {
    FreeBlock* next;
};
static_assert(SizeStep >= sizeof(FreeBlock));

// A run of blocks linked through their first word.
struct Chain {
    FreeBlock* first = nullptr;
    FreeBlock* last = nullptr;
    std::size_t count = 0;

    void Push(void* block) noexcept {
        auto* freed = static_cast<FreeBlock*>(block);
        freed->next = first;
        first = freed;
        if (!last) last = freed;
        ++count;
    }
};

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

// The blocks of one size.
class Pool {
public:
    void* Take(std::size_t blockSize) {
        std::lock_guard guard(lock_);
        if (live_ == 0) ReturnKept();
        if (!free_) AddSlab(blockSize);
        FreeBlock* block = free_;
        free_ = block->next;
        ++live_;
        return block;
    }

    void Give(const Chain& chain, std::size_t blockSize) noexcept {
        std::lock_guard guard(lock_);
        chain.last->next = free_;
        free_ = chain.first;
        live_ -= chain.count;
        if (live_ == 0) KeepWithinBound(blockSize);
    }

private:
    void AddSlab(std::size_t blockSize) {
        Slab slab(static_cast<std::byte*>(::operator new[](blockSize * BlocksPerSlab, std::align_val_t(BlockAlign))));
        slabs_.reserve(slabs_.size() + 1);
        free_ = ChainOf(slab.get(), blockSize, free_);
        slabs_.push_back(std::move(slab));
    }

    // Every block is free: the slabs the bound leaves room for are kept,
    // their blocks the free list, and the newest of the others freed.
    void KeepWithinBound(std::size_t blockSize) noexcept {
        const std::size_t slabBytes = blockSize * BlocksPerSlab;
        const std::size_t keptElsewhere = KeptTotal().load(std::memory_order_relaxed);
        const std::size_t room = keptElsewhere < KeptBytes ? (KeptBytes - keptElsewhere) / slabBytes : 0;
        const std::size_t keep = std::max<std::size_t>(1, room);
        if (slabs_.size() > keep) {
            slabs_.resize(keep);
            free_ = nullptr;
            for (const Slab& slab : slabs_) free_ = ChainOf(slab.get(), blockSize, free_);
        }
        kept_ = slabs_.size() * slabBytes;
        KeptTotal().fetch_add(kept_, std::memory_order_relaxed);
    }

    // Blocks are in use again: the slabs no longer count as kept.
    void ReturnKept() noexcept {
        KeptTotal().fetch_sub(kept_, std::memory_order_relaxed);
        kept_ = 0;
    }

    static std::atomic<std::size_t>& KeptTotal() noexcept {
        static std::atomic<std::size_t> total{0};
        return total;
    }

    // The slab's blocks in address order, followed by `rest`.
    static FreeBlock* ChainOf(std::byte* slab, std::size_t blockSize, FreeBlock* rest) noexcept {
        for (std::size_t i = BlocksPerSlab; i-- > 0;) {
            auto* block = reinterpret_cast<FreeBlock*>(slab + i * blockSize);
            block->next = rest;
            rest = block;
        }
        return rest;
    }

    SpinLock lock_;
    std::vector<Slab> slabs_;
    FreeBlock* free_ = nullptr;
    std::size_t live_ = 0;
    // Bytes of slabs counted as kept while no block is in use.
    std::size_t kept_ = 0;
};

// Never destroyed: frames of pictures that static objects hold may be freed
// after they would have been.
Pool& PoolFor(std::size_t size) {
    static auto* pools = new std::array<Pool, ClassCount>;
    return (*pools)[ClassOf(size)];
}

constexpr std::size_t BlockSizeOf(std::size_t size) { return (ClassOf(size) + 1) * SizeStep; }

// This thread's open batch: its depth and the blocks set aside, by size.
struct Batch {
    int depth = 0;
    std::array<Chain, ClassCount> chains{};
};
thread_local Batch openBatch;

}  // namespace

void* Allocate(std::size_t size) {
    if (size == 0 || size > LargestPooled) return ::operator new(size);
    return PoolFor(size).Take(BlockSizeOf(size));
}

void Release(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size == 0 || size > LargestPooled) {
        ::operator delete(block);
        return;
    }
    if (openBatch.depth > 0) {
        openBatch.chains[ClassOf(size)].Push(block);
        return;
    }
    Chain one;
    one.Push(block);
    PoolFor(size).Give(one, BlockSizeOf(size));
}

TReleaseBatch::TReleaseBatch() noexcept { ++openBatch.depth; }

TReleaseBatch::~TReleaseBatch() {
    if (--openBatch.depth > 0) return;
    for (std::size_t i = 0; i < ClassCount; ++i) {
        Chain& chain = openBatch.chains[i];
        if (chain.count == 0) continue;
        const std::size_t blockSize = (i + 1) * SizeStep;
        PoolFor(blockSize).Give(chain, blockSize);
        chain = Chain{};
    }
}

}  // namespace gif_frame_pool
