#pragma once

#include "foundation/tvk_allocator.h"

namespace tvk {

/// Serves requests of up to 508 bytes in constant time from pools of eight sizes, and passes larger ones on to a
/// system allocator. It takes no lock.
class TVK_API DefaultAllocator : public Allocator {
public:
    /// `system` supplies all the memory, and must outlive this allocator.
    explicit DefaultAllocator(Allocator* system);
    DefaultAllocator(DefaultAllocator const&) = delete;
    DefaultAllocator& operator=(DefaultAllocator const&) = delete;
    /// Gives back all chunks, including those with blocks still in use.
    ~DefaultAllocator() override;

    void* allocate(unsigned int size) override;
    /// Always takes a new block. When the result is null the old block stays, unless `size` is 0.
    void* reallocate(void* pointer, unsigned int size) override;
    void deallocate(void* pointer) override;
    /// Gives back every chunk that has no block in use.
    void flush() override;

    Allocator* getSystemAllocator() const { return system; }

private:
    class SizeClassPool;

    static constexpr int sizeClassCount = 8;

    SizeClassPool* pools[sizeClassCount] = {};
    Allocator* system = nullptr;
};

} // namespace tvk
