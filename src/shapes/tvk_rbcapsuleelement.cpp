/*
 * Bounds a placed capsule by the box of its turned core segment, widened by the radius on every
 * axis.
 */
#include "shapes/tvk_rbcapsuleelement.h"

namespace tvk {

void RBCapsuleElement::computeBounds(AABB& bounds, Frame const& frame)
{
    float const radius = getCapsule()->getRadius();
    Vector const coreExtent = frame.transformToParent(getCapsule()->getExtent()).abs();
    bounds = AABB(frame.getOrigin(), coreExtent + Vector(radius, radius, radius));
}

} // namespace tvk
