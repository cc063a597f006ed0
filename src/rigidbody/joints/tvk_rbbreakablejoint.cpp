#include "rigidbody/joints/tvk_rbbreakablejoint.h"

#include "core/tvk_removalwatch.h"
#include "foundation/tvk_scratch.h"
#include "rigidbody/joints/tvk_rbbrokenjointevent.h"
#include "rigidbody/joints/tvk_rbjointrows.h"

namespace tvk {

RBBreakableJoint::RBBreakableJoint(RigidBody* body1, RigidBody* body2, bool blockInteractions)
    : RBJoint(body1, body2, blockInteractions)
{}

void RBBreakableJoint::setBroken(bool isBroken)
{
    bool const restored = broken && !isBroken;
    broken = isBroken;
    if (restored)
        forgetOverload();
    requestNotification();
}

/// The rows still hold the impulses and bounds that broke the joint, and would break it again at once.
void RBBreakableJoint::forgetOverload()
{
    static Scratch<Array<RBConstraint*>> rows;
    ScopedClear const clearRows(rows);

    collectOwnedRows(&rows);
    // Against a bound of 0 even no impulse is an overload. Other bounds stay: the rows may be about to be solved.
    for (RBConstraint* row : rows) {
        if (row->getMaximumMagnitude() == 0)
            setImpulseBound(*row, FLT_MAX);
    }
    // A host's own kind of joint may report its rows by this way alone.
    collectConstraints(&rows);
    for (RBConstraint* row : rows)
        row->setMagnitude(0);
}

void RBBreakableJoint::collectConstraints(Array<RBConstraint*>* rows)
{
    if (!broken)
        collectOwnedRows(rows);
}

void RBBreakableJoint::onNotify()
{
    if (!broken) {
        createBlock();
        return;
    }
    // The block's removal runs hooks, which may delete the joint.
    RemovalWatch const watch(getOwnEngine(), this);
    destroyBlock();
    if (!watch.isRemoved() && jointEventHandler) {
        RBBrokenJointEvent event(this);
        jointEventHandler->handleEvent(&event);
    }
}

} // namespace tvk
