/*
 * Bounds a sphere by its radius around the frame's origin; rotation has no influence.
 */
#include "shapes/tvk_rbsphereelement.h"

namespace tvk {

void RBSphereElement::computeBounds(AABB& bounds, Frame const& frame)
{
    float const radius = getSphere()->getRadius();
    bounds = AABB(frame.getOrigin(), Vector(radius, radius, radius));
}

} // namespace tvk
