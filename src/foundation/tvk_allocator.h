#pragma once

#include "foundation/tvk_allocated.h"

namespace tvk {

/// The source of all the library's memory. A host installs one with `MemoryManager::setAllocator`.
/// Blocks are aligned to 8 bytes at least.
class TVK_API Allocator {
    TVK_HOST_ALLOCATED()

public:
    Allocator() = default;
    Allocator(Allocator const&) = default;
    Allocator& operator=(Allocator const&) = default;
    /// An allocator that is still installed uninstalls itself.
    virtual ~Allocator();

    virtual void* allocate(unsigned int size) = 0;
    /// Keeps as many bytes as fit and releases the old block. A null `pointer` asks for a new block.
    virtual void* reallocate(void* pointer, unsigned int size) = 0;
    virtual void deallocate(void* pointer) = 0;
    /// Gives back whatever the allocator holds in reserve.
    virtual void flush() {}
};

} // namespace tvk
