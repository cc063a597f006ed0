/*
 * Turns an element count and size into a byte count and gets the block from `MemoryManager`; an
 * oversized request or a null block ends in `fatalError`.
 */
#include "foundation/tvk_storage.h"

#include "foundation/tvk_assert.h"
#include "foundation/tvk_memorymanager.h"

#include <climits>

namespace tvk {

namespace {

unsigned int countBytes(std::uint64_t count, std::size_t size)
{
    // Dividing the limit avoids a product that wraps: with a size of 8, 536870912 elements would
    // come to 2^32 bytes, which is 0 in 32 bits.
    if (count > UINT_MAX / size)
        fatalError("a container cannot grow beyond 4 GiB");
    return static_cast<unsigned int>(count * size);
}

void* requireBlock(void* block)
{
    if (!block)
        fatalError("a container cannot grow: the allocator is out of memory");
    return block;
}

} // namespace

void* allocateStorage(std::uint64_t count, std::size_t size, wchar_t const* tag)
{
    return requireBlock(MemoryManager::allocate(countBytes(count, size), tag));
}

void* reallocateStorage(void* data, std::uint64_t count, std::size_t size)
{
    return requireBlock(MemoryManager::reallocate(data, countBytes(count, size)));
}

} // namespace tvk
