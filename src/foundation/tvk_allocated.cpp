/*
 * Backs the class-level `new` and `delete` macros with blocks from either `MemoryManager` or the
 * host heap.
 */
#include "foundation/tvk_allocated.h"

#include "foundation/tvk_memorymanager.h"

#include <climits>
#include <kwcommon.h>

namespace tvk {

void* allocateObject(std::size_t size, wchar_t const* tag)
{
    // Without the test the cast would wrap: 4 GiB plus 16 bytes would become a request for 16.
    return size <= UINT_MAX ? MemoryManager::allocate(static_cast<unsigned int>(size), tag) : nullptr;
}

void deallocateObject(void* pointer)
{
    MemoryManager::deallocate(pointer);
}

void* allocateOnHostHeap(std::size_t size)
{
    constexpr unsigned int alignment = 8;
    return GetMalloc()->Malloc(size, alignment);
}

void deallocateOnHostHeap(void* pointer)
{
    GetMalloc()->Free(pointer);
}

} // namespace tvk
