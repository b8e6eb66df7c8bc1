#pragma once
// Storage for frame and extension objects: pictures of many thousand frames
// or extensions load and free them in bulk, and one heap block each made
// freeing them cost several times what their own data costs.

#include <cstddef>

namespace gif_frame_pool {

// A block of `size` bytes. Small blocks (a frame, an extension) come from
// slabs of many blocks of one size kept for reuse; larger ones from the heap.
void* Allocate(std::size_t size);
// Gives back a block that Allocate made for the same size.
void Release(void* block, std::size_t size) noexcept;

// While a batch lives, the blocks this thread releases are set aside and go
// back to their slabs together when it ends: a list that frees all its items
// takes the pool's lock once instead of once for each. Batches may nest;
// the outermost gives the blocks back.
class TReleaseBatch {
public:
    TReleaseBatch() noexcept;
    ~TReleaseBatch();
    TReleaseBatch(const TReleaseBatch&) = delete;
    TReleaseBatch& operator=(const TReleaseBatch&) = delete;
};

}  // namespace gif_frame_pool
