#include "foundation/tvk_memorymanager.h"

#include "foundation/tvk_allocator.h"
#include "foundation/tvk_assert.h"
#include "foundation/tvk_flushableobject.h"

#include <kwcommon.h>

namespace tvk {

MemoryManager& MemoryManager::getInstance()
{
    // Has no destructor to run, so it still serves the statics that are destroyed at exit.
    static MemoryManager instance;
    return instance;
}

Allocator& MemoryManager::requireAllocator()
{
    Allocator* const installed = getAllocator();
    if (!installed)
        fatalError("no allocator is installed: call MemoryManager::setAllocator first");
    return *installed;
}

void MemoryManager::setAllocator(Allocator* allocator)
{
    getInstance().allocator = allocator;
}

Allocator* MemoryManager::getAllocator()
{
    return getInstance().allocator;
}

void* MemoryManager::allocate(unsigned int size)
{
    return requireAllocator().allocate(size);
}

void* MemoryManager::allocate(unsigned int size, wchar_t const* tag)
{
    kwMallocScopedMemoryTag const scope(tag, false);
    return allocate(size);
}

void* MemoryManager::reallocate(void* pointer, unsigned int size)
{
    return requireAllocator().reallocate(pointer, size);
}

void MemoryManager::deallocate(void* pointer)
{
    if (pointer && getAllocator())
        getAllocator()->deallocate(pointer);
}

int MemoryManager::flush(char argument)
{
    for (FlushableObject* object = getInstance().newestFlushable; object; object = object->getNextFlushableObject())
        object->flush(static_cast<signed char>(argument));
    if (getAllocator())
        getAllocator()->flush();
    return 0;
}

void MemoryManager::registerFlushableObject(FlushableObject* object)
{
    FlushableObject*& newest = getInstance().newestFlushable;
    object->setNextFlushableObject(newest);
    object->setPreviousFlushableObject(nullptr);
    if (newest)
        newest->setPreviousFlushableObject(object);
    newest = object;
}

void MemoryManager::unregisterFlushableObject(FlushableObject* object)
{
    FlushableObject* const next = object->getNextFlushableObject();
    FlushableObject* const previous = object->getPreviousFlushableObject();
    if (next)
        next->setPreviousFlushableObject(previous);
    if (previous)
        previous->setNextFlushableObject(next);
    else
        getInstance().newestFlushable = next;
}

} // namespace tvk
