/*
 * Words the message for a bad coefficient and stops the program, cutting text beyond 159
 * characters.
 */
#include "rigidbody/tvk_rbmaterial.h"

#include "foundation/tvk_assert.h"

#include <cstdio>

namespace tvk {

void RBMaterial::fatalCoefficient(char const* message)
{
    char line[160];
    std::snprintf(line, sizeof(line), "%s must be zero or positive, and finite", message);
    fatalError(line);
}

} // namespace tvk
