#include "support/memory_check.h"

#include "tvk_memorymanager.h"

#include <cstdlib>

namespace test {

class MemoryCheck::CountingAllocator : public tvk::Allocator {
public:
    void* allocate(unsigned int size) override { return reallocate(nullptr, size); }

    void* reallocate(void* pointer, unsigned int size) override
    {
        ++allocations;
        liveBlocks += pointer ? 0 : 1;
        return std::realloc(pointer, size > 0 ? size : 1);
    }

    void deallocate(void* pointer) override
    {
        --liveBlocks;
        std::free(pointer);
    }

    unsigned int allocations = 0;
    int liveBlocks = 0;
};

MemoryCheck::MemoryCheck() : allocator(std::make_unique<CountingAllocator>())
{
    tvk::MemoryManager::setAllocator(allocator.get());
}

MemoryCheck::~MemoryCheck()
{
    tvk::MemoryManager::flush();
    EXPECT_EQ(allocator->liveBlocks, 0) << "blocks were leaked";
}

unsigned int MemoryCheck::getAllocationCount() const
{
    return allocator->allocations;
}

} // namespace test
