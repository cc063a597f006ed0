/*
 * Rotates through a temporary matrix, built anew on every call.
 */
#include "math/tvk_vector.h"

#include "math/tvk_matrix.h"

namespace tvk {

Vector Vector::rotate(Vector const& rotation) const
{
    return Matrix().rotate(rotation).transform(*this);
}

} // namespace tvk
