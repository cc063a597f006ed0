#pragma once

#include <tovak.h>

#include <cstddef>
#include <cstdlib>

namespace test {

/// Stops the run, which makes the fuzzer keep the input.
inline void require(bool condition, char const* message)
{
    if (!condition)
        tvk::fatalError(message);
}

/// Serves one fuzz input with exact blocks, so that the sanitizer sees every overrun, and stops on a leak.
class FuzzAllocator : public tvk::Allocator {
public:
    FuzzAllocator() { tvk::MemoryManager::setAllocator(this); }

    ~FuzzAllocator() override
    {
        tvk::MemoryManager::flush();
        require(liveBlocks == 0, "blocks were leaked");
    }

    void* allocate(unsigned int size) override { return reallocate(nullptr, size); }

    void* reallocate(void* pointer, unsigned int size) override
    {
        liveBlocks += pointer ? 0 : 1;
        handedOut += size;
        return std::realloc(pointer, size > 0 ? size : 1);
    }

    void deallocate(void* pointer) override
    {
        --liveBlocks;
        std::free(pointer);
    }

    /// The bytes of every block handed out so far, also of those given back since.
    std::size_t getBytesHandedOut() const { return handedOut; }

private:
    int liveBlocks = 0;
    std::size_t handedOut = 0;
};

} // namespace test
