#pragma once

#include <cstddef>

namespace tvk {

/// A growable array of records of one size.
struct RecordArray {
    void* data = nullptr;
    int capacity = 0;
    int count = 0;
    std::size_t recordSize = 0;
};

/// A typed view of records, good until their array grows.
template <class Record>
struct RecordRange {
    Record* first = nullptr;
    Record* last = nullptr;

    Record* begin() const { return first; }
    Record* end() const { return last; }
};

void tk_array_init(RecordArray* array, std::size_t recordSize);
void tk_array_grow(RecordArray* array, int newCapacity);
/// The index of a new last record, which holds whatever its slot held before.
int tk_array_append(RecordArray* array);
/// Keeps the storage.
void tk_array_clear(RecordArray* array);
void tk_array_free(RecordArray* array);

template <class Record>
void tk_array_push(RecordArray* array, Record const& record)
{
    int const index = tk_array_append(array);
    static_cast<Record*>(array->data)[index] = record;
}

template <class Record>
RecordRange<Record> tk_array_records(RecordArray const* array)
{
    auto* const first = static_cast<Record*>(array->data);
    return {first, first + array->count};
}

} // namespace tvk
