#include "rigidbody/joints/tvk_rbangularjointlimit.h"

#include "rigidbody/joints/tvk_rbjointrows.h"

namespace tvk {

RBAngularJointLimit::RBAngularJointLimit(RigidBody* body1, Direction const& axis1, RigidBody* body2,
                                         Direction const& axis2, float maximumAngle)
    : RBJointLimit(requireBody(body1, "RBAngularJointLimit::RBAngularJointLimit: body1 is null"),
                   requireBody(body2, "RBAngularJointLimit::RBAngularJointLimit: body2 is null")),
      localAxis1(body1->getFrame().transformToLocal(
          requireAxis(axis1, "RBAngularJointLimit::RBAngularJointLimit: axis1 is zero or not finite"))),
      localAxis2(body2->getFrame().transformToLocal(
          requireAxis(axis2, "RBAngularJointLimit::RBAngularJointLimit: axis2 is zero or not finite"))),
      maximumAngle(maximumAngle)
{}

void RBAngularJointLimit::onInsert()
{
    constraint.setMinimumMagnitude(0);
    RBJointLimit::onInsert();
}

void RBAngularJointLimit::onInteract(float /*dt*/)
{
    if (isBroken())
        return;
    if (constraint.getMagnitude() == getBreakThreshold())
        setBroken(true);

    Direction const axis1 = getFrame1().transformToParent(localAxis1);
    Direction const axis2 = getFrame2().transformToParent(localAxis2);
    float const angle = axis1.getAngleTo(axis2);
    if (!updateEmployed(angle, maximumAngle))
        return;

    // Parallel or opposite axes give no direction to turn in, and the row keeps its last direction, error and bounds.
    Direction const closing(axis2.cross(axis1));
    if (!closing.isZero()) {
        setRowAxis(constraint, closing);
        constraint.setConstraintError(maximumAngle - angle);
        setOneSidedBound(constraint, getBreakThreshold());
    }
    appendRow(constraint);
}

} // namespace tvk
