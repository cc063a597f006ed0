/*
 * Locks the relative orientation of two bodies with three angular rows. Each step tests the last
 * solve's impulses for a break, then rewrites the rows from the present drift and appends them.
 */
#include "rigidbody/joints/tvk_rbfixedorientationjoint.h"

#include "rigidbody/joints/tvk_rbjointrows.h"

namespace tvk {

RBFixedOrientationJoint::RBFixedOrientationJoint(RigidBody* body1, RigidBody* body2, bool blockInteractions)
    : RBBreakableJoint(requireBody(body1, "RBFixedOrientationJoint::RBFixedOrientationJoint: body1 is null"),
                       requireBody(body2, "RBFixedOrientationJoint::RBFixedOrientationJoint: body2 is null"),
                       blockInteractions),
      relativeFrame(body2->getFrame().transformToLocal(body1->getFrame()))
{}

void RBFixedOrientationJoint::onInsert()
{
    setWorldAxes(constraints);
    RBBreakableJoint::onInsert();
}

void RBFixedOrientationJoint::onInteract(float /*dt*/)
{
    if (isBroken())
        return;
    breakIfSaturated(constraints);

    // The drift is measured against relativeFrame, which stays as constructed or set, so errors
    // left by one step are seen again in the next.
    holdOrientation(constraints, getOrientationDrift(getFrame1(), getFrame2(), relativeFrame), breakThreshold);
    appendRows(constraints);
}

void RBFixedOrientationJoint::collectOwnedRows(Array<RBConstraint*>* rows)
{
    collectRows(rows, constraints);
}

} // namespace tvk
