/// What the containers share. None of these functions returns null: a container that cannot grow stops the program.
#pragma once

#include "platform/tvk_export.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace tvk {

/// The index that a container's `find` returns for an element it does not hold.
constexpr unsigned int notFound = 0xFFFFFFFF;

/// Room for `count` elements of `size` bytes under a memory tag. The count is wide so that no growth rule can wrap.
TVK_API void* allocateStorage(std::uint64_t count, std::size_t size, wchar_t const* tag);
TVK_API void* reallocateStorage(void* data, std::uint64_t count, std::size_t size);

/// Moves elements as raw bytes. The ranges may overlap, and may be null when `count` is 0.
template <class T>
void moveElements(T* target, T const* source, std::size_t count)
{
    if (count > 0)
        std::memmove(static_cast<void*>(target), static_cast<void const*>(source), count * sizeof(T));
}

/// The bytes from `block` to `pointer`: below the block's size exactly when the pointer lies in it.
/// A buffer uses this to find an argument that points into its own storage again after growing.
inline std::uintptr_t offsetFrom(void const* block, void const* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer) - reinterpret_cast<std::uintptr_t>(block);
}

/// Default-constructs the slots from `first` up to `last`; words and pointers are left as they are.
template <class T>
void constructElements(T* first, T* last)
{
    if constexpr (!std::is_trivially_default_constructible_v<T>) {
        for (; first != last; ++first)
            ::new (static_cast<void*>(first)) T;
    }
}

/// The capacity, a multiple of `quantum`, that a block of `capacity` elements takes to hold `slots`, for a block whose
/// count follows the work of a step: each step fills it anew, so it need only cover the most that one step has taken.
/// It grows to what is asked for, and at least by a small share, so that a count that creeps up reallocates now and
/// then rather than in every step.
inline unsigned int getCapacityFollowing(unsigned int capacity, unsigned int slots, unsigned int quantum = 1)
{
    constexpr unsigned int growthDivisor = 8;
    // Below this, the share would be an element or two.
    constexpr unsigned int leastGrowth = 16;
    // This cannot wrap, on 32 bits either, for elements of 4 bytes or more: no block passes 4 GiB (`countBytes`), so
    // a capacity, and a count of elements held, stays below 2^30.
    unsigned int const grown = std::max(slots, capacity + std::max(capacity / growthDivisor, leastGrowth));
    return (grown + quantum - 1) / quantum * quantum;
}

} // namespace tvk
