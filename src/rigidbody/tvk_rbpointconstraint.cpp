/*
 * Places a row between two bodies and measures velocities at its point as body 2's minus body 1's.
 */
#include "rigidbody/tvk_rbpointconstraint.h"

#include "rigidbody/tvk_rigidbody.h"

namespace tvk {

void RBPointConstraint::setMidPoint(Point const& point1, Point const& point2)
{
    Vector const halfSeparation = (point2 - point1) * 0.5f;
    point = point1 + halfSeparation;
    // With axis 1 along x and points at x = 1 and x = 3, the row sits at 2 and the error is 1.
    setConstraintError(getAxis1().normalize().dot(halfSeparation));
}

Vector RBPointConstraint::getRelativeVelocity() const
{
    return getBody2()->getGlobalPointVelocity(point) - getBody1()->getGlobalPointVelocity(point);
}

float RBPointConstraint::getRelativeConstraintVelocity() const
{
    return getAxis1().normalize().dot(getBody2()->getGlobalPointVelocity(point)) -
           getAxis2().normalize().dot(getBody1()->getGlobalPointVelocity(point));
}

} // namespace tvk
