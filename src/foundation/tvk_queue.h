/*
 * Holds its elements in one block, starting at `head` and continuing at slot 0 after the last
 * slot. Enqueuing writes behind the newest element, and dequeuing advances `head`. Growing and
 * assigning both go through `copyInOrder`, which lays the elements out from slot 0 again.
 */
#pragma once

#include "foundation/tvk_allocated.h"
#include "foundation/tvk_assert.h"
#include "foundation/tvk_memorymanager.h"
#include "foundation/tvk_storage.h"

#include <algorithm>

namespace tvk {

/// A first-in first-out ring of plain values that doubles when it is full.
template <class T>
class Queue {
    TVK_ALLOCATED(Queue)

public:
    Queue() { reserve(defaultCapacity); }

    Queue(Queue const& other)
    {
        reserve(other.capacity);
        *this = other;
    }

    Queue& operator=(Queue const& other)
    {
        if (this != &other) {
            // Clearing first means that growing copies no old elements, and that `head` is 0 as
            // the copied layout requires.
            clear();
            reserve(other.count);
            other.copyInOrder(data);
            count = other.count;
        }
        return *this;
    }

    ~Queue() { MemoryManager::deallocate(data); }

    unsigned int getCardinality() const { return count; }
    unsigned int getCapacity() const { return capacity; }
    bool isEmpty() const { return count == 0; }

    void clear() { count = head = 0; }
    void reserve(unsigned int slots) { growTo(slots); }

    void enqueue(T const& value)
    {
        // `value` may refer to an element of this queue, whose block `growTo` frees.
        T const copy = value;
        if (capacity <= count)
            growTo(2 * std::uint64_t{std::max(capacity, 1u)});
        // With capacity 4, head 3 and count 2, one slot is left before the wrap, so the value goes
        // to slot 2 - 1 = 1.
        unsigned int const slotsBeforeWrap = capacity - head;
        data[count < slotsBeforeWrap ? head + count : count - slotsBeforeWrap] = copy;
        ++count;
    }

    T dequeue()
    {
        TVK_ASSERT(count > 0);
        T const oldest = data[head];
        head = head + 1 < capacity ? head + 1 : 0;
        --count;
        return oldest;
    }

private:
    static constexpr unsigned int defaultCapacity = 4;

    void growTo(std::uint64_t slots)
    {
        if (capacity >= slots)
            return;
        auto* const grown = static_cast<T*>(allocateStorage(slots, sizeof(T), L"QueueData"));
        // Reads the old `head` and `capacity`, so both are updated only afterwards.
        copyInOrder(grown);
        MemoryManager::deallocate(data);
        data = grown;
        capacity = static_cast<unsigned int>(slots);
        head = 0;
    }

    void copyInOrder(T* target) const
    {
        // With capacity 4, head 3 and count 3, one element comes from the end of the block and two
        // from its start.
        unsigned int const beforeWrap = std::min(count, capacity - head);
        moveElements(target, data + head, beforeWrap);
        moveElements(target + beforeWrap, data, count - beforeWrap);
    }

    T* data = nullptr;
    unsigned int capacity = 0;
    unsigned int count = 0;
    unsigned int head = 0;
};

} // namespace tvk
