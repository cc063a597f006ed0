/*
 * Keeps two linked lists, one of live allocation records and one of totals per type-string hash,
 * both newest first. Reporting an allocation puts a record at the head of the first list, and adds
 * a totals entry when the hash is new. Reallocating and freeing look the record up by address,
 * then adjust or unlink it. These changes reach the totals through `touchTotals`, which also sets
 * the dirty flags that `clearDirty` resets.
 */
#include "foundation/tvk_memoryprofiler.h"

#include "foundation/tvk_assert.h"

#include <utility>

namespace tvk {

namespace {

/// The line under which a reallocation from nothing is listed. It is fixed, because hosts group records by position.
constexpr int reallocationLine = 84;

template <class Record>
Record* required(Record* record)
{
    if (!record)
        fatalError("the memory profiler cannot grow: the host heap is out of memory");
    return record;
}

} // namespace

MemoryProfiler::~MemoryProfiler()
{
    // The head moves on to `next` before the old entry is deleted, so no freed entry is read.
    while (firstType)
        delete std::exchange(firstType, firstType->next);
}

void MemoryProfiler::allocate(void* pointer, unsigned int size, char const* file, int line, char const* typeString)
{
    int const type = getStringHash(typeString);
    registerAllocation(required(new ProfilingAllocation(pointer, size, file, line, type)), typeString);
}

void MemoryProfiler::reallocate(void* oldPointer, void* newPointer, unsigned int newSize)
{
    if (!oldPointer) {
        allocate(newPointer, newSize, __FILE__, reallocationLine, "Realloc data");
        return;
    }
    ProfilingAllocation* const allocation = findAllocation(oldPointer);
    TVK_ASSERT(allocation && "the pointer has been reported and is live");
    if (!allocation)
        return;

    // Needs the old size, so it comes before `setSize`. Shrinking relies on unsigned wrap-around:
    // going from 100 to 60 bytes adds 2^32 - 40, which lowers the total by 40.
    touchTotals(*allocation).bytes += newSize - allocation->size;
    allocation->setPointer(newPointer);
    allocation->setSize(newSize);
}

void MemoryProfiler::deallocate(void* pointer)
{
    ProfilingAllocation* const allocation = findAllocation(pointer);
    TVK_ASSERT((allocation || !pointer) && "the pointer has been reported and is live");
    if (!allocation)
        return;

    // Unlinking reads the record's neighbours, type and size, so it must come before the delete.
    unregisterAllocation(allocation);
    delete allocation;
}

unsigned int MemoryProfiler::getAllocationCount() const
{
    unsigned int count = 0;
    for (ProfilingAllocation const* allocation = firstAllocation; allocation; allocation = allocation->next)
        ++count;
    return count;
}

ProfilingAllocationType* MemoryProfiler::findAllocationType(int type) const
{
    ProfilingAllocationType* totals = firstType;
    while (totals && totals->type != type)
        totals = totals->next;
    return totals;
}

void MemoryProfiler::clearDirty()
{
    dirty = false;
    for (ProfilingAllocationType* totals = firstType; totals; totals = totals->next)
        totals->clearDirty();
}

int MemoryProfiler::getStringHash(char const* text)
{
    // The sum over all positions j of the signed character times (377 j + 1), wrapping at 32 bits.
    constexpr unsigned int weightStep = 377;
    unsigned int hash = 0;
    // For "ab" this gives 97 * 1 + 98 * 378 = 37141, and for a null text 0. The signed cast gives
    // the same hash whether or not plain `char` is signed.
    for (unsigned int weight = 1; text && *text; ++text, weight += weightStep)
        hash += static_cast<unsigned int>(static_cast<signed char>(*text)) * weight;
    return static_cast<int>(hash);
}

void MemoryProfiler::registerAllocation(ProfilingAllocation* allocation, char const* typeString)
{
    allocation->next = firstAllocation;
    if (firstAllocation)
        firstAllocation->previous = allocation;
    firstAllocation = allocation;

    // The entry must exist before `touchTotals`, which dereferences its lookup unchecked. Entries
    // stay until the destructor, so it is still there when the allocation is unregistered.
    if (!findAllocationType(allocation->type)) {
        auto* const added = required(new ProfilingAllocationType(allocation->type, typeString));
        added->next = std::exchange(firstType, added);
    }
    ProfilingAllocationType& totals = touchTotals(*allocation);
    ++totals.count;
    totals.bytes += allocation->size;
}

void MemoryProfiler::unregisterAllocation(ProfilingAllocation* allocation)
{
    if (allocation->next)
        allocation->next->previous = allocation->previous;
    (allocation->previous ? allocation->previous->next : firstAllocation) = allocation->next;

    ProfilingAllocationType& totals = touchTotals(*allocation);
    --totals.count;
    totals.bytes -= allocation->size;
}

// If an address is recorded twice, the newer record hides the older one until it is removed.
ProfilingAllocation* MemoryProfiler::findAllocation(void* pointer) const
{
    ProfilingAllocation* allocation = firstAllocation;
    while (allocation && allocation->pointer != pointer)
        allocation = allocation->next;
    return allocation;
}

ProfilingAllocationType& MemoryProfiler::touchTotals(ProfilingAllocation const& allocation)
{
    ProfilingAllocationType& totals = *findAllocationType(allocation.type);
    totals.dirty = true;
    dirty = true;
    return totals;
}

} // namespace tvk
