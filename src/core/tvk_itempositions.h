#pragma once

#include "foundation/tvk_allocated.h"

namespace tvk {

class Item;

/// Where each item stands in an engine's item array, by item: the engine answers whether it holds an item, and takes
/// one out of its array, without a search. It holds one slot for each inserted item, so it is built to be small.
///
/// Layout: one block holds `capacity` item pointers and then `capacity` 32-bit positions, 12 bytes a slot where a
/// pointer and a position side by side would be padded to 16; a slot's state is its pointer (null for empty, a marker
/// for deleted). The table is open-addressed over a power-of-two capacity and fills up to three quarters of its slots
/// before it grows. A probe steps from the home slot by an odd stride made from the home slot itself, so it reaches
/// every slot; keys that share a home slot share the whole sequence, which the spread of the hash keeps rare.
class TVK_API ItemPositions {
    TVK_ALLOCATED(ItemPositions)

public:
    ItemPositions() = default;
    ItemPositions(ItemPositions const&) = delete;
    ItemPositions& operator=(ItemPositions const&) = delete;
    ~ItemPositions();

    unsigned int getCardinality() const { return used; }

    /// False when the item is there already; its position then stays. The item must not be null.
    bool insert(Item const* item, unsigned int position);
    bool remove(Item const* item);
    /// The item's position, valid until the next `insert`; or null.
    unsigned int* find(Item const* item) const;

private:
    /// The slot of `item`, or of the empty slot that ends its probe sequence.
    unsigned int probe(Item const* item) const;
    void rehash(unsigned int newCapacity);

    Item const** keys = nullptr;
    unsigned int* positions = nullptr;
    unsigned int capacity = 0;
    unsigned int used = 0;
    unsigned int deleted = 0;
};

} // namespace tvk
