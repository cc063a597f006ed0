#pragma once

#include <cstdint>

namespace tvk {

using AllocateHook = void* (*)(unsigned int size);
using ReleaseHook = void (*)(void* pointer);
/// Allocates when given a null pointer.
using ReallocateHook = void* (*)(void* pointer, unsigned int size);

/// Says where the sweep and its containers take their memory. One set of hooks serves every context.
void tk_set_memory_hooks(AllocateHook allocate, ReleaseHook release, ReallocateHook reallocate);

/// The hooks take a 32-bit size, so a block of 4 GiB or more is refused, as running out of memory is: by `fatalError`.
/// Sizes are 64-bit, so that what a caller works out cannot wrap before it gets here, in a 32-bit build either.
void* tk_alloc(std::uint64_t size);
void tk_free(void* pointer);
void* tk_realloc(void* pointer, std::uint64_t size);
/// Grows a block of `oldSize` bytes and fills the new part with zeros.
void* tk_realloc_zeroed(void* pointer, std::uint64_t oldSize, std::uint64_t newSize);

} // namespace tvk
