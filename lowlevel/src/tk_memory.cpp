#include "tk_memory.h"

#include "tvk_assert.h"

#include <cstring>

namespace tvk {

namespace {

AllocateHook allocateHook = nullptr;
ReleaseHook releaseHook = nullptr;
ReallocateHook reallocateHook = nullptr;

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

void* tk_alloc(std::size_t size)
{
    return requireBlock(allocateHook(static_cast<unsigned int>(size)));
}

void tk_free(void* pointer)
{
    releaseHook(pointer);
}

void* tk_realloc(void* pointer, std::size_t size)
{
    return requireBlock(reallocateHook(pointer, static_cast<unsigned int>(size)));
}

void* tk_realloc_zeroed(void* pointer, std::size_t oldSize, std::size_t newSize)
{
    auto* const block = static_cast<unsigned char*>(tk_realloc(pointer, newSize));
    std::memset(block + oldSize, 0, newSize - oldSize);
    return block;
}

} // namespace tvk
