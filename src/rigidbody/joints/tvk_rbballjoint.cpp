#include "rigidbody/joints/tvk_rbballjoint.h"

#include "rigidbody/joints/tvk_rbjointrows.h"

namespace tvk {

RBBallJoint::RBBallJoint(RigidBody* body1, RigidBody* body2, Point const& anchor, bool blockInteractions)
    : RBBallJoint(body1, body2,
                  requireBody(body1, "RBBallJoint::RBBallJoint: body1 is null")->getFrame().transformToLocal(anchor),
                  requireBody(body2, "RBBallJoint::RBBallJoint: body2 is null")->getFrame().transformToLocal(anchor),
                  blockInteractions)
{}

RBBallJoint::RBBallJoint(RigidBody* body1, RigidBody* body2, Point const& localPoint1, Point const& localPoint2,
                         bool blockInteractions)
    : RBBreakableJoint(requireBody(body1, "RBBallJoint::RBBallJoint: body1 is null"),
                       requireBody(body2, "RBBallJoint::RBBallJoint: body2 is null"), blockInteractions),
      localPoint1(localPoint1), localPoint2(localPoint2)
{}

void RBBallJoint::onInsert()
{
    // The rows start along the world's axes, and turn from there with the bodies.
    setWorldAxes(constraints);
    RBBreakableJoint::onInsert();
}

void RBBallJoint::onInteract(float /*dt*/)
{
    if (isBroken())
        return;
    breakIfSaturated(constraints);

    AnchorDrift const drift(getFrame1(), localPoint1, getFrame2(), localPoint2);
    holdPoint(constraints, *getRigidBody1(), *getRigidBody2(), drift, breakThreshold);
    appendRows(constraints);
}

void RBBallJoint::collectOwnedRows(Array<RBConstraint*>* rows)
{
    collectRows(rows, constraints);
}

} // namespace tvk
