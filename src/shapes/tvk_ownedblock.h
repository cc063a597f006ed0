#pragma once

#include "foundation/tvk_allocated.h"

#include <climits>
#include <cstdint>
#include <utility>

namespace tvk {

/// A fixed number of plain values under a memory tag, for data whose size comes from an asset: where a container
/// would stop the program, a block that cannot be had is simply null.
template <class T>
class OwnedBlock {
public:
    OwnedBlock() = default;
    /// The values are not initialised.
    OwnedBlock(std::uint64_t length, wchar_t const* tag)
    {
        if (length > 0 && length <= UINT_MAX / sizeof(T))
            data = static_cast<T*>(allocateObject(static_cast<std::size_t>(length) * sizeof(T), tag));
        count = data ? static_cast<unsigned int>(length) : 0;
    }
    OwnedBlock(OwnedBlock&& other) noexcept { *this = std::move(other); }
    OwnedBlock& operator=(OwnedBlock&& other) noexcept
    {
        std::swap(data, other.data);
        std::swap(count, other.count);
        return *this;
    }
    ~OwnedBlock() { deallocateObject(data); }

    /// Less than was asked for when the allocation failed.
    unsigned int getCardinality() const { return count; }
    T* begin() const { return data; }
    T* end() const { return data + count; }
    T& operator[](unsigned int index) const { return data[index]; }

    bool contains(void const* address) const
    {
        return reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(data) < count * sizeof(T);
    }

    void release() { *this = OwnedBlock(); }

private:
    T* data = nullptr;
    unsigned int count = 0;
};

} // namespace tvk
