#pragma once

#include "foundation/tvk_assert.h"
#include "foundation/tvk_memorymanager.h"
#include "foundation/tvk_storage.h"

#include <memory>

namespace tvk {

/// An array of the solver's records. Unlike `Array` it takes each of its blocks under one memory tag, and aligns the
/// records as their lanes need, whatever the host's allocator does.
template <class Record>
class SolverArray {
public:
    explicit SolverArray(wchar_t const* memoryTag) : tag(memoryTag) {}
    SolverArray(SolverArray const&) = delete;
    SolverArray& operator=(SolverArray const&) = delete;
    ~SolverArray() { MemoryManager::deallocate(block); }

    unsigned int getCardinality() const { return count; }
    bool isFull() const { return count == capacity; }
    unsigned int getCapacity() const { return capacity; }

    Record& operator[](unsigned int index) { return records[checked(index)]; }
    Record const& operator[](unsigned int index) const { return records[checked(index)]; }
    Record* begin() { return records; }
    Record* end() { return records + count; }

    void clear() { count = 0; }

    /// Makes room for `slots` records in all, and keeps the capacity a multiple of `quantum`. Each solve builds its
    /// records anew, so the capacity follows the most that one solve has taken.
    void reserve(unsigned int slots, unsigned int quantum = 1)
    {
        if (slots > capacity)
            grow(getGrownCapacity(slots, quantum));
    }

    unsigned int getGrownCapacity(unsigned int slots, unsigned int quantum) const
    {
        return getCapacityFollowing(capacity, slots, quantum);
    }

    /// There must be room.
    Record& append()
    {
        TVK_ASSERT(!isFull());
        return *::new (static_cast<void*>(records + count++)) Record;
    }

    /// Out of line, so that the hot callers of `reserve` stay small.
    [[gnu::noinline]] void grow(unsigned int slots)
    {
        // One slot more leaves room to align the rest.
        void* const newBlock = allocateStorage(std::uint64_t{slots} + 1, sizeof(Record), tag);
        void* start = newBlock;
        std::size_t room = 2 * sizeof(Record);
        auto* const newRecords = static_cast<Record*>(std::align(alignof(Record), sizeof(Record), start, room));
        moveElements(newRecords, records, count);
        MemoryManager::deallocate(block);
        block = newBlock;
        records = newRecords;
        capacity = slots;
    }

private:
    unsigned int checked(unsigned int index) const
    {
        TVK_ASSERT(index < count);
        return index;
    }

    Record* records = nullptr;
    unsigned int count = 0;
    unsigned int capacity = 0;
    void* block = nullptr;
    wchar_t const* tag = nullptr;
};

} // namespace tvk
