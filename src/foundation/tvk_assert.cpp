/*
 * Both handlers print one line to standard error, then abort, so neither destructors nor exit
 * handlers run.
 */
#include "foundation/tvk_assert.h"

#include <cstdio>
#include <cstdlib>

namespace tvk {

void fatalError(char const* message)
{
    std::fprintf(stderr, "Tovak: %s\n", message);
    std::abort();
}

void assertionFailed(char const* condition, char const* file, int line)
{
    std::fprintf(stderr, "Tovak: %s:%d: assertion failed: %s\n", file, line, condition);
    std::abort();
}

} // namespace tvk
