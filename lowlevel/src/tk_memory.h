#pragma once

#include <cstddef>

namespace tvk {

using AllocateHook = void* (*)(unsigned int size);
using ReleaseHook = void (*)(void* pointer);
/// Allocates when given a null pointer.
using ReallocateHook = void* (*)(void* pointer, unsigned int size);

/// Says where the sweep and its containers take their memory. One set of hooks serves every context.
void tk_set_memory_hooks(AllocateHook allocate, ReleaseHook release, ReallocateHook reallocate);

void* tk_alloc(std::size_t size);
void tk_free(void* pointer);
void* tk_realloc(void* pointer, std::size_t size);
/// Grows a block of `oldSize` bytes and fills the new part with zeros.
void* tk_realloc_zeroed(void* pointer, std::size_t oldSize, std::size_t newSize);

} // namespace tvk
