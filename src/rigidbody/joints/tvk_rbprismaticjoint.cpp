#include "rigidbody/joints/tvk_rbprismaticjoint.h"

#include "rigidbody/joints/tvk_rbjointrows.h"

namespace tvk {
RBPrismaticJoint::RBPrismaticJoint(RigidBody* body1, RigidBody* body2, Point const& localPoint1,
                                   Point const& localPoint2, Direction const& localAxis1, Direction const& localAxis2,
                                   bool blockInteractions)
    : RBAxialJoint(requireBody(body1, "RBPrismaticJoint::RBPrismaticJoint: body1 is null"),
                   requireBody(body2, "RBPrismaticJoint::RBPrismaticJoint: body2 is null"), localPoint1, localPoint2,
                   requireAxis(localAxis1, "RBPrismaticJoint::RBPrismaticJoint: localAxis1 is zero or not finite"),
                   requireAxis(localAxis2, "RBPrismaticJoint::RBPrismaticJoint: localAxis2 is zero or not finite"),
                   blockInteractions),
      relativeFrame(body2->getFrame().transformToLocal(body1->getFrame()))
{}

RBPrismaticJoint::RBPrismaticJoint(RigidBody* body1, RigidBody* body2, Point const& anchor, Direction const& axis,
                                   bool blockInteractions)
    : RBAxialJoint(requireBody(body1, "RBPrismaticJoint::RBPrismaticJoint: body1 is null"),
                   requireBody(body2, "RBPrismaticJoint::RBPrismaticJoint: body2 is null"), anchor,
                   requireAxis(axis, "RBPrismaticJoint::RBPrismaticJoint: axis is zero or not finite"),
                   blockInteractions),
      relativeFrame(body2->getFrame().transformToLocal(body1->getFrame()))
{}

void RBPrismaticJoint::onInsert()
{
    setWorldAxes(angularConstraints);
    RBAxialJoint::onInsert();
}

void RBPrismaticJoint::onInteract(float /*dt*/)
{
    if (isBroken())
        return;
    // The shown rows carry no impulse, so they break the joint exactly when the linear threshold is 0.
    breakIfSaturated(pointConstraints[0]);
    breakIfSaturated(pointConstraints[1]);
    breakIfSaturated(angularConstraints);
    breakIfSaturated(linearConstraints);

    Basis const basis1 = getWorldBasis1();
    AnchorDrift const drift = getAnchorDrift();
    holdAcrossAxis(&pointConstraints[0], getFrame1().getOrigin(), basis1, drift);
    holdAcrossAxis(&pointConstraints[2], getFrame2().getOrigin(), getWorldBasis2(), drift);
    // The drift across body 1's axis changes with the velocities of the two bodies at body 2's anchor, body 1's axis
    // turning with body 1; rows there keep the momenta, and along the axes in which they act independently they hold
    // in one pass. Like rows at a midpoint they close half the drift in a step: closing all of it from the anchor, far
    // from body 1's centre, makes a block on the rail of a turned turntable gain energy.
    holdAcrossAxisIndependently(linearConstraints, drift.point2, basis1, drift);
    holdOrientation(angularConstraints, getOrientationDrift(getFrame1(), getFrame2(), relativeFrame),
                    getAngularBreakThreshold());

    appendRows(angularConstraints);
    appendRows(linearConstraints);
}

void RBPrismaticJoint::collectConstraints(Array<RBConstraint*>* rows)
{
    if (isBroken())
        return;
    collectRows(rows, angularConstraints);
    collectRows(rows, linearConstraints);
}

void RBPrismaticJoint::collectOwnedRows(Array<RBConstraint*>* rows)
{
    collectRows(rows, pointConstraints);
    collectRows(rows, angularConstraints);
    collectRows(rows, linearConstraints);
}

} // namespace tvk
