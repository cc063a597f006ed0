#pragma once

#include "foundation/tvk_sequence.h"

namespace tvk {

/// The ascending array behind `Set`, which describes the operations they share.
///
/// A long one keeps spare slots at both ends and moves the shorter side of an insertion or removal. Addresses come and
/// go in descending order as often as in ascending, and either would otherwise be quadratic. The block of storage is
///
///     [ headroom: spare | data: count elements | spare ]      getCapacity() = headroom + capacity
///
/// The base knows only the slots from `data` on, and resizes and frees the block as if it began there. So the headroom
/// goes back to the base before either: in `makeRoom`, through which all growth goes, in `flush` and in the destructor.
/// Nothing else here has the base resize or free the block.
template <class T>
class SortedSequence : public Sequence<T> {
public:
    SortedSequence() : SortedSequence(Sequence<T>::defaultCapacity) {}
    explicit SortedSequence(unsigned int slots) : Sequence<T>(slots, storageTag) {}
    SortedSequence(SortedSequence const& other) : SortedSequence(other.getCapacity()) { *this = other; }

    /// With no elements left, handing the headroom back moves nothing.
    ~SortedSequence()
    {
        this->clear();
        moveStart(0);
    }

    SortedSequence& operator=(SortedSequence const& other)
    {
        if (this != &other) {
            this->clear();
            makeRoom(other.count, Growth::exactly);
            count = other.count;
            moveElements(data, other.data, count);
        }
        return *this;
    }

    unsigned int getCapacity() const { return headroom + capacity; }

    void reserve(unsigned int slots) { makeRoom(slots, Growth::exactly); }

    void flush(int /*argument*/ = 0)
    {
        setHeadroom(0);
        Sequence<T>::flush();
    }

    bool insert(T const& value, unsigned int* index = nullptr)
    {
        T const copy = value;
        unsigned int const position = lowerBound(copy);
        if (index)
            *index = position;
        if (holdsAt(position, copy))
            return false;
        openSlot(position);
        data[position] = copy;
        return true;
    }

    bool remove(T const& value)
    {
        unsigned int const position = find(value);
        if (position == notFound)
            return false;
        closeSlot(position);
        return true;
    }

    T takeLast()
    {
        T const last = this->getLastElement();
        --count;
        return last;
    }

    unsigned int find(T const& value) const
    {
        unsigned int const position = lowerBound(value);
        return holdsAt(position, value) ? position : notFound;
    }

    bool contains(T const& value) const { return find(value) != notFound; }

    void unite(SortedSequence const& other)
    {
        makeRoom(2 * std::uint64_t{count} + other.count, Growth::exactly);
        T* output = this->end();
        T const* theirs = other.begin();
        for (T const& ours : *this) {
            while (theirs != other.end() && precedes(*theirs, ours))
                *output++ = *theirs++;
            if (theirs != other.end() && !precedes(ours, *theirs))
                ++theirs;
            *output++ = ours;
        }
        while (theirs != other.end())
            *output++ = *theirs++;
        adoptMerged(output);
    }

    void subtract(SortedSequence const& other)
    {
        makeRoom(2 * std::uint64_t{count}, Growth::exactly);
        T* output = this->end();
        T const* theirs = other.begin();
        for (T const& ours : *this) {
            while (theirs != other.end() && precedes(*theirs, ours))
                ++theirs;
            if (theirs == other.end() || precedes(ours, *theirs))
                *output++ = ours;
        }
        adoptMerged(output);
    }

    /// Removes `members`, which must all be here. Unlike `subtract` it moves whole runs and needs no spare slots.
    void removeMembers(SortedSequence const& members)
    {
        if (members.isEmpty())
            return;
        unsigned int hole = lowerBound(members[0]);
        for (unsigned int done = 1; done <= members.count; ++done) {
            unsigned int const nextHole = done < members.count ? lowerBound(members[done], hole, count) : count;
            moveElements(data + hole + 1 - done, data + hole + 1, nextHole - hole - 1);
            hole = nextHole;
        }
        count -= members.count;
    }

