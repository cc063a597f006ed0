#include "support/memory_check.h"

#include "foundation/tvk_debugallocator.h"
#include "foundation/tvk_memorymanager.h"
#include "support/rising_allocator.h"

#include <sstream>

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h> // Its macros do nothing when the sanitizer is off.
#else
#define ASAN_POISON_MEMORY_REGION(address, size) (static_cast<void>(address), static_cast<void>(size))
#define ASAN_UNPOISON_MEMORY_REGION ASAN_POISON_MEMORY_REGION
#endif

namespace test {

/// Checks each block's guards before they go with it. To the address sanitizer the guards are part of the block, so
/// they are poisoned: it then still reports an overrun where it happens, and a read as well as a write.
class MemoryCheck::CheckingAllocator : public tvk::DebugAllocator {
public:
    void* allocate(unsigned int size) override { return handOut(DebugAllocator::allocate(size), size); }

    void* reallocate(void* pointer, unsigned int size) override
    {
        if (!pointer)
            return allocate(size);
        return takeBack(pointer) ? handOut(DebugAllocator::reallocate(pointer, size), size) : nullptr;
    }

    void deallocate(void* pointer) override
    {
        if (pointer && takeBack(pointer))
            DebugAllocator::deallocate(pointer);
    }

    unsigned int requests = 0;

private:
    static constexpr unsigned int guardSize = tvk::DebugAllocation::guardSize;

    void* handOut(void* pointer, unsigned int size)
    {
        ++requests;
        if (auto* const bytes = static_cast<char*>(pointer)) {
            ASAN_POISON_MEMORY_REGION(bytes - guardSize, guardSize);
            ASAN_POISON_MEMORY_REGION(bytes + size, guardSize);
        }
        return pointer;
    }

    bool takeBack(void* pointer)
    {
        tvk::DebugAllocation const* const allocation = findAllocation(pointer);
        if (!allocation) {
            ADD_FAILURE() << pointer << " is not a live block: freed twice, or from another allocator";
            return false;
        }
        ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(pointer) - guardSize, allocation->getSize() + 2 * guardSize);
        EXPECT_TRUE(allocation->isClean()) << "a block of " << allocation->getSize() << " bytes was overrun";
        return true;
    }
};

MemoryCheck::MemoryCheck() : allocator(std::make_unique<CheckingAllocator>())
{
    tvk::MemoryManager::setAllocator(allocator.get());
}

MemoryCheck::MemoryCheck(RisingAllocator& arena) : arena(&arena)
{
    tvk::MemoryManager::setAllocator(&arena);
}

MemoryCheck::~MemoryCheck()
{
    tvk::MemoryManager::flush();
    if (arena) {
        EXPECT_TRUE(arena->isEmpty()) << "blocks were leaked";
        tvk::MemoryManager::setAllocator(nullptr);
        return;
    }
    if (allocator->isEmpty())
        return;

    // The blocks are left where they are, for the leak sanitizer to say who allocated them.
    constexpr int mostListed = 20;
    std::ostringstream sizes;
    tvk::DebugAllocation const* allocation = allocator->getFirstAllocation();
    for (int listed = 0; allocation && listed < mostListed; ++listed, allocation = allocation->getNext())
        sizes << ' ' << allocation->getSize();
    ADD_FAILURE() << allocator->getAllocationCount() << " blocks were leaked; sizes, newest first:" << sizes.str();
}

unsigned int MemoryCheck::getAllocationCount() const
{
    if (!allocator) {
        ADD_FAILURE() << "an arena does not count its blocks";
        return 0;
    }
    return allocator->requests;
}

} // namespace test
