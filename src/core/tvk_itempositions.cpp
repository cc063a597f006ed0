#include "core/tvk_itempositions.h"

#include "core/tvk_spreadbits.h"
#include "foundation/tvk_assert.h"
#include "foundation/tvk_memorymanager.h"
#include "foundation/tvk_storage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tvk {

namespace {

constexpr unsigned int initialCapacity = 8;

/// The share of slots, in quarters, that may be used or deleted. A quarter stays empty, so that every probe ends soon.
constexpr unsigned int fillableQuarters = 3;

/// A deleted slot holds the address of this byte, which no item has. It is aligned as any object may be, so that the
/// address converts to an item pointer and compares as itself.
alignas(std::max_align_t) unsigned char const deletedSlot = 0;

Item const* deletedKey()
{
    return reinterpret_cast<Item const*>(&deletedSlot);
}

} // namespace

ItemPositions::~ItemPositions()
{
    MemoryManager::deallocate(keys);
}

bool ItemPositions::insert(Item const* item, unsigned int position)
{
    TVK_ASSERT(item);
    if (4 * (std::uint64_t{used} + deleted + 1) > std::uint64_t{fillableQuarters} * capacity) {
        // Doubling leaves it at most three eighths full; otherwise dropping the deleted slots makes room enough.
        bool const mustGrow = 8 * (std::uint64_t{used} + 1) > std::uint64_t{fillableQuarters} * capacity;
        rehash(capacity == 0 ? initialCapacity : mustGrow ? 2 * capacity : capacity);
    }

    unsigned int const mask = capacity - 1;
    unsigned int index = spreadBits(reinterpret_cast<std::uintptr_t>(item));
    // Odd, so the walk visits every slot of the power-of-two table. Masked, it depends only on the home slot.
    unsigned int const stride = 2 * index + 1;
    unsigned int vacant = notFound;
    for (;; index += stride) {
        Item const* const key = keys[index & mask];
        if (key == item)
            return false;
        if (!key)
            break;
        if (key == deletedKey() && vacant == notFound)
            vacant = index & mask;
    }
    if (vacant == notFound)
        vacant = index & mask;
    else
        --deleted;
    keys[vacant] = item;
    positions[vacant] = position;
    ++used;
    return true;
}

bool ItemPositions::remove(Item const* item)
{
    if (!item || used == 0)
        return false;
    unsigned int const slot = probe(item);
    if (keys[slot] != item)
        return false;
    keys[slot] = deletedKey();
    --used;
    ++deleted;
    return true;
}

unsigned int* ItemPositions::find(Item const* item) const
{
    if (!item || used == 0)
        return nullptr;
    unsigned int const slot = probe(item);
    return keys[slot] == item ? &positions[slot] : nullptr;
}

unsigned int ItemPositions::probe(Item const* item) const
{
    unsigned int const mask = capacity - 1;
    unsigned int index = spreadBits(reinterpret_cast<std::uintptr_t>(item));
    // Odd, so the walk visits every slot of the power-of-two table. Masked, it depends only on the home slot.
    unsigned int const stride = 2 * index + 1;
    while (keys[index & mask] != item && keys[index & mask])
        index += stride;
    return index & mask;
}

void ItemPositions::rehash(unsigned int newCapacity)
{
    Item const** const oldKeys = keys;
    unsigned int const* const oldPositions = positions;
    unsigned int const oldCapacity = capacity;

    keys =
        static_cast<Item const**>(allocateStorage(newCapacity, sizeof(Item*) + sizeof(unsigned int), L"ItemPositions"));
    positions = reinterpret_cast<unsigned int*>(keys + newCapacity);
    std::memset(static_cast<void*>(keys), 0, sizeof(Item*) * newCapacity);
    capacity = newCapacity;
    used = deleted = 0;
    for (unsigned int slot = 0; slot < oldCapacity; ++slot) {
        if (oldKeys[slot] && oldKeys[slot] != deletedKey())
            insert(oldKeys[slot], oldPositions[slot]);
    }
    MemoryManager::deallocate(oldKeys);
}

} // namespace tvk
