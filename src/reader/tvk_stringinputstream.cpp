/*
 * Serves a text in memory as a stream, with position never passing the terminating NUL.
 */
#include "reader/tvk_stringinputstream.h"

#include <algorithm>
#include <cstring>

namespace tvk {

int StringInputStream::seek(unsigned long newPosition)
{
    // Clamping matters because read looks at text[position] before it copies anything.
    position = static_cast<unsigned int>(std::min<std::size_t>(newPosition, std::strlen(text)));
    return 0;
}

int StringInputStream::read(unsigned char* buffer, unsigned int count)
{
    unsigned int copied = 0;
    while (copied < count && text[position] != '\0')
        buffer[copied++] = static_cast<unsigned char>(text[position++]);
    return static_cast<int>(copied);
}

} // namespace tvk
