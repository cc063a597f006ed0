#pragma once

#include "tvk_allocated.h"
#include "tvk_sequence.h"

namespace tvk {

/// Distinct plain values in one ascending array. Pointers are ordered by address, anything else by its `<`.
template <class T>
class Set : public Sequence<T> {
    TVK_ALLOCATED(Set)

public:
    Set() : Set(Sequence<T>::defaultCapacity) {}
    /// An empty set with room for `slots` elements; with 0 it allocates nothing.
    explicit Set(unsigned int slots) : Sequence<T>(slots, storageTag) {}
    Set(Set const& other) : Sequence<T>(other, storageTag) {}
    Set& operator=(Set const&) = default;

    /// False when an equal element is there already. Either way `index` receives the position.
    bool insert(T const& value, unsigned int* index = nullptr)
    {
        T const copy = value;
        unsigned int const position = lowerBound(copy);
        if (index)
            *index = position;
        if (holdsAt(position, copy))
            return false;
        this->makeRoomForOne();
        moveElements(data + position + 1, data + position, count - position);
        data[position] = copy;
        ++count;
        return true;
    }

    bool remove(T const& value)
    {
        unsigned int const position = find(value);
        if (position == notFound)
            return false;
        --count;
        moveElements(data + position, data + position + 1, count - position);
        return true;
    }

    /// Removes and returns the greatest element.
    T takeLast()
    {
        T const last = this->getLastElement();
        --count;
        return last;
    }

    /// The position of the equal element, or `notFound`.
    unsigned int find(T const& value) const
    {
        unsigned int const position = lowerBound(value);
        return holdsAt(position, value) ? position : notFound;
    }

    bool contains(T const& value) const { return find(value) != notFound; }

    /// Adds the elements of `other`, which may be null. Of two equal elements this set's own is kept.
    void unite(Set const* other)
    {
        if (!other)
            return;
        this->growTo(2 * std::uint64_t{count} + other->count);
        T* output = this->end();
        T const* theirs = other->begin();
        for (T const& ours : *this) {
            while (theirs != other->end() && precedes(*theirs, ours))
                *output++ = *theirs++;
            if (theirs != other->end() && !precedes(ours, *theirs))
                ++theirs;
            *output++ = ours;
        }
        while (theirs != other->end())
            *output++ = *theirs++;
        adoptMerged(output);
    }

    /// Removes the elements of `other`, which may be null.
    void subtract(Set const* other)
    {
        if (!other)
            return;
        this->growTo(2 * std::uint64_t{count});
        T* output = this->end();
        T const* theirs = other->begin();
        for (T const& ours : *this) {
            while (theirs != other->end() && precedes(*theirs, ours))
                ++theirs;
            if (theirs == other->end() || precedes(ours, *theirs))
                *output++ = ours;
        }
        adoptMerged(output);
    }

    static bool precedes(T const& a, T const& b)
    {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
        else
            return a < b;
    }

private:
    using Sequence<T>::count;
    using Sequence<T>::data;

    static constexpr wchar_t const* storageTag = L"SetData";

    /// The position of the first element that does not precede `value`.
    unsigned int lowerBound(T const& value) const
    {
        unsigned int low = 0;
        unsigned int high = count;
        while (low < high) {
            unsigned int const middle = low + (high - low) / 2;
            if (precedes(data[middle], value))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    bool holdsAt(unsigned int bound, T const& value) const { return bound < count && !precedes(value, data[bound]); }

    /// A merge writes its result into the spare slots behind the elements; this moves it to the front.
    void adoptMerged(T const* mergedEnd)
    {
        T const* const merged = this->end();
        count = static_cast<unsigned int>(mergedEnd - merged);
        moveElements(data, merged, count);
    }
};

} // namespace tvk
