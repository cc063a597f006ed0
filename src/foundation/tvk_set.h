#pragma once

#include "foundation/tvk_allocated.h"
#include "foundation/tvk_sortedsequence.h"

#include <utility>

namespace tvk {

/// Distinct plain values in one ascending array. Pointers are ordered by address, anything else by its `<`.
///
/// A level comes and goes in no order of address, and shifting a large array for each of its bodies would be quadratic.
/// So changes deep inside a large set wait in a backlog, and are made together as soon as anything asks for a position
/// or an element. The first such read after a change therefore writes to the set, even a const one: `settled` is where.
template <class T>
class Set {
    TVK_ALLOCATED(Set)

public:
    Set() = default;
    /// An empty set with room for `slots` elements; with 0 it allocates nothing.
    explicit Set(unsigned int slots) : sorted(slots) {}
    Set(Set const& other) : sorted(other.settled()) {}
    ~Set() { delete backlog; }

    Set& operator=(Set const& other)
    {
        settled() = other.settled();
        return *this;
    }

    unsigned int getCardinality() const
    {
        unsigned int const count = sorted.getCardinality();
        return backlog ? count + backlog->added.getCardinality() - backlog->removed.getCardinality() : count;
    }
    unsigned int getCapacity() const { return settled().getCapacity(); }
    bool isEmpty() const { return getCardinality() == 0; }

    /// Null while there is no storage.
    T* getArray() { return settled().getArray(); }
    T const* getArray() const { return settled().getArray(); }

    T& operator[](unsigned int index) { return settled()[index]; }
    T const& operator[](unsigned int index) const { return settled()[index]; }
    T& getElement(unsigned int index) { return settled()[index]; }
    T const& getElement(unsigned int index) const { return settled()[index]; }
    T& getLastElement() { return settled().getLastElement(); }
    T const& getLastElement() const { return settled().getLastElement(); }

    T* begin() { return settled().begin(); }
    T* end() { return settled().end(); }
    T const* begin() const { return settled().begin(); }
    T const* end() const { return settled().end(); }

    /// Keeps the storage.
    void clear() { settled().clear(); }
    /// Makes room for `slots` elements in all; never shrinks.
    void reserve(unsigned int slots) { settled().reserve(slots); }

    /// Shrinks the storage to the elements held, which frees it when there are none.
    void flush(int /*argument*/ = 0)
    {
        settled().flush();
        delete std::exchange(backlog, nullptr);
    }

    /// False when an equal element is there already. Either way `index` receives the position.
    bool insert(T const& value, unsigned int* index = nullptr)
    {
        return index || !isWorthDeferring(value) ? settled().insert(value, index) : deferInsertion(value);
    }

    bool remove(T const& value) { return isWorthDeferring(value) ? deferRemoval(value) : sorted.remove(value); }

    /// Removes and returns the greatest element.
    T takeLast() { return settled().takeLast(); }

    /// The position of the equal element, or `notFound`.
    unsigned int find(T const& value) const { return settled().find(value); }

    bool contains(T const& value) const
    {
        if (!hasBacklog())
            return sorted.contains(value);
        return backlog->added.contains(value) || (sorted.contains(value) && !backlog->removed.contains(value));
    }

    /// Adds the elements of `other`, which may be null. Of two equal elements this set's own is kept.
    void unite(Set const* other)
    {
        if (other)
            settled().unite(other->settled());
    }

    /// Removes the elements of `other`, which may be null.
    void subtract(Set const* other)
    {
        if (other)
            settled().subtract(other->settled());
    }

    static bool precedes(T const& a, T const& b) { return SortedSequence<T>::precedes(a, b); }

private:
    /// The set is `sorted` without `removed`, and then with `added`.
    struct Backlog {
        TVK_ALLOCATED(Backlog)

        SortedSequence<T> removed;
        SortedSequence<T> added;

        unsigned int getLength() const { return removed.getCardinality() + added.getCardinality(); }
    };

    /// Moving up to this many elements costs less than a place in the backlog.
    static constexpr unsigned int affordableMove = 512;

    bool hasBacklog() const { return backlog && backlog->getLength() > 0; }

    bool isWorthDeferring(T const& value) const
    {
        unsigned int const count = sorted.getCardinality();
        return hasBacklog() || (count > 2 * affordableMove && precedes(sorted[affordableMove], value) &&
                                precedes(value, sorted[count - affordableMove]));
    }

    bool deferInsertion(T value)
    {
        if (contains(value))
            return false;
        makeRoomInBacklog();
        return backlog->added.insert(value);
    }

    bool deferRemoval(T value)
    {
        makeRoomInBacklog();
        return backlog->added.remove(value) || (sorted.contains(value) && backlog->removed.insert(value));
    }

    /// A change shifts a quarter of the backlog and pays its share of one pass over the set. The sum is least when
    /// the backlog grows to twice the root of the set's size.
    void makeRoomInBacklog()
    {
        if (!backlog)
            backlog = new (allocateStorage(1, sizeof(Backlog), L"SetData")) Backlog;
        unsigned int const half = backlog->getLength() / 2;
        if (half * half > sorted.getCardinality())
            settle();
    }

    /// The elements in order, for a read. This is the one place where a const member writes: settling changes how the
    /// set keeps its elements, never which they are, so a const set stays the same set. It moves them, which ends
    /// pointers into the set just as the changes it makes would have done when they were asked for. A container serves
    /// one thread at a time, so nothing sees the set half settled.
    SortedSequence<T> const& settled() const
    {
        if (hasBacklog())
            settle();
        return sorted;
    }

    /// The elements in order, for a change.
    SortedSequence<T>& settled()
    {
        if (hasBacklog())
            settle();
        return sorted;
    }

    void settle() const
    {
        sorted.removeMembers(backlog->removed);
        sorted.insertNewcomers(backlog->added);
        backlog->removed.clear();
        backlog->added.clear();
    }

    /// Written by the const `settled`.
    mutable SortedSequence<T> sorted;
    /// Null until the first change is deferred.
    Backlog* backlog = nullptr;
};

} // namespace tvk
