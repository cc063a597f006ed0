/*
 * Drives one point row towards a set relative speed. Each step first settles whether the motor
 * runs, then places the row from the bodies' current frames, and leaves the bound and the
 * hand-over to `drive`. The constructors check bodies, axes and speed before storing them.
 */
#include "rigidbody/joints/tvk_rblinearmotor.h"

namespace tvk {

RBLinearMotor::RBLinearMotor(RigidBody* body1, RigidBody* body2, Direction const& axis, float linearVelocity)
    : RBMotor(requireBody(body1, "RBLinearMotor::RBLinearMotor: body1 is null"),
              requireBody(body2, "RBLinearMotor::RBLinearMotor: body2 is null"),
              requireAxis(axis, "RBLinearMotor::RBLinearMotor: axis is zero or not finite")),
      linearVelocity(requireFinite(linearVelocity, "RBLinearMotor::RBLinearMotor: linearVelocity is not finite"))
{}

// Takes axes already in the bodies' own frames, so they are stored unconverted; the second must be
// valid too, though it never steers the row.
RBLinearMotor::RBLinearMotor(RigidBody* body1, RigidBody* body2, Direction const& localAxis1,
                             Direction const& localAxis2, float linearVelocity)
    : RBMotor(requireBody(body1, "RBLinearMotor::RBLinearMotor: body1 is null"),
              requireBody(body2, "RBLinearMotor::RBLinearMotor: body2 is null"),
              requireAxis(localAxis1, "RBLinearMotor::RBLinearMotor: localAxis1 is zero or not finite"),
              requireAxis(localAxis2, "RBLinearMotor::RBLinearMotor: localAxis2 is zero or not finite")),
      linearVelocity(requireFinite(linearVelocity, "RBLinearMotor::RBLinearMotor: linearVelocity is not finite"))
{}

void RBLinearMotor::onInteract(float dt)
{
    if (!updateActive())
        return;
    constraint.setPoint(getFrame1().getOrigin().getMidpointTo(getFrame2().getOrigin()));
    // Set anew each step, because the axis is fixed in body 1 and turns with it.
    constraint.setAxis(getFrame1().transformToParent(getLocalAxis1()));
    drive(constraint, linearVelocity, dt);
}

} // namespace tvk
