#pragma once
// Memory that comes zeroed from the allocator (calloc): fresh pages are zero
// already, so a buffer sized for a picture is not cleared a second time and
// costs memory only where data are written into it. Elements made without a
// value keep those zeros; grow only fresh buffers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(size_t count) {
        void* memory = std::calloc(count, sizeof(T));
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, size_t) { std::free(memory); }
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }
    template <class U>
    bool operator==(const ZeroedAllocator<U>&) const { return true; }
};

using TZeroedBytes = std::vector<uint8_t, ZeroedAllocator<uint8_t>>;
