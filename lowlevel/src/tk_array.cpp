/*
 * Grows a block of equal-sized records by doubling, with the new space zeroed, and hands out
 * indices because growth may move the block.
 */
#include "tk_array.h"

#include "tk_memory.h"

namespace tvk {

namespace {

constexpr int initialCapacity = 32;

} // namespace

void tk_array_init(RecordArray* array, std::size_t recordSize)
{
    *array = {};
    array->recordSize = recordSize;
    tk_array_grow(array, initialCapacity);
}

void tk_array_grow(RecordArray* array, int newCapacity)
{
    array->data = tk_realloc_zeroed(array->data, std::uint64_t{array->recordSize} * array->capacity,
                                    std::uint64_t{array->recordSize} * newCapacity);
    array->capacity = newCapacity;
}

int tk_array_append(RecordArray* array)
{
    // A full array of 32 grows to 64. Doubling 0 gives 0, so tk_array_init must come before the
    // first append.
    if (array->count == array->capacity)
        tk_array_grow(array, 2 * array->capacity);
    return array->count++;
}

void tk_array_clear(RecordArray* array)
{
    array->count = 0;
}

void tk_array_free(RecordArray* array)
{
    tk_free(array->data);
    *array = {};
}

} // namespace tvk
