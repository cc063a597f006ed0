/*
 * Keeps a set of integers as a sorted array without duplicates. Finding, inserting and removing
 * start from the same binary search, and the two changes then shift the tail by one place to
 * preserve the order. An insertion may also move the storage.
 */
#include "tk_indexset.h"

#include "tk_memory.h"

#include <algorithm>

namespace tvk {

namespace {

constexpr int initialCapacity = 32;

/// A set that was never given storage takes this much at its first value. Most boxes touch only a few others, and a
/// set lives as long as its box.
constexpr int smallestCapacity = 4;

/// Where `value` is or belongs.
int lowerBound(SortedIndexSet const* set, int value)
{
    return static_cast<int>(std::lower_bound(set->begin(), set->end(), value) - set->begin());
}

// The search yields count when every value is smaller, so the range is tested before the element
// is read.
bool holdsAt(SortedIndexSet const* set, int position, int value)
{
    return position < set->count && set->data[position] == value;
}

} // namespace

void tk_indexset_init(SortedIndexSet* set)
{
    *set = {};
    tk_indexset_grow(set, initialCapacity);
}

void tk_indexset_grow(SortedIndexSet* set, int newCapacity)
{
    set->data = static_cast<int*>(tk_realloc_zeroed(set->data, std::uint64_t{sizeof(int)} * set->capacity,
                                                    std::uint64_t{sizeof(int)} * newCapacity));
    set->capacity = newCapacity;
}

int tk_indexset_find(SortedIndexSet const* set, int value)
{
    int const position = lowerBound(set, value);
    return holdsAt(set, position, value) ? position : -1;
}

bool tk_indexset_insert(SortedIndexSet* set, int value)
{
    int const position = lowerBound(set, value);
    if (holdsAt(set, position, value))
        return false;
    // Doubling a capacity of 0 would leave it at 0. The position is an index, so it stays right if
    // the data moves.
    if (set->count == set->capacity)
        tk_indexset_grow(set, set->capacity > 0 ? 2 * set->capacity : smallestCapacity);
    // The ranges overlap, so the copy runs from the back: putting 5 into 2, 7, 9 moves 9, then 7,
    // and frees position 1.
    std::copy_backward(set->begin() + position, set->end(), set->end() + 1);
    set->data[position] = value;
    ++set->count;
    return true;
}

bool tk_indexset_remove(SortedIndexSet* set, int value)
{
    int const position = tk_indexset_find(set, value);
    if (position < 0)
        return false;
    // The tail moves down here, so a forward copy reads each value before overwriting it.
    std::copy(set->begin() + position + 1, set->end(), set->begin() + position);
    --set->count;
    return true;
}

bool tk_indexset_contains(SortedIndexSet const* set, int value)
{
    return tk_indexset_find(set, value) >= 0;
}

void tk_indexset_clear(SortedIndexSet* set)
{
    set->count = 0;
}

void tk_indexset_free(SortedIndexSet* set)
{
    tk_free(set->data);
    *set = {};
}

} // namespace tvk
