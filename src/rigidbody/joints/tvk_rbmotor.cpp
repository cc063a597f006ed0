/*
 * Holds the switch and the bound that motors share. `updateActive` settles once per step whether
 * the motor runs, and `collectConstraints` offers the rows only if it does.
 */
#include "rigidbody/joints/tvk_rbmotor.h"

#include "rigidbody/joints/tvk_rbjointrows.h"

namespace tvk {

// Dereferences both bodies, so callers must rule out null first.
RBMotor::RBMotor(RigidBody* body1, RigidBody* body2, Direction const& axis)
    : RBMotor(body1, body2, body1->getFrame().transformToLocal(axis), body2->getFrame().transformToLocal(axis))
{}

RBMotor::RBMotor(RigidBody* body1, RigidBody* body2, Direction const& localAxis1, Direction const& localAxis2)
    : RBJoint(body1, body2, false), localAxis1(localAxis1), localAxis2(localAxis2)
{}

void RBMotor::onInsert()
{
    // No rows are collected until a step has called `updateActive`.
    active = false;
    RBJoint::onInsert();
}

bool RBMotor::updateActive()
{
    active = maximumEffort > 0;
    return active;
}

void RBMotor::drive(RBConstraint& row, float target, float dt)
{
    row.setTarget(target);
    // Effort times time is impulse: 600 over a step of 0.01 allows 6 either way.
    setImpulseBound(row, maximumEffort * dt);
    appendRow(row);
}

void RBMotor::collectConstraints(Array<RBConstraint*>* rows)
{
    if (active)
        collectOwnedRows(rows);
}

} // namespace tvk
