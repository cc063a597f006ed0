/*
 * Leaves two bodies one relative freedom, the turn about the hinge axis, by means of three point
 * rows and two angular rows. Each step tests the old impulses for a break, then takes the basis
 * and the anchor drift from the current frames, refreshes all five rows and appends them.
 */
#include "rigidbody/joints/tvk_rbhingejoint.h"

#include "rigidbody/joints/tvk_rbjointrows.h"

namespace tvk {

RBHingeJoint::RBHingeJoint(RigidBody* body1, RigidBody* body2, Point const& localPoint1, Point const& localPoint2,
                           Direction const& localAxis1, Direction const& localAxis2, bool blockInteractions)
    : RBAxialJoint(requireBody(body1, "RBHingeJoint::RBHingeJoint: body1 is null"),
                   requireBody(body2, "RBHingeJoint::RBHingeJoint: body2 is null"), localPoint1, localPoint2,
                   requireAxis(localAxis1, "RBHingeJoint::RBHingeJoint: localAxis1 is zero or not finite"),
                   requireAxis(localAxis2, "RBHingeJoint::RBHingeJoint: localAxis2 is zero or not finite"),
                   blockInteractions)
{}

// The checks stand in the argument list so that a null body or an unusable axis stops the program
// before the base constructor starts.
RBHingeJoint::RBHingeJoint(RigidBody* body1, RigidBody* body2, Point const& anchor, Direction const& axis,
                           bool blockInteractions)
    : RBAxialJoint(requireBody(body1, "RBHingeJoint::RBHingeJoint: body1 is null"),
                   requireBody(body2, "RBHingeJoint::RBHingeJoint: body2 is null"), anchor,
                   requireAxis(axis, "RBHingeJoint::RBHingeJoint: axis is zero or not finite"), blockInteractions)
{}

void RBHingeJoint::onInteract(float /*dt*/)
{
    if (isBroken())
        return;
    breakIfSaturated(pointConstraints);
    breakIfSaturated(angularConstraints);

    Basis const basis = getWorldBasis1();
    AnchorDrift const drift = getAnchorDrift();
    // Row 0 holds along the axis. Its direction is set anew in each step because the axis turns
    // with body 1.
    pointConstraints[0].setAxis(basis.axis);
    holdAnchors(pointConstraints[0], drift.midpoint, drift, getLinearBreakThreshold());
    // Starts at the second element and covers rows 1 and 2, which lie across the axis.
    holdAcrossAxisIndependently(&pointConstraints[1], drift.midpoint, basis, drift);
    alignAxes(angularConstraints, basis.axis, getWorldAxis2(), basis.perpendicular, basis.binormal,
              getAngularBreakThreshold());

    appendRows(pointConstraints);
    appendRows(angularConstraints);
}

void RBHingeJoint::collectOwnedRows(Array<RBConstraint*>* rows)
{
    // Both arrays must be listed, since bindRows gives the bodies to the rows reported here and to
    // no others.
    collectRows(rows, pointConstraints);
    collectRows(rows, angularConstraints);
}

} // namespace tvk
