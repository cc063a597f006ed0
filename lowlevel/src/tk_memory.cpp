/*
 * Passes each request for memory to one of three hooks kept in file-level variables, which must be
 * set before the first call. On the way in a size is checked to fit the hooks' 32-bit parameter,
 * and on the way out a null block goes to `fatalError`.
 */
#include "tk_memory.h"

#include "foundation/tvk_assert.h"

#include <climits>
#include <cstring>

namespace tvk {

namespace {

AllocateHook allocateHook = nullptr;
ReleaseHook releaseHook = nullptr;
ReallocateHook reallocateHook = nullptr;

unsigned int blockBytes(std::uint64_t size)
{
    if (size > UINT_MAX)
        fatalError("the broad phase cannot grow beyond 4 GiB");
    return static_cast<unsigned int>(size);
}

void* requireBlock(void* block)
{
    if (!block)
        fatalError("the broad phase cannot grow: the allocator is out of memory");
    return block;
}

} // namespace

void tk_set_memory_hooks(AllocateHook allocate, ReleaseHook release, ReallocateHook reallocate)
{
    allocateHook = allocate;
    releaseHook = release;
    reallocateHook = reallocate;
}

void* tk_alloc(std::uint64_t size)
{
    return requireBlock(allocateHook(blockBytes(size)));
}

void tk_free(void* pointer)
{
    releaseHook(pointer);
}

void* tk_realloc(void* pointer, std::uint64_t size)
{
    return requireBlock(reallocateHook(pointer, blockBytes(size)));
}

void* tk_realloc_zeroed(void* pointer, std::uint64_t oldSize, std::uint64_t newSize)
{
    auto* const block = static_cast<unsigned char*>(tk_realloc(pointer, newSize));
    // `newSize` must not be below `oldSize`, or the unsigned difference wraps. Growing from 8 to
    // 32 bytes clears 24.
    std::memset(block + oldSize, 0, newSize - oldSize);
    return block;
}

} // namespace tvk
