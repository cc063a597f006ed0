/*
 * Holds two axis lines together with six rows a step: four point rows against sideways drift and
 * two angular rows against tilt. An unbroken joint first tests for breakage, then sets the rows up
 * from the bodies' present bases and drift, and appends them last. No row acts along the axis or
 * about it, so sliding and spinning stay free.
 */
#include "rigidbody/joints/tvk_rbslidingjoint.h"

#include "rigidbody/joints/tvk_rbjointrows.h"

namespace tvk {

namespace {

/// The point of the line through `anchor` along `axis` that is nearest to the origin of `frame`.
Point getFootPoint(Point const& anchor, Direction const& axis, Frame const& frame)
{
    // With the anchor at (3, 2, 0), the axis along x and the frame's origin at zero, the
    // projection (3, 0, 0) is taken off and (0, 2, 0) remains.
    return anchor - axis.getProjection(anchor - frame.getOrigin());
}

} // namespace

RBSlidingJoint::RBSlidingJoint(RigidBody* body1, RigidBody* body2, Point const& localPoint1, Point const& localPoint2,
                               Direction const& localAxis1, Direction const& localAxis2, bool blockInteractions)
    : RBAxialJoint(requireBody(body1, "RBSlidingJoint::RBSlidingJoint: body1 is null"),
                   requireBody(body2, "RBSlidingJoint::RBSlidingJoint: body2 is null"), localPoint1, localPoint2,
                   requireAxis(localAxis1, "RBSlidingJoint::RBSlidingJoint: localAxis1 is zero or not finite"),
                   requireAxis(localAxis2, "RBSlidingJoint::RBSlidingJoint: localAxis2 is zero or not finite"),
                   blockInteractions)
{}

RBSlidingJoint::RBSlidingJoint(RigidBody* body1, RigidBody* body2, Point const& anchor, Direction const& axis,
                               bool blockInteractions)
    : RBAxialJoint(requireBody(body1, "RBSlidingJoint::RBSlidingJoint: body1 is null"),
                   requireBody(body2, "RBSlidingJoint::RBSlidingJoint: body2 is null"), anchor,
                   requireAxis(axis, "RBSlidingJoint::RBSlidingJoint: axis is zero or not finite"), blockInteractions)
{}

void RBSlidingJoint::onInteract(float /*dt*/)
{
    if (isBroken())
        return;
    // These tests come before the rows are set up anew. A joint that breaks here still appends its
    // rows in this step, as `isBroken` is not asked again.
    breakIfSaturated(pointConstraints[0]);
    breakIfSaturated(pointConstraints[1]);
    breakIfSaturated(angularConstraints);

    Basis const basis1 = getWorldBasis1();
    Basis const basis2 = getWorldBasis2();
    AnchorDrift const drift = getAnchorDrift();
    // The foot point is the same whichever point of the line serves as the anchor, so an anchor
    // far along the axis adds no lever arm in that direction.
    holdAcrossAxisIndependently(&pointConstraints[0], getFootPoint(drift.point1, basis1.axis, getFrame1()), basis1,
                                drift);
    holdAcrossAxisIndependently(&pointConstraints[2], getFootPoint(drift.point2, basis2.axis, getFrame2()), basis2,
                                drift);
    alignAxes(angularConstraints, basis1.axis, basis2.axis, basis1.perpendicular, basis1.binormal,
              getAngularBreakThreshold());

    appendRows(pointConstraints);
    appendRows(angularConstraints);
}

void RBSlidingJoint::collectOwnedRows(Array<RBConstraint*>* rows)
{
    collectRows(rows, pointConstraints);
    collectRows(rows, angularConstraints);
}

} // namespace tvk
