#pragma once

#include "foundation/tvk_allocator.h"

namespace tvk {

/// The record of one live block of a `DebugAllocator`.
class TVK_API DebugAllocation {
    TVK_HOST_ALLOCATED()

public:
    /// The bytes on either side of a block that nothing may write to.
    static constexpr unsigned int guardSize = 32;

    DebugAllocation(DebugAllocation const&) = delete;
    DebugAllocation& operator=(DebugAllocation const&) = delete;

    void* getPointer() const { return block + guardSize; }
    unsigned int getSize() const { return size; }
    /// Null and -1, since an `Allocator` is not told where a request comes from.
    char const* getFile() const { return file; }
    int getLine() const { return line; }
    /// The next older record.
    DebugAllocation* getNext() const { return next; }
    DebugAllocation* getPrevious() const { return previous; }

    /// Whether both guards are intact.
    bool isClean() const;

private:
    friend class DebugAllocator;

    DebugAllocation() = default;
    ~DebugAllocation();

    /// Moves to a new block. False, with nothing changed, when there is none of that size.
    bool reallocate(unsigned int newSize);

    unsigned char* block = nullptr;
    unsigned int size = 0;
    char const* file = nullptr;
    int line = -1;
    DebugAllocation* previous = nullptr;
    DebugAllocation* next = nullptr;
    DebugAllocation* nextInBucket = nullptr;
};

/// Finds leaks and overruns. Every block comes from the host heap between two guards, is filled with 0xAC when taken
/// and with 0xDC when freed, and has a record while it lives. It takes no lock.
class TVK_API DebugAllocator : public Allocator {
public:
    DebugAllocator() = default;
    DebugAllocator(DebugAllocator const&) = delete;
    DebugAllocator& operator=(DebugAllocator const&) = delete;
    /// Live blocks are neither checked nor freed: ask `isEmpty` and `isClean` first.
    ~DebugAllocator() override;

    void* allocate(unsigned int size) override;
    /// Always moves the block. When the result is null the old block stays.
    void* reallocate(void* pointer, unsigned int size) override;
    void deallocate(void* pointer) override;

    /// Whether the guards of all live blocks are intact.
    bool isClean() const;
    /// The number of live blocks.
    unsigned int getAllocationCount() const { return count; }
    bool isEmpty() const { return count == 0; }
    /// The newest record, or null.
    DebugAllocation* getFirstAllocation() const { return firstAllocation; }

protected:
    /// The record of a live block, or null. The pointer is only compared.
    DebugAllocation* findAllocation(void const* pointer) const;

private:
    void registerAllocation(DebugAllocation* allocation);
    void unregisterAllocation(DebugAllocation* allocation);

    bool growIndex();
    DebugAllocation*& getBucket(void const* pointer) const;
    void addToIndex(DebugAllocation* allocation);
    void removeFromIndex(DebugAllocation* allocation);

    DebugAllocation* firstAllocation = nullptr;
    unsigned int count = 0;

    // The records by pointer, as a chained hash table on the host heap: the library's containers would come back here.
    DebugAllocation** buckets = nullptr;
    unsigned int bucketCount = 0;
};

} // namespace tvk
