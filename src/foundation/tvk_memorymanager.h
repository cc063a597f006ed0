#pragma once

#include "foundation/tvk_allocated.h"

namespace tvk {

class Allocator;
class FlushableObject;

/// The one way to the installed `Allocator`, shared by the whole process. It takes no lock.
class TVK_API MemoryManager {
    TVK_HOST_ALLOCATED()

public:
    /// To be called before anything allocates. The host keeps the allocator; the previous one is left as it is.
    /// Blocks go back to the allocator installed at the time: destroy all objects and `flush` before changing it.
    static void setAllocator(Allocator* allocator);
    static Allocator* getAllocator();

    static void* allocate(unsigned int size);
    /// Allocates under a host memory tag, which must outlive the block.
    static void* allocate(unsigned int size, wchar_t const* tag);
    static void* reallocate(void* pointer, unsigned int size);
    /// Does nothing for a null pointer, or when no allocator is installed.
    static void deallocate(void* pointer);

    /// Flushes every registered object, newest first, and then the allocator. Call it between steps. Returns 0.
    static int flush(char argument = 0);
    static void registerFlushableObject(FlushableObject* object);
    static void unregisterFlushableObject(FlushableObject* object);

private:
    MemoryManager() = default;
    static MemoryManager& getInstance();
    static Allocator& requireAllocator();

    FlushableObject* newestFlushable = nullptr;
    Allocator* allocator = nullptr;
};

} // namespace tvk
