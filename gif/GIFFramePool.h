#pragma once
// Storage for frame objects: pictures of many thousand frames load and free
// them in bulk, and one heap block each made freeing them cost several times
// what the frames' own data costs.

#include <cstddef>

namespace gif_frame_pool {

// A block of `size` bytes. Blocks of the frame size come from slabs of many
// blocks kept for reuse; any other size from the heap.
void* Allocate(std::size_t size);
// Gives back a block that Allocate made for the same size.
void Release(void* block, std::size_t size) noexcept;

}  // namespace gif_frame_pool
