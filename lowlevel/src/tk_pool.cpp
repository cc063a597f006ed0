/*
 * Finds room by scanning one bit mask per block, and puts a header before each record, so that a
 * release finds its mask bit from the pointer alone. Growth reallocates only the two tables that
 * list the blocks, so the records stay put.
 */
#include "tk_pool.h"

#include "tk_memory.h"

#include <algorithm>
#include <new>

namespace tvk {

namespace {

constexpr int slotsPerBlock = 32;
constexpr std::uint32_t fullMask = 0xFFFFFFFF;

/// Stands before each record and says where it is.
struct alignas(void*) SlotHeader {
    std::uint32_t block : 27;
    std::uint32_t slot : 5;
};

std::size_t slotSize(BlockPool const* pool)
{
    constexpr std::size_t alignment = alignof(SlotHeader);
    // Rounded up so that the next slot's header is aligned too: with an alignment of 8, a 20-byte
    // record takes 24 bytes, and its slot 32.
    return sizeof(SlotHeader) + (pool->recordSize + alignment - 1) / alignment * alignment;
}

void appendBlock(BlockPool* pool)
{
    if (pool->blockCount == pool->blockCapacity) {
        pool->blockCapacity = std::max(1, 2 * pool->blockCapacity);
        pool->usedMasks =
            static_cast<std::uint32_t*>(tk_realloc(pool->usedMasks, sizeof *pool->usedMasks * pool->blockCapacity));
        pool->blocks =
            static_cast<unsigned char**>(tk_realloc(pool->blocks, sizeof *pool->blocks * pool->blockCapacity));
    }
    pool->usedMasks[pool->blockCount] = 0;
    pool->blocks[pool->blockCount] = static_cast<unsigned char*>(tk_alloc(slotsPerBlock * slotSize(pool)));
    ++pool->blockCount;
}

} // namespace

void tk_pool_init(BlockPool* pool, std::size_t recordSize)
{
    *pool = {};
    pool->recordSize = recordSize;
}

void* tk_pool_alloc(BlockPool* pool)
{
    int block = pool->lowestFreeHint;
    while (block < pool->blockCount && pool->usedMasks[block] == fullMask)
        ++block;
    // Past the last block, `block` is already the index that the appended one gets.
    if (block == pool->blockCount)
        appendBlock(pool);
    pool->lowestFreeHint = block;

    std::uint32_t slot = 0;
    // Stops before slot 32, since this mask is not full: 0b1011 gives slot 2.
    while (pool->usedMasks[block] >> slot & 1)
        ++slot;
    pool->usedMasks[block] |= 1u << slot;

    auto* const header =
        new (pool->blocks[block] + slot * slotSize(pool)) SlotHeader{static_cast<std::uint32_t>(block), slot};
    return header + 1;
}

void tk_pool_release(BlockPool* pool, void* record)
{
    SlotHeader const header = static_cast<SlotHeader const*>(record)[-1];
    pool->usedMasks[header.block] &= ~(1u << header.slot);
    // The hint may only drop here, or a free slot could lie below it and be missed.
    pool->lowestFreeHint = std::min(pool->lowestFreeHint, static_cast<int>(header.block));
}

void tk_pool_reset(BlockPool* pool)
{
    std::for_each(pool->blocks, pool->blocks + pool->blockCount, tk_free);
    // Both tables keep their capacity for reuse; `appendBlock` zeroes each mask again.
    pool->blockCount = 0;
    pool->lowestFreeHint = 0;
}

void tk_pool_free(BlockPool* pool)
{
    tk_pool_reset(pool);
    tk_free(pool->blocks);
    tk_free(pool->usedMasks);
    *pool = {};
}

} // namespace tvk
