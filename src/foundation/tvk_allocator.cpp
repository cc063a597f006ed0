#include "foundation/tvk_allocator.h"

#include "foundation/tvk_memorymanager.h"

namespace tvk {

Allocator::~Allocator()
{
    // Scratch containers release their storage at exit, possibly long after the host's allocator has gone.
    if (MemoryManager::getAllocator() == this)
        MemoryManager::setAllocator(nullptr);
}

} // namespace tvk
