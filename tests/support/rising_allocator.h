#pragma once

#include "foundation/tvk_allocator.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace test {

/// Hands out ever higher addresses and reuses none. The library orders objects by address, so on this allocator
/// they keep the order of their creation and a simulation repeats bit for bit.
class RisingAllocator : public tvk::Allocator {
public:
    explicit RisingAllocator(std::size_t capacity) : arena(new unsigned char[capacity]), capacity(capacity) {}

    void* allocate(unsigned int size) override
    {
        std::size_t const length = headerSize + (std::size_t{size} + headerSize - 1) / headerSize * headerSize;
        if (length > capacity - used)
            return nullptr;
        unsigned char* const header = &arena[used];
        std::memcpy(header, &size, sizeof size);
        used += length;
        ++liveBlocks;
        return header + headerSize;
    }

    void* reallocate(void* pointer, unsigned int size) override
    {
        void* const block = allocate(size);
        if (pointer && block) {
            unsigned int oldSize = 0;
            std::memcpy(&oldSize, static_cast<unsigned char*>(pointer) - headerSize, sizeof oldSize);
            std::memcpy(block, pointer, std::min(size, oldSize));
            deallocate(pointer);
        }
        return block;
    }

    void deallocate(void*) override { --liveBlocks; }

    bool isEmpty() const { return liveBlocks == 0; }

    /// Hands out the same addresses again, from the start, once every block has come back.
    void restart()
    {
        if (isEmpty())
            used = 0;
    }

private:
    static constexpr std::size_t headerSize = 16;

    std::unique_ptr<unsigned char[]> arena;
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::size_t liveBlocks = 0;
};

} // namespace test
