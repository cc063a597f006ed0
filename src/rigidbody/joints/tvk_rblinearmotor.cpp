#include "rigidbody/joints/tvk_rblinearmotor.h"

namespace tvk {

RBLinearMotor::RBLinearMotor(RigidBody* body1, RigidBody* body2, Direction const& axis, float linearVelocity)
    : RBMotor(body1, body2, axis), linearVelocity(linearVelocity)
{}

RBLinearMotor::RBLinearMotor(RigidBody* body1, RigidBody* body2, Direction const& localAxis1,
                             Direction const& localAxis2, float linearVelocity)
    : RBMotor(body1, body2, localAxis1, localAxis2), linearVelocity(linearVelocity)
{}

void RBLinearMotor::onInteract(float dt)
{
    if (!updateActive())
        return;
    constraint.setPoint(getFrame1().getOrigin().getMidpointTo(getFrame2().getOrigin()));
    constraint.setAxis(getFrame1().transformToParent(getLocalAxis1()));
    drive(constraint, linearVelocity, dt);
}

} // namespace tvk
