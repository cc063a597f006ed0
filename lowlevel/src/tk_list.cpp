/*
 * Stores records in numbered slots that keep their index when the list grows, and fills the lowest
 * free slot first. One bit per slot marks it as used, and each used record starts with the
 * distance to the next one, so iteration hops over gaps without searching the bits.
 */
#include "tk_list.h"

#include "foundation/tvk_assert.h"
#include "tk_memory.h"

#include <algorithm>
#include <cstring>

namespace tvk {

namespace {

constexpr int initialCapacity = 32;

// The word lies in the record's first bytes, so code that fills a record must leave it intact.
int& skipWord(unsigned char* records, std::size_t recordSize, int index)
{
    return *reinterpret_cast<int*>(records + recordSize * index);
}

/// The record in use that follows the one at `index`, or -1.
int successor(unsigned char* records, std::size_t recordSize, int index)
{
    int const skip = skipWord(records, recordSize, index);
    return skip == 0 ? -1 : index + skip;
}

void setSuccessor(RecordList* list, int index, int next)
{
    // Slot 3 followed by slot 7 stores 4. Zero is free to mean the end, as a real successor is at
    // least 1 away.
    skipWord(list->records, list->recordSize, index) = next < 0 ? 0 : next - index;
}

int firstInUse(RecordList const* list)
{
    return tk_bits_find(list->usedBits, 0, list->capacity, true);
}

} // namespace

void tk_list_init(RecordList* list, std::size_t recordSize)
{
    *list = {};
    list->recordSize = recordSize;
    tk_list_grow(list, initialCapacity);
}

void tk_list_grow(RecordList* list, int newCapacity)
{
    list->records =
        static_cast<unsigned char*>(tk_realloc(list->records, std::uint64_t{list->recordSize} * newCapacity));
    // Zeroed bits make the new slots free. One byte covers 8 slots, so the capacity must stay a
    // multiple of 8.
    list->usedBits =
        static_cast<unsigned char*>(tk_realloc_zeroed(list->usedBits, list->capacity / 8, newCapacity / 8));
    list->capacity = newCapacity;
}

int tk_list_add(RecordList* list)
{
    if (list->count == list->capacity)
        tk_list_grow(list, 2 * list->capacity);

    // No free slot lies below the hint, so starting there misses none.
    int const pos = tk_bits_find(list->usedBits, list->lowestFreeHint, list->capacity, false);
    TVK_ASSERT(pos != -1);

    if (pos == 0) {
        setSuccessor(list, pos, firstInUse(list));
    } else {
        // The record just below the lowest free one is in use.
        setSuccessor(list, pos, successor(list->records, list->recordSize, pos - 1));
        setSuccessor(list, pos - 1, pos);
    }
    // Marked only after linking: otherwise firstInUse would find slot 0 itself, and the zero
    // distance would end the chain.
    tk_bits_set(list->usedBits, pos, true);
    list->lowestFreeHint = pos + 1;
    ++list->count;
    return pos;
}

void tk_list_remove(RecordList* list, int index)
{
    tk_bits_set(list->usedBits, index, false);
    int const previous = tk_bits_find_backward(list->usedBits, index - 1, true);
    // The removed record's word is still intact. With 2, 5 and 9 in use, removing 5 changes the
    // word of 2 from 3 to 7.
    if (previous >= 0)
        setSuccessor(list, previous, successor(list->records, list->recordSize, index));
    list->lowestFreeHint = std::min(list->lowestFreeHint, index);
    --list->count;
}

void tk_list_begin(RecordListIterator* iterator, RecordList const* list)
{
    *iterator = {list->records, list->recordSize, firstInUse(list)};
}

void tk_list_next(RecordListIterator* iterator)
{
    iterator->index = successor(iterator->records, iterator->recordSize, iterator->index);
}

void tk_list_clear(RecordList* list)
{
    // Old distances may remain, because tk_list_add rewrites a slot's word before marking it.
    std::memset(list->usedBits, 0, list->capacity / 8);
    list->count = 0;
    list->lowestFreeHint = 0;
}

void tk_list_free(RecordList* list)
{
    tk_free(list->records);
    tk_free(list->usedBits);
    *list = {};
}

} // namespace tvk
