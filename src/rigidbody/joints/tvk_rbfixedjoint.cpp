/*
 * Welds two bodies with three point rows and three angular rows. Each step first reads the
 * impulses that the last solve left in the rows, which may break the joint, then rewrites the rows
 * from the current frames and appends them.
 */
#include "rigidbody/joints/tvk_rbfixedjoint.h"

#include "rigidbody/joints/tvk_rbjointrows.h"

namespace tvk {

// The bodies are checked here as well as in the constructor delegated to, because their frames are
// read while the arguments are worked out.
RBFixedJoint::RBFixedJoint(RigidBody* body1, RigidBody* body2, Point const& anchor, bool blockInteractions)
    : RBFixedJoint(body1, body2,
                   requireBody(body1, "RBFixedJoint::RBFixedJoint: body1 is null")->getFrame().transformToLocal(anchor),
                   requireBody(body2, "RBFixedJoint::RBFixedJoint: body2 is null")->getFrame().transformToLocal(anchor),
                   blockInteractions)
{}

RBFixedJoint::RBFixedJoint(RigidBody* body1, RigidBody* body2, Point const& localPoint1, Point const& localPoint2,
                           bool blockInteractions)
    : RBBreakableJoint(requireBody(body1, "RBFixedJoint::RBFixedJoint: body1 is null"),
                       requireBody(body2, "RBFixedJoint::RBFixedJoint: body2 is null"), blockInteractions),
      relativeFrame(body2->getFrame().transformToLocal(body1->getFrame())), localPoint1(localPoint1),
      localPoint2(localPoint2)
{}

void RBFixedJoint::onInsert()
{
    setWorldAxes(pointConstraints);
    setWorldAxes(angularConstraints);
    RBBreakableJoint::onInsert();
}

void RBFixedJoint::onInteract(float /*dt*/)
{
    if (isBroken())
        return;
    // Must run before the rows are rewritten below, as it compares the old impulses with the old
    // bounds. A joint that breaks here still appends its rows in this step.
    breakIfSaturated(angularConstraints);
    breakIfSaturated(pointConstraints);

    AnchorDrift const drift(getFrame1(), localPoint1, getFrame2(), localPoint2);
    holdOrientation(angularConstraints, getOrientationDrift(getFrame1(), getFrame2(), relativeFrame),
                    angularBreakThreshold);
    holdPoint(pointConstraints, *getRigidBody1(), *getRigidBody2(), drift, linearBreakThreshold);
    for (int axis = 0; axis < 3; ++axis) {
        appendRow(pointConstraints[axis]);
        appendRow(angularConstraints[axis]);
    }
}

void RBFixedJoint::collectOwnedRows(Array<RBConstraint*>* rows)
{
    for (int axis = 0; axis < 3; ++axis) {
        rows->insert(&angularConstraints[axis]);
        rows->insert(&pointConstraints[axis]);
    }
}

} // namespace tvk
