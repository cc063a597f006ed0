#pragma once

#include "foundation/tvk_set.h"

#include <algorithm>

namespace tvk {

/// A chained hash table of pointers, which it does not own.
/// `insert` and `remove` go by the pointer; `find` goes by the `==` of what it points to.
template <class T>
class HashTable {
    TVK_ALLOCATED(HashTable)

public:
    HashTable() { makeBuckets(initialBucketCount); }
    HashTable(HashTable const&) = delete;
    HashTable& operator=(HashTable const&) = delete;

    virtual ~HashTable()
    {
        for (unsigned int index = 0; index < bucketCount; ++index)
            delete buckets[index];
        MemoryManager::deallocate(buckets);
    }

    /// The element's bucket, below `getBucketCount`.
    virtual unsigned int hash(T element) const
    {
        return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(element) % bucketCount);
    }

    unsigned int getCardinality() const { return count; }
    unsigned int getBucketCount() const { return bucketCount; }
    bool isEmpty() const { return count == 0; }

    /// False when the pointer is there already.
    bool insert(T element)
    {
        if (count / 2 >= bucketCount)
            rehash();
        if (!addToBucket(element))
            return false;
        ++count;
        return true;
    }

    bool remove(T element)
    {
        Set<T>* const bucket = buckets[hash(element)];
        if (!bucket || !bucket->remove(element))
            return false;
        --count;
        return true;
    }

    /// Of the elements whose record equals the probe's, the one with the lowest address; or null.
    T find(T probe) const
    {
        if (Set<T> const* const bucket = buckets[hash(probe)]) {
            for (T element : *bucket) {
                if (*element == *probe)
                    return element;
            }
        }
        return nullptr;
    }

private:
    static constexpr unsigned int initialBucketCount = 64;

    void makeBuckets(unsigned int newCount)
    {
        buckets = static_cast<Set<T>**>(allocateStorage(newCount, sizeof(Set<T>*), L"HashTableData"));
        bucketCount = newCount;
        std::fill_n(buckets, bucketCount, nullptr);
    }

    bool addToBucket(T element)
    {
        Set<T>*& bucket = buckets[hash(element)];
        if (!bucket)
            bucket = new Set<T>(0);
        return bucket->insert(element);
    }

    void rehash()
    {
        Set<T>** const oldBuckets = buckets;
        unsigned int const oldCount = bucketCount;
        makeBuckets(2 * oldCount - 1);
        for (unsigned int index = 0; index < oldCount; ++index) {
            if (!oldBuckets[index])
                continue;
            for (T element : *oldBuckets[index])
                addToBucket(element);
            delete oldBuckets[index];
        }
        MemoryManager::deallocate(oldBuckets);
    }

    Set<T>** buckets = nullptr;
    unsigned int bucketCount = 0;
    unsigned int count = 0;
};

} // namespace tvk