    /// Inserts `newcomers`, none of which may be here yet, in the same way.
    void insertNewcomers(SortedSequence const& newcomers)
    {
        unsigned int const total = count + newcomers.count;
        makeRoom(total, Growth::byRule);

        unsigned int runEnd = count;
        for (unsigned int left = newcomers.count; left > 0; --left) {
            unsigned int const runStart = lowerBound(newcomers[left - 1], 0, runEnd);
            moveElements(data + runStart + left, data + runStart, runEnd - runStart);
            data[runStart + left - 1] = newcomers[left - 1];
            runEnd = runStart;
        }
        count = total;
    }

    static bool precedes(T const& a, T const& b)
    {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
        else
            return a < b;
    }

private:
    using Sequence<T>::capacity;
    using Sequence<T>::count;
    using Sequence<T>::data;

    static constexpr wchar_t const* storageTag = L"SetData";
    /// Moving fewer elements than this is too cheap to be worth avoiding.
    static constexpr unsigned int shortMove = 32;

    /// The position of the first element that does not precede `value`.
    unsigned int lowerBound(T const& value) const { return lowerBound(value, 0, count); }

    unsigned int lowerBound(T const& value, unsigned int low, unsigned int end) const
    {
        if (low == end)
            return low;
        // In this form the comparison picks a value, not a path, so there is no branch to mispredict.
        for (unsigned int length = end - low; length > 1; length -= length / 2)
            low = precedes(data[low + length / 2], value) ? low + length / 2 : low;
        return low + precedes(data[low], value);
    }

    bool holdsAt(unsigned int bound, T const& value) const { return bound < count && !precedes(value, data[bound]); }

    bool isNearFront(unsigned int position) const { return position + shortMove < count - position; }

    /// Moves the elements before `position` one slot towards the front, or those from it on one slot towards the back.
    void openSlot(unsigned int position)
    {
        if (isNearFront(position)) {
            // Out of headroom: the front gets half of the spare slots, after the block has grown if it has none.
            if (headroom == 0) {
                makeRoom(count + 1, Growth::byRule);
                setHeadroom((capacity - count + 1) / 2);
            }
            moveElements(data - 1, data, position);
            moveStart(headroom - 1);
        } else {
            makeRoom(count + 1, Growth::byRule);
            moveElements(data + position + 1, data + position, count - position);
        }
        ++count;
    }

    void closeSlot(unsigned int position)
    {
        --count;
        if (isNearFront(position)) {
            moveElements(data + 1, data, position);
            moveStart(headroom + 1);
        } else {
            moveElements(data + position, data + position + 1, count - position);
        }
    }

    enum class Growth {
        /// To the slots asked for, as `reserve` grows. The whole block then lies behind `data`, where a merge writes.
        exactly,
        /// A step of the growth rule of additions at a time, and only when the elements would not fit otherwise.
        byRule,
    };

    /// Makes room for `slots` elements from `data` on. The headroom goes back to the base before it grows the block.
    void makeRoom(std::uint64_t slots, Growth growth)
    {
        if (growth == Growth::exactly) {
            setHeadroom(0);
            this->growTo(slots);
            return;
        }
        if (capacity >= slots)
            return;
        setHeadroom(0);
        while (getCapacity() < slots)
            this->growTo(Sequence<T>::grownCapacity(capacity));
    }

    /// Moves `data` within the block, and none of the elements.
    void moveStart(unsigned int newHeadroom)
    {
        data = data - headroom + newHeadroom;
        capacity = capacity + headroom - newHeadroom;
        headroom = newHeadroom;
    }

    void setHeadroom(unsigned int slots)
    {
        if (slots == headroom)
            return;
        moveElements(data - headroom + slots, data, count);
        moveStart(slots);
    }

    /// A merge writes its result into the spare slots behind the elements; this moves it to the front.
    void adoptMerged(T const* mergedEnd)
    {
        T const* const merged = this->end();
        count = static_cast<unsigned int>(mergedEnd - merged);
        moveElements(data, merged, count);
    }

    /// The spare slots before `data`; `capacity` counts from `data` on.
    unsigned int headroom = 0;
};

} // namespace tvk
