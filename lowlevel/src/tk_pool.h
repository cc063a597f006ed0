#pragma once

#include <cstddef>
#include <cstdint>

namespace tvk {

/// Records of one size that never move, in blocks of 32. The lowest free slot is used first. Records are aligned for
/// pointers.
struct BlockPool {
    std::size_t recordSize = 0;
    int blockCount = 0;
    int blockCapacity = 0;
    std::uint32_t* usedMasks = nullptr; ///< One for each block; bit k is set while slot k is in use.
    unsigned char** blocks = nullptr;
    int lowestFreeHint = 0; ///< No block below it has a free slot.
};

void tk_pool_init(BlockPool* pool, std::size_t recordSize);
/// A record with undefined contents.
void* tk_pool_alloc(BlockPool* pool);
/// The record's block stays with the pool.
void tk_pool_release(BlockPool* pool, void* record);
/// Drops every record and gives the blocks back; the pool stays usable.
void tk_pool_reset(BlockPool* pool);
void tk_pool_free(BlockPool* pool);

} // namespace tvk
