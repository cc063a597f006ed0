#pragma once

#include "foundation/tvk_allocated.h"
#include "foundation/tvk_sequence.h"

#include <algorithm>

namespace tvk {

/// A growable array of plain values. Removal moves the last element into the hole, so it does not keep the order.
template <class T>
class Array : public Sequence<T> {
    TVK_ALLOCATED(Array)

public:
    Array() : Array(Sequence<T>::defaultCapacity) {}
    /// An empty array with room for `slots` elements; with 0 it allocates nothing.
    explicit Array(unsigned int slots) { this->reserve(slots); }
    Array(Array const& other) : Sequence<T>(other, L"ArrayData") {}
    Array& operator=(Array const&) = default;

    /// Appends `value`, which may be an element of this array; `index` receives its position.
    void insert(T const& value, unsigned int* index = nullptr)
    {
        T const copy = value;
        this->makeRoomForOne();
        if (index)
            *index = count;
        data[count++] = copy;
    }

    /// Appends all of `other`, which may be null or this array.
    void insert(Array const* other)
    {
        if (!other)
            return;
        std::uint64_t const total = std::uint64_t{count} + other->count;
        if (capacity <= total)
            this->growTo(2 * total + 2);
        moveElements(data + count, other->data, other->count);
        count = static_cast<unsigned int>(total);
    }

    T removeElement(unsigned int index)
    {
        T const removed = (*this)[index];
        data[index] = data[--count];
        return removed;
    }

    /// Removes every element equal to `value`; true when there was one.
    bool remove(T const& value)
    {
        T const copy = value;
        unsigned int const countBefore = count;
        for (unsigned int index = 0; index < count;) {
            if (data[index] == copy)
                data[index] = data[--count];
            else
                ++index;
        }
        return count != countBefore;
    }

    /// The first position of `value`, or `notFound`.
    unsigned int find(T const& value) const
    {
        for (unsigned int index = 0; index < count; ++index) {
            if (data[index] == value)
                return index;
        }
        return notFound;
    }

    /// Drops elements from the end, or takes in further slots with whatever they hold.
    void resize(unsigned int newCount)
    {
        if (capacity < newCount)
            this->growTo(std::max<std::uint64_t>(newCount, Sequence<T>::grownCapacity(capacity)));
        count = newCount;
    }

private:
    using Sequence<T>::count;
    using Sequence<T>::capacity;
    using Sequence<T>::data;
};

} // namespace tvk
