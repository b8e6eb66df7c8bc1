// The PNG reader's work memory: what it keeps when it grows, and a load
// inside a load getting memory of its own.

#include <gtest/gtest.h>

#include <cstring>

#include "PNGWorkMemory.h"

namespace {

TEST(PNGWorkMemory, GrowingKeepsTheBytesAskedFor) {
    TPNGWorkMemory memory;
    uint8_t* first = memory.Reserve(100);
    std::memset(first, 7, 100);
    EXPECT_EQ(memory.Reserve(50), first);  // room enough: the same memory
    uint8_t* grown = memory.Reserve(size_t(1) << 20, 100);
    ASSERT_GE(memory.Capacity(), size_t(1) << 20);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(grown[i], 7) << i;
    grown[(size_t(1) << 20) - 1] = 1;  // all of it is writable
    // Released, the memory may have lost its bytes but is still the
    // memory's to write.
    memory.Release();
    memory.Reserve(10)[0] = 2;
    EXPECT_EQ(grown[0], 2);
}

TEST(PNGWorkMemory, ALeaseHeldGivesTheNextOneMemoryOfItsOwn) {
    using TUse = TPNGWorkMemoryLease::TUse;
    TPNGWorkMemory* thread = nullptr;
    {
        TPNGWorkMemoryLease outer(TUse::StoredRows);
        thread = &*outer;
        TPNGWorkMemoryLease inner(TUse::StoredRows);
        EXPECT_NE(&*inner, thread);
        TPNGWorkMemoryLease other(TUse::CompressedData);
        EXPECT_NE(&*other, thread);
    }
    TPNGWorkMemoryLease again(TUse::StoredRows);
    EXPECT_EQ(&*again, thread);
}

}  // namespace
