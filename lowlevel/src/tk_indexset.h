#pragma once

namespace tvk {

/// Distinct integers in ascending order. A zeroed set is empty and takes storage at its first insertion.
struct SortedIndexSet {
    int* data = nullptr;
    int capacity = 0;
    int count = 0;

    int* begin() const { return data; }
    int* end() const { return data + count; }
};

void tk_indexset_init(SortedIndexSet* set);
void tk_indexset_grow(SortedIndexSet* set, int newCapacity);
/// The position of `value`, or -1.
int tk_indexset_find(SortedIndexSet const* set, int value);
/// False when the value was there already.
bool tk_indexset_insert(SortedIndexSet* set, int value);
/// False when the value was not there.
bool tk_indexset_remove(SortedIndexSet* set, int value);
bool tk_indexset_contains(SortedIndexSet const* set, int value);
/// Keeps the storage.
void tk_indexset_clear(SortedIndexSet* set);
void tk_indexset_free(SortedIndexSet* set);

} // namespace tvk
