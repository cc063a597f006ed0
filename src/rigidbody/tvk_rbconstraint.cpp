/*
 * Clears what a solve leaves in a row and measures the present relative velocity of angular and
 * linear rows, body 2's share minus body 1's.
 */
#include "rigidbody/tvk_rbconstraint.h"

#include "rigidbody/tvk_rigidbody.h"

namespace tvk {

void RBConstraint::reset()
{
    dirty = true;
    magnitude = 0;
    solverData = 0;
    constraintError = 0;
    target = 0;
}

float RBAngularConstraint::getRelativeConstraintVelocity() const
{
    return getAxis2().dot(getBody2()->getAngularVelocity()) - getAxis1().dot(getBody1()->getAngularVelocity());
}

Vector RBLinearConstraint::getRelativeVelocity() const
{
    return getBody2()->getVelocity() - getBody1()->getVelocity();
}

float RBLinearConstraint::getRelativeConstraintVelocity() const
{
    // Normalising makes this a true speed: an axis of length 2 does not double it.
    return getAxis2().normalize().dot(getBody2()->getVelocity()) -
           getAxis1().normalize().dot(getBody1()->getVelocity());
}

} // namespace tvk
