#pragma once

#include "foundation/tvk_allocator.h"

#include <gtest/gtest.h>

#include <memory>

namespace test {

class RisingAllocator;

/// Installs an allocator for as long as it lives, and fails the test if a block is left or was overrun by then.
/// Declare it before any object that holds library memory.
class MemoryCheck {
public:
    MemoryCheck();
    /// Installs `arena` instead, on which the library's order of objects repeats from run to run, and fails the test
    /// only if a block is left in it. The arena must outlive the check.
    explicit MemoryCheck(RisingAllocator& arena);
    ~MemoryCheck();

    /// How often a block has been allocated or reallocated so far.
    unsigned int getAllocationCount() const;

private:
    class CheckingAllocator;
    std::unique_ptr<CheckingAllocator> allocator;
    RisingAllocator* arena = nullptr;
};

/// The fixture of tests that need an allocator and nothing else.
class MemoryTest : public testing::Test {
protected:
    MemoryCheck memory;
};

} // namespace test
