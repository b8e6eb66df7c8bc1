// The large-page advice on zeroed memory.

#include "ZeroedMemory.h"

#include <sys/mman.h>

void ExpectWrittenWhole(void* memory, size_t bytes) {
    const auto start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t first = (start + LargePageBytes - 1) & ~(LargePageBytes - 1);
    const uintptr_t end = (start + bytes) & ~(LargePageBytes - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}
