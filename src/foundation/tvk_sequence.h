#pragma once

#include "foundation/tvk_assert.h"
#include "foundation/tvk_memorymanager.h"
#include "foundation/tvk_storage.h"

namespace tvk {

/// The block of slots behind `Array` and `Set`, with all that does not depend on the order of the elements.
/// Elements are plain values: they are moved as raw bytes and never destroyed.
template <class T>
class Sequence {
public:
    unsigned int getCardinality() const { return count; }
    unsigned int getCapacity() const { return capacity; }
    bool isEmpty() const { return count == 0; }

    /// Null while there is no storage.
    T* getArray() { return data; }
    T const* getArray() const { return data; }

    T& operator[](unsigned int index) { return data[checked(index)]; }
    T const& operator[](unsigned int index) const { return data[checked(index)]; }
    T& getElement(unsigned int index) { return (*this)[index]; }
    T const& getElement(unsigned int index) const { return (*this)[index]; }
    T& getLastElement() { return (*this)[count - 1]; }
    T const& getLastElement() const { return (*this)[count - 1]; }

    T* begin() { return data; }
    T* end() { return data + count; }
    T const* begin() const { return data; }
    T const* end() const { return data + count; }

    /// Keeps the storage.
    void clear() { count = 0; }
    /// Makes room for `slots` elements in all; never shrinks.
    void reserve(unsigned int slots) { growTo(slots); }

    /// Shrinks the storage to the elements held, which frees it when there are none.
    void flush(int /*argument*/ = 0)
    {
        if (count > 0) {
            data = static_cast<T*>(reallocateStorage(data, count, sizeof(T)));
        } else {
            MemoryManager::deallocate(data);
            data = nullptr;
        }
        capacity = count;
    }

protected:
    static constexpr unsigned int defaultCapacity = 4;

    Sequence() = default;

    Sequence(unsigned int slots, wchar_t const* tag) : capacity(slots)
    {
        if (slots > 0)
            data = static_cast<T*>(allocateStorage(slots, sizeof(T), tag));
    }

    Sequence(Sequence const& other, wchar_t const* tag) : Sequence(other.capacity, tag)
    {
        count = other.count;
        moveElements(data, other.data, capacity);
    }

    Sequence(Sequence const&) = delete;

    Sequence& operator=(Sequence const& other)
    {
        if (this != &other) {
            growTo(other.count);
            count = other.count;
            moveElements(data, other.data, count);
        }
        return *this;
    }

    ~Sequence()
    {
        static_assert(std::is_trivially_destructible_v<T>, "elements are never destroyed");
        MemoryManager::deallocate(data);
    }

    void growTo(std::uint64_t slots)
    {
        if (capacity >= slots)
            return;
        data = static_cast<T*>(reallocateStorage(data, slots, sizeof(T)));
        constructElements(data + capacity, data + slots);
        capacity = static_cast<unsigned int>(slots);
    }

    /// The growth rule of additions: a full block grows to 2 x capacity + 1 slots, so a default one goes 4, 9, 19, 39
    /// and one without storage 1, 3, 7, 15.
    static std::uint64_t grownCapacity(unsigned int slots) { return 2 * std::uint64_t{slots} + 1; }

    void makeRoomForOne()
    {
        if (capacity <= count)
            growTo(grownCapacity(capacity));
    }

    unsigned int checked(unsigned int index) const
    {
        TVK_ASSERT(index < count);
        return index;
    }

    unsigned int count = 0;
    unsigned int capacity = 0;
    T* data = nullptr;
};

} // namespace tvk
