/*
 * Gives out blocks that sit between two guards on the host heap, and keeps a record of each. A
 * record is in two structures at once: a doubly linked list, newest first, for walking all live
 * blocks, and a hash table keyed by the pointer the caller holds, for finding one. Both change
 * together when a block is taken or freed, while a reallocation only moves the record within the
 * table.
 */
#include "foundation/tvk_debugallocator.h"

#include "foundation/tvk_assert.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace tvk {

namespace {

constexpr unsigned char takenFill = 0xAC;
constexpr unsigned char freedFill = 0xDC;
constexpr unsigned int bothGuards = 2 * DebugAllocation::guardSize;
constexpr unsigned int initialBucketCount = 64;

bool isIntact(unsigned char const* guard)
{
    return std::all_of(guard, guard + DebugAllocation::guardSize, [](unsigned char byte) { return byte == takenFill; });
}

} // namespace

DebugAllocation::~DebugAllocation()
{
    if (!block)
        return;
    // Overwrites the guards along with the contents, so a stale read shows the fill for as long as
    // the heap leaves the bytes alone.
    std::memset(block, freedFill, size + bothGuards);
    deallocateOnHostHeap(block);
}

bool DebugAllocation::isClean() const
{
    // For a size of 100 the block has 164 bytes: the guards begin at 0 and 132, the caller's bytes
    // at 32.
    return isIntact(block) && isIntact(block + guardSize + size);
}

bool DebugAllocation::reallocate(unsigned int newSize)
{
    // Beyond this limit the sum with the guards would wrap round to a tiny block.
    if (newSize > UINT_MAX - bothGuards)
        return false;
    auto* const newBlock = static_cast<unsigned char*>(allocateOnHostHeap(newSize + bothGuards));
    if (!newBlock)
        return false;

    // One fill sets both guards and marks the caller's bytes as unwritten; the copy below then
    // replaces only the bytes that are kept.
    std::memset(newBlock, takenFill, newSize + bothGuards);
    if (block) {
        std::memcpy(newBlock + guardSize, getPointer(), std::min(size, newSize));
        deallocateOnHostHeap(block);
    }
    block = newBlock;
    size = newSize;
    return true;
}

DebugAllocator::~DebugAllocator()
{
    if (buckets)
        deallocateOnHostHeap(buckets);
}

void* DebugAllocator::allocate(unsigned int size)
{
    // Both numbers start at 0, so the first request creates the table. Growing before the record
    // is made leaves nothing to undo on failure, and keeps the records from outnumbering the
    // buckets.
    if (count == bucketCount && !growIndex())
        return nullptr;
    auto* const allocation = new DebugAllocation;
    // The class's `new` is noexcept and yields null on failure. Deleting a record that never got a
    // block is fine, as its destructor returns early.
    if (!allocation || !allocation->reallocate(size)) {
        delete allocation;
        return nullptr;
    }
    registerAllocation(allocation);
    return allocation->getPointer();
}

void* DebugAllocator::reallocate(void* pointer, unsigned int size)
{
    if (!pointer)
        return allocate(size);
    DebugAllocation* const allocation = findAllocation(pointer);
    TVK_ASSERT(allocation && "the pointer is a live block of this allocator");
    if (!allocation)
        return nullptr;

    // The table is keyed by the block's address, so the record has to leave its bucket before the
    // address changes. It goes back in even after a failure, then under the old address.
    removeFromIndex(allocation);
    bool const moved = allocation->reallocate(size);
    addToIndex(allocation);
    return moved ? allocation->getPointer() : nullptr;
}

void DebugAllocator::deallocate(void* pointer)
{
    if (!pointer)
        return;
    DebugAllocation* const allocation = findAllocation(pointer);
    TVK_ASSERT(allocation && "the pointer is a live block of this allocator");
    if (!allocation)
        return;

    unregisterAllocation(allocation);
    delete allocation;
}

bool DebugAllocator::isClean() const
{
    for (DebugAllocation const* allocation = firstAllocation; allocation; allocation = allocation->next) {
        if (!allocation->isClean())
            return false;
    }
    return true;
}

DebugAllocation* DebugAllocator::findAllocation(void const* pointer) const
{
    DebugAllocation* allocation = buckets ? getBucket(pointer) : nullptr;
    while (allocation && allocation->getPointer() != pointer)
        allocation = allocation->nextInBucket;
    return allocation;
}

void DebugAllocator::registerAllocation(DebugAllocation* allocation)
{
    allocation->next = firstAllocation;
    if (firstAllocation)
        firstAllocation->previous = allocation;
    firstAllocation = allocation;
    addToIndex(allocation);
    ++count;
}

void DebugAllocator::unregisterAllocation(DebugAllocation* allocation)
{
    if (allocation->next)
        allocation->next->previous = allocation->previous;
    (allocation->previous ? allocation->previous->next : firstAllocation) = allocation->next;
    removeFromIndex(allocation);
    --count;
}

bool DebugAllocator::growIndex()
{
    unsigned int const grownCount = std::max(2 * bucketCount, initialBucketCount);
    auto* const grown = static_cast<DebugAllocation**>(allocateOnHostHeap(grownCount * sizeof(DebugAllocation*)));
    if (!grown)
        return false;
    if (buckets)
        deallocateOnHostHeap(buckets);
    buckets = grown;
    bucketCount = grownCount;

    std::fill_n(buckets, bucketCount, nullptr);
    // The list still reaches every record, so the old chains are not needed: `addToIndex`
    // overwrites each chain link.
    for (DebugAllocation* allocation = firstAllocation; allocation; allocation = allocation->next)
        addToIndex(allocation);
    return true;
}

DebugAllocation*& DebugAllocator::getBucket(void const* pointer) const
{
    // Fibonacci hashing: a heap spaces its blocks evenly, so the low bits of the address alone would cluster.
    constexpr std::uint64_t goldenRatio = 0x9E3779B97F4A7C15;
    std::uint64_t const mixed = reinterpret_cast<std::uintptr_t>(pointer) * goldenRatio;
    // Scales the upper 32 bits to the range below `bucketCount`: an upper half of 0x80000000 with
    // 64 buckets gives 32. The table has to exist, which `findAllocation` checks first.
    return buckets[(mixed >> 32) * bucketCount >> 32];
}

void DebugAllocator::addToIndex(DebugAllocation* allocation)
{
    DebugAllocation*& bucket = getBucket(allocation->getPointer());
    allocation->nextInBucket = bucket;
    bucket = allocation;
}

void DebugAllocator::removeFromIndex(DebugAllocation* allocation)
{
    // Following the links rather than the records lets the head of a chain be removed like any
    // other. The record must be in the bucket of its present address, as the walk has no test for
    // the end.
    DebugAllocation** link = &getBucket(allocation->getPointer());
    while (*link != allocation)
        link = &(*link)->nextInBucket;
    *link = allocation->nextInBucket;
}

} // namespace tvk
