#pragma once

#include "foundation/tvk_allocated.h"
#include "foundation/tvk_memorymanager.h"
#include "foundation/tvk_storage.h"
#include "foundation/tvk_string.h"

#include <memory>

namespace tvk {

/// A map by open addressing and double hashing. It keeps copies of its keys and never deletes what a value points to.
template <class K, class V, class H = StringHashFunc>
class HashMap {
    TVK_ALLOCATED(HashMap)

public:
    HashMap() { makeEntries(initialCapacity); }
    HashMap(HashMap const&) = delete;
    HashMap& operator=(HashMap const&) = delete;
    virtual ~HashMap() { destroyEntries(entries, capacity); }

    unsigned int getCardinality() const { return used; }
    unsigned int getCapacity() const { return capacity; }
    bool isEmpty() const { return used == 0; }

    /// False when the key is there already; its value then stays.
    bool insert(K key, V value)
    {
        if (deleted + used >= capacity / 2)
            rehash();
        if (findEntry(key))
            return false;
        store(key, value);
        ++used;
        return true;
    }

    bool remove(K const& key)
    {
        Entry* const entry = findEntry(key);
        if (!entry)
            return false;
        entry->state = DELETED;
        --used;
        ++deleted;
        return true;
    }

    /// The key's value, valid until the next `insert`; or null.
    V* find(K const& key) const
    {
        Entry* const entry = findEntry(key);
        return entry ? &entry->value : nullptr;
    }

    /// The values in the table's own order; null from `getCardinality` on.
    V* getValueAt(unsigned int index) const
    {
        for (Entry* entry = entries; entry != entries + capacity; ++entry) {
            if (entry->state == USED && index-- == 0)
                return &entry->value;
        }
        return nullptr;
    }

    void clear()
    {
        for (unsigned int index = 0; index < capacity; ++index)
            entries[index].state = EMPTY;
        deleted = used = 0;
    }

private:
    static constexpr unsigned int initialCapacity = 8;

    enum State : unsigned int { EMPTY, USED, DELETED };

    struct Entry {
        TVK_ALLOCATED(Entry)

        K key = K();
        V value = V();
        State state = EMPTY;
    };

    /// The first entry on the key's probe sequence that `stopsAt` accepts. The capacity is a power of two and the
    /// stride odd, so the sequence visits every entry; at least half of them are empty.
    template <class Test>
    Entry& probe(K const& key, Test stopsAt) const
    {
        unsigned int index = hash(key);
        unsigned int const stride = 2 * index + 1;
        while (!stopsAt(entries[index & (capacity - 1)]))
            index += stride;
        return entries[index & (capacity - 1)];
    }

    Entry* findEntry(K const& key) const
    {
        Entry& found = probe(
            key, [&](Entry const& entry) { return entry.state == EMPTY || (entry.state == USED && entry.key == key); });
        return found.state == USED ? &found : nullptr;
    }

    void store(K const& key, V const& value)
    {
        Entry& vacant = probe(key, [](Entry const& entry) { return entry.state != USED; });
        if (vacant.state == DELETED)
            --deleted;
        vacant.state = USED;
        vacant.key = key;
        vacant.value = value;
    }

    /// Drops the deleted entries, and doubles the table if the used ones alone fill half of it.
    void rehash()
    {
        Entry* const oldEntries = entries;
        unsigned int const oldCapacity = capacity;
        makeEntries(used >= capacity / 2 ? 2 * std::uint64_t{capacity} : capacity);
        deleted = 0;
        for (Entry const* entry = oldEntries; entry != oldEntries + oldCapacity; ++entry) {
            if (entry->state == USED)
                store(entry->key, entry->value);
        }
        destroyEntries(oldEntries, oldCapacity);
    }

    void makeEntries(std::uint64_t count)
    {
        entries = static_cast<Entry*>(allocateStorage(count, sizeof(Entry), L"HashMapData"));
        capacity = static_cast<unsigned int>(count);
        constructElements(entries, entries + capacity);
    }

    static void destroyEntries(Entry* first, unsigned int count)
    {
        std::destroy_n(first, count);
        MemoryManager::deallocate(first);
    }

    Entry* entries = nullptr;
    unsigned int capacity = 0;
    unsigned int deleted = 0;
    unsigned int used = 0;
    H hash = H();
};

} // namespace tvk
