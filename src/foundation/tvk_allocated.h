#pragma once

#include "platform/tvk_export.h"

#include <cstddef>

namespace tvk {

/// A block from `MemoryManager` under the tag; null when the allocator has none, or cannot be asked for that much.
TVK_API void* allocateObject(std::size_t size, wchar_t const* tag);
TVK_API void deallocateObject(void* pointer);

/// A block from the host heap, past `MemoryManager`; null when there is none.
TVK_API void* allocateOnHostHeap(std::size_t size);
TVK_API void deallocateOnHostHeap(void* pointer);

} // namespace tvk

// The plain, array, placement and file-and-line forms of new and delete, over an expression that takes `size` bytes
// and a function that gives them back.
// clang-format off
#define TVK_ALLOCATION_OPERATORS(take, release) \
public: \
    static void* operator new(std::size_t size) noexcept { return take; } \
    static void* operator new[](std::size_t size) noexcept { return take; } \
    static void* operator new(std::size_t, void* place) noexcept { return place; } \
    static void* operator new[](std::size_t, void* place) noexcept { return place; } \
    static void* operator new(std::size_t size, wchar_t const*, int) noexcept { return take; } \
    static void* operator new[](std::size_t size, wchar_t const*, int) noexcept { return take; } \
    static void operator delete(void* pointer) { release(pointer); } \
    static void operator delete[](void* pointer) { release(pointer); } \
    static void operator delete(void*, void*) {} \
    static void operator delete[](void*, void*) {} \
    static void operator delete(void* pointer, wchar_t const*, int) { release(pointer); } \
    static void operator delete[](void* pointer, wchar_t const*, int) { release(pointer); }
// clang-format on

/// Makes `new` take a class's objects from `MemoryManager`, under the class's name as the host's memory tag.
/// Like its two siblings, it opens a public section.
#define TVK_ALLOCATED(Class) TVK_ALLOCATED_AS(L"" #Class)

/// The same, for a class whose tag is not its name.
#define TVK_ALLOCATED_AS(tag) TVK_ALLOCATION_OPERATORS(::tvk::allocateObject(size, tag), ::tvk::deallocateObject)

/// Makes `new` take a class's objects from the host heap: for the classes that cannot depend on `MemoryManager`.
#define TVK_HOST_ALLOCATED() TVK_ALLOCATION_OPERATORS(::tvk::allocateOnHostHeap(size), ::tvk::deallocateOnHostHeap)
