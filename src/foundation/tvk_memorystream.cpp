/*
 * Forwards seeks and writes to the streams' buffer, and returns 0 from each.
 */
#include "foundation/tvk_memorystream.h"

#include <algorithm>

namespace tvk {

namespace {

int seekWithin(GrowableMemoryBuffer& buffer, unsigned long position)
{
    // Clamped before the cast, which could otherwise cut off high bits: seeking to 500 in 120
    // bytes lands on 120.
    buffer.seek(static_cast<unsigned int>(std::min<unsigned long>(position, buffer.getSize())));
    return 0;
}

} // namespace

int MemoryInputStream::seek(unsigned long position)
{
    return seekWithin(*buffer, position);
}

int MemoryOutputStream::seek(unsigned long position)
{
    return seekWithin(*buffer, position);
}

int MemoryOutputStream::write(unsigned char const* data, unsigned int length)
{
    buffer->write(data, length);
    return 0;
}

} // namespace tvk
