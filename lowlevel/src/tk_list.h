#pragma once

#include "tk_bits.h"

#include <cstddef>

namespace tvk {

/// Records of one size that keep their index for life; the lowest free index is used first. Growth moves them.
/// Each record starts with a skip word, an `int` that the list keeps: the distance to the next record in use, or 0.
struct RecordList {
    unsigned char* records = nullptr;
    unsigned char* usedBits = nullptr;
    int capacity = 0; ///< A multiple of 8.
    int count = 0;
    std::size_t recordSize = 0;
    int lowestFreeHint = 0; ///< No record below it is free.
};

struct RecordListIterator {
    unsigned char* records = nullptr;
    std::size_t recordSize = 0;
    int index = -1; ///< -1 past the last record in use.
};

void tk_list_init(RecordList* list, std::size_t recordSize);
void tk_list_grow(RecordList* list, int newCapacity);
/// The index of a new record, of which only the skip word is set.
int tk_list_add(RecordList* list);
/// Searches back to the record in use below, so many records are best removed from the highest down.
void tk_list_remove(RecordList* list, int index);
void tk_list_begin(RecordListIterator* iterator, RecordList const* list);
void tk_list_next(RecordListIterator* iterator);
void tk_list_clear(RecordList* list);
void tk_list_free(RecordList* list);

inline bool tk_list_contains(RecordList const* list, int index)
{
    return index >= 0 && index < list->capacity && tk_bits_get(list->usedBits, index);
}

template <class Record>
Record* tk_list_records(RecordList const* list)
{
    return reinterpret_cast<Record*>(list->records);
}

} // namespace tvk
