#pragma once

#include "foundation/tvk_allocated.h"

#include <cstdint>

namespace tvk {

/// A file in memory: bytes that grow as they are written, with one position for reading and writing.
class TVK_API GrowableMemoryBuffer {
    TVK_ALLOCATED(GrowableMemoryBuffer)

public:
    /// An empty buffer with room for `length` bytes.
    explicit GrowableMemoryBuffer(unsigned int length = 1024) { releaseAndAllocate(length); }
    GrowableMemoryBuffer(GrowableMemoryBuffer const& other) { *this = other; }
    GrowableMemoryBuffer& operator=(GrowableMemoryBuffer const& other);
    ~GrowableMemoryBuffer();

    /// Overwrites from the position on, and goes on past the end. `bytes` may lie in this buffer.
    void write(unsigned char const* bytes, unsigned int count);
    /// Returns the number of bytes delivered, which is 0 at the end.
    int read(unsigned char* buffer, unsigned int count);
    /// Stops at the end of what has been written.
    void seek(unsigned int offset) { position = offset < size ? offset : size; }

    unsigned int tell() const { return position; }
    bool eof() const { return position == size; }
    /// The number of bytes held.
    unsigned int getSize() const { return size; }
    /// The number of bytes there is room for.
    unsigned int getLength() const { return allocatedLength; }
    /// Valid until the buffer next grows.
    unsigned char* getData() { return data; }
    unsigned char const* getData() const { return data; }

    /// Makes room for `length` bytes in all, at least doubling the room if it has to add any.
    void grow(unsigned int length) { growTo(length); }
    /// Starts afresh with room for `length` bytes.
    void releaseAndAllocate(unsigned int length);

private:
    void growTo(std::uint64_t length);

    unsigned char* data = nullptr;
    unsigned int allocatedLength = 0;
    unsigned int position = 0;
    unsigned int size = 0;
};

} // namespace tvk
