/// Internal to the library.
#pragma once

#include "rigidbody/tvk_rbcontactconstraint.h"

namespace tvk {

/// Whether a contact that has just been found is the one that `row` already holds: less than `tolerance` from it, and
/// with nearly its normal.
inline bool isSameContact(RBContactConstraint const& row, Point const& point, Direction const& normal, float tolerance)
{
    constexpr float leastCosine = 0.95f;
    return point.getSquaredDistanceTo(row.getPoint()) < square(tolerance) && normal.dot(row.getAxis1()) > leastCosine;
}

} // namespace tvk
