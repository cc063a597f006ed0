#pragma once

#include "core/tvk_spreadbits.h"
#include "foundation/tvk_array.h"

#include <algorithm>

namespace tvk {

/// Plain values under integer keys, each in a slot that it keeps until it is removed. The entries are chained into
/// hash buckets through their own links, so every operation takes constant time and only growth allocates.
template <class Value>
class KeyedSlotTable {
public:
    static constexpr int noSlot = -1;

    KeyedSlotTable() { rehash(); }

    unsigned int getCardinality() const { return count; }

    /// The reference is good until the next `insert`.
    Value& operator[](int slot) { return entries[slot].value; }
    Value const& operator[](int slot) const { return entries[slot].value; }

    /// The key's slot, or `noSlot`.
    int find(int key) const
    {
        int slot = buckets[bucketOf(key)];
        while (slot != noSlot && entries[slot].key != key)
            slot = entries[slot].next;
        return slot;
    }

    /// The key's slot. A new key gets a default value, in the slot freed last if there is one.
    int findOrInsert(int key)
    {
        int slot = find(key);
        if (slot != noSlot)
            return slot;
        if (count == buckets.getCardinality())
            rehash();
        slot = takeSlot();
        entries[slot] = Entry{Value(), key, noSlot};
        link(slot);
        ++count;
        return slot;
    }

    void removeSlot(int slot)
    {
        int* linkToSlot = &buckets[bucketOf(entries[slot].key)];
        while (*linkToSlot != slot)
            linkToSlot = &entries[*linkToSlot].next;
        *linkToSlot = entries[slot].next;
        entries[slot].next = freeSlot;
        freeSlot = slot;
        --count;
    }

private:
    /// A power of two, as every later count is.
    static constexpr unsigned int firstBucketCount = 4;

    struct Entry {
        Value value;
        int key = 0;
        /// The next slot of the same bucket, or of the free list.
        int next = noSlot;
    };

    unsigned int bucketOf(int key) const
    {
        return spreadBits(static_cast<unsigned int>(key)) & (buckets.getCardinality() - 1);
    }

    int takeSlot()
    {
        int const slot = freeSlot;
        if (slot == noSlot) {
            entries.insert(Entry());
            return static_cast<int>(entries.getCardinality() - 1);
        }
        freeSlot = entries[slot].next;
        return slot;
    }

    void link(int slot)
    {
        int& head = buckets[bucketOf(entries[slot].key)];
        entries[slot].next = head;
        head = slot;
    }

    /// Doubles the buckets. The table is then fuller than ever before, so no slot is free.
    void rehash()
    {
        buckets.resize(std::max(2 * count, firstBucketCount));
        std::fill(buckets.begin(), buckets.end(), noSlot);
        for (unsigned int slot = 0; slot < count; ++slot)
            link(static_cast<int>(slot));
    }

    Array<int> buckets;
    Array<Entry> entries;
    unsigned int count = 0;
    int freeSlot = noSlot;
};

} // namespace tvk
