/*
 * Prints a tuple's x, y and z for debugging; the fourth word is left out.
 */
#include "math/tvk_tuple.h"

#include "foundation/tvk_debugstream.h"

namespace tvk {

DebugStream& operator<<(DebugStream& stream, Tuple const& tuple)
{
    stream << "{" << tuple.getX() << ", " << tuple.getY() << ", " << tuple.getZ() << "}";
    return stream;
}

} // namespace tvk
