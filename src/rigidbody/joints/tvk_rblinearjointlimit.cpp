/*
 * Acts as a rope between two anchors, which the constructor converts from world to body
 * coordinates and each step converts back. While the limit is employed, a single row pulls the
 * bodies together with an impulse of at most the break threshold. The next step compares that
 * row's impulse with its bound before refilling it, and an impulse at the bound breaks the joint.
 */
#include "rigidbody/joints/tvk_rblinearjointlimit.h"

#include "rigidbody/joints/tvk_rbjointrows.h"

namespace tvk {

RBLinearJointLimit::RBLinearJointLimit(RigidBody* body1, Point const& point1, RigidBody* body2, Point const& point2,
                                       float maximumDistance)
    : RBJointLimit(requireBody(body1, "RBLinearJointLimit::RBLinearJointLimit: body1 is null"),
                   requireBody(body2, "RBLinearJointLimit::RBLinearJointLimit: body2 is null")),
      localPoint1(body1->getFrame().transformToLocal(point1)), localPoint2(body2->getFrame().transformToLocal(point2)),
      maximumDistance(maximumDistance)
{}

void RBLinearJointLimit::onInsert()
{
    constraint.setMinimumMagnitude(0);
    RBJointLimit::onInsert();
}

void RBLinearJointLimit::onInteract(float /*dt*/)
{
    if (isBroken())
        return;
    if (constraint.getMagnitude() == constraint.getMaximumMagnitude())
        setBroken(true);

    Point const point1 = getFrame1().transformToParent(localPoint1);
    Point const point2 = getFrame2().transformToParent(localPoint2);
    float const distance = point1.getDistanceTo(point2);
    if (!updateEmployed(distance, maximumDistance))
        return;

    constraint.setPoint(point1.getMidpointTo(point2));
    // Points from anchor 2 to anchor 1, so a row that only pushes body 2 along it can shorten the
    // rope but never stretch it.
    constraint.setAxis(Direction(point1 - point2));
    // Negative by the whole excess: a maximum of 5 and a distance of 5.2 give -0.2.
    constraint.setConstraintError(maximumDistance - distance);
    setOneSidedBound(constraint, getBreakThreshold());
    appendRow(constraint);
}

} // namespace tvk
