// Global memory blocks, as the clipboard hands them around: a handle per
// block, locked to reach its bytes.

#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "GdiObjects.h"
#include "Windows.h"

struct GlobalBlock {
    TZeroedBytes bytes;  // never resized once made
    int locks = 0;
};

namespace {

struct BlockTable {
    std::mutex mutex;
    std::unordered_map<GlobalBlock*, std::unique_ptr<GlobalBlock>> blocks;
};

BlockTable& Blocks() {
    static BlockTable* table = new BlockTable;  // outlives every static user
    return *table;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    (void)flags;  // every block is movable and starts zeroed
    std::unique_ptr<GlobalBlock> block;
    try {
        block = std::make_unique<GlobalBlock>();
        block->bytes.resize(bytes);  // zeroed by its allocator
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    } catch (const std::length_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    BlockTable& table = Blocks();
    std::lock_guard lock(table.mutex);
    GlobalBlock* handle = block.get();
    table.blocks.emplace(handle, std::move(block));
    return handle;
}

void* GlobalLock(HGLOBAL memory) {
    BlockTable& table = Blocks();
    std::lock_guard lock(table.mutex);
    auto found = table.blocks.find(memory);
    if (found == table.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++found->second->locks;
    // A block of no bytes still has an address.
    static uint8_t empty;
    return found->second->bytes.empty() ? &empty : found->second->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL memory) {
    BlockTable& table = Blocks();
    std::lock_guard lock(table.mutex);
    auto found = table.blocks.find(memory);
    if (found == table.blocks.end() || found->second->locks == 0) return 0;
    // Like the original: true while the block stays locked.
    return --found->second->locks > 0 ? 1 : 0;
}

size_t GlobalSize(HGLOBAL memory) {
    BlockTable& table = Blocks();
    std::lock_guard lock(table.mutex);
    auto found = table.blocks.find(memory);
    return found == table.blocks.end() ? 0 : found->second->bytes.size();
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    std::unique_ptr<GlobalBlock> removed;  // released outside the lock
    BlockTable& table = Blocks();
    std::lock_guard lock(table.mutex);
    auto found = table.blocks.find(memory);
    if (found == table.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    removed = std::move(found->second);
    table.blocks.erase(found);
    return nullptr;
}
