/*
 * Readies a contact row for reuse; the base reset keeps the bounds, so the push-only range is
 * restored here.
 */
#include "rigidbody/tvk_rbcontactconstraint.h"

namespace tvk {

void RBContactConstraint::reset()
{
    RBPointConstraint::reset();
    setMinimumMagnitude(0);
    setMaximumMagnitude(FLT_MAX);
    setRelativeSurfaceVelocity(Vector());
    frictionMagnitude = 0;
    detectorHashCode = 0;
    detectorCounter = 0;
}

} // namespace tvk
