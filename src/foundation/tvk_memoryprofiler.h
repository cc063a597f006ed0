#pragma once

#include "foundation/tvk_allocated.h"

namespace tvk {

/// A `MemoryProfiler`'s record of one live allocation.
class TVK_API ProfilingAllocation {
    TVK_HOST_ALLOCATED()

public:
    void* getPointer() const { return pointer; }
    void setPointer(void* value) { pointer = value; }
    unsigned int getSize() const { return size; }
    void setSize(unsigned int bytes) { size = bytes; }
    char const* getFile() const { return file; }
    int getLine() const { return line; }
    /// The key for `MemoryProfiler::findAllocationType`.
    int getType() const { return type; }
    /// The next older record.
    ProfilingAllocation* getNext() const { return next; }
    ProfilingAllocation* getPrevious() const { return previous; }

private:
    friend class MemoryProfiler;

    ProfilingAllocation(void* address, unsigned int bytes, char const* sourceFile, int sourceLine, int allocationType)
        : pointer(address), size(bytes), file(sourceFile), line(sourceLine), type(allocationType)
    {}
    ~ProfilingAllocation() = default;

    void* pointer = nullptr;
    unsigned int size = 0;
    char const* file = nullptr;
    int line = 0;
    int type = 0;
    ProfilingAllocation* previous = nullptr;
    ProfilingAllocation* next = nullptr;
};

/// The totals of the live allocations whose type strings have one hash.
class TVK_API ProfilingAllocationType {
    TVK_HOST_ALLOCATED()

public:
    int getType() const { return type; }
    unsigned int getCount() const { return count; }
    unsigned int getBytes() const { return bytes; }
    /// The first type string that was reported with this hash.
    char const* getString() const { return string; }
    /// The next older type.
    ProfilingAllocationType* getNext() const { return next; }

    /// Whether the totals have been touched since `clearDirty`.
    bool isDirty() const { return dirty; }
    void clearDirty() { dirty = false; }

private:
    friend class MemoryProfiler;

    ProfilingAllocationType(int id, char const* name) : type(id), string(name) {}

    int type = 0;
    unsigned int count = 0;
    unsigned int bytes = 0;
    char const* string = nullptr;
    ProfilingAllocationType* next = nullptr;
    bool dirty = false;
};

/// Keeps the books of the allocations that a host reports to it; the library itself reports none.
/// A debugging aid: it searches linearly from the newest record, and takes no lock.
class TVK_API MemoryProfiler {
    TVK_HOST_ALLOCATED()

public:
    MemoryProfiler() = default;
    MemoryProfiler(MemoryProfiler const&) = delete;
    MemoryProfiler& operator=(MemoryProfiler const&) = delete;
    /// Frees the types, but not the records of allocations that are still live.
    virtual ~MemoryProfiler();

    /// `file` and `typeString` are not copied, and must outlive the profiler.
    virtual void allocate(void* pointer, unsigned int size, char const* file, int line, char const* typeString);
    /// With a null `oldPointer`, reports a new allocation of the type "Realloc data".
    virtual void reallocate(void* oldPointer, void* newPointer, unsigned int newSize);
    virtual void deallocate(void* pointer);

    unsigned int getAllocationCount() const;
    bool isEmpty() const { return firstAllocation == nullptr; }
    /// The newest record, or null.
    ProfilingAllocation* getFirstAllocation() const { return firstAllocation; }
    /// The newest type, or null. A type stays listed when its last allocation has gone.
    ProfilingAllocationType* getFirstAllocationType() const { return firstType; }
    ProfilingAllocationType* findAllocationType(int type) const;

    /// Whether anything has been reported since `clearDirty`.
    bool isDirty() const { return dirty; }
    /// Clears the flags of all types too.
    void clearDirty();

private:
    static int getStringHash(char const* text);

    void registerAllocation(ProfilingAllocation* allocation, char const* typeString);
    void unregisterAllocation(ProfilingAllocation* allocation);
    ProfilingAllocation* findAllocation(void* pointer) const;
    /// The totals of the allocation's type, marked as about to change.
    ProfilingAllocationType& touchTotals(ProfilingAllocation const& allocation);

    ProfilingAllocation* firstAllocation = nullptr;
    ProfilingAllocationType* firstType = nullptr;
    bool dirty = false;
};

} // namespace tvk
