#include "foundation/tvk_growablememorybuffer.h"

#include "foundation/tvk_memorymanager.h"
#include "foundation/tvk_storage.h"

#include <algorithm>
#include <climits>

namespace tvk {

GrowableMemoryBuffer& GrowableMemoryBuffer::operator=(GrowableMemoryBuffer const& other)
{
    if (this != &other) {
        releaseAndAllocate(other.allocatedLength);
        write(other.data, other.size);
        position = other.position;
    }
    return *this;
}

GrowableMemoryBuffer::~GrowableMemoryBuffer()
{
    MemoryManager::deallocate(data);
}

void GrowableMemoryBuffer::write(unsigned char const* bytes, unsigned int count)
{
    std::uintptr_t const offset = offsetFrom(data, bytes);
    growTo(std::uint64_t{position} + count);
    if (offset < size)
        bytes = data + offset;
    moveElements(data + position, bytes, count);
    position += count;
    size = std::max(size, position);
}

int GrowableMemoryBuffer::read(unsigned char* buffer, unsigned int count)
{
    unsigned int const delivered = std::min<unsigned int>({count, size - position, INT_MAX});
    moveElements(buffer, data + position, delivered);
    position += delivered;
    return static_cast<int>(delivered);
}

void GrowableMemoryBuffer::releaseAndAllocate(unsigned int length)
{
    MemoryManager::deallocate(data);
    data = length > 0 ? static_cast<unsigned char*>(allocateStorage(length, 1, L"GrowableMemoryBufferData")) : nullptr;
    allocatedLength = length;
    position = 0;
    size = 0;
}

void GrowableMemoryBuffer::growTo(std::uint64_t length)
{
    if (length <= allocatedLength)
        return;
    std::uint64_t const grown = std::max(length, 2 * std::uint64_t{allocatedLength});
    data = static_cast<unsigned char*>(reallocateStorage(data, grown, 1));
    allocatedLength = static_cast<unsigned int>(grown);
}

} // namespace tvk
