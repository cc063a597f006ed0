#include "rigidbody/joints/tvk_rbangularmotor.h"

namespace tvk {

namespace {

// The most that the motor makes up for, in radians; more would make it race after a stall.
constexpr float maximumLag = 0.1f;

} // namespace

RBAngularMotor::RBAngularMotor(RigidBody* body1, RigidBody* body2, Direction const& axis, float angularVelocity)
    : RBMotor(requireBody(body1, "RBAngularMotor::RBAngularMotor: body1 is null"),
              requireBody(body2, "RBAngularMotor::RBAngularMotor: body2 is null"),
              requireAxis(axis, "RBAngularMotor::RBAngularMotor: axis is zero or not finite")),
      angularVelocity(requireFinite(angularVelocity, "RBAngularMotor::RBAngularMotor: angularVelocity is not finite"))
{}

RBAngularMotor::RBAngularMotor(RigidBody* body1, RigidBody* body2, Direction const& localAxis1,
                               Direction const& localAxis2, float angularVelocity)
    : RBMotor(requireBody(body1, "RBAngularMotor::RBAngularMotor: body1 is null"),
              requireBody(body2, "RBAngularMotor::RBAngularMotor: body2 is null"),
              requireAxis(localAxis1, "RBAngularMotor::RBAngularMotor: localAxis1 is zero or not finite"),
              requireAxis(localAxis2, "RBAngularMotor::RBAngularMotor: localAxis2 is zero or not finite")),
      angularVelocity(requireFinite(angularVelocity, "RBAngularMotor::RBAngularMotor: angularVelocity is not finite"))
{}

void RBAngularMotor::onInteract(float dt)
{
    if (!updateActive())
        return;
    constraint.setAxis1(getFrame1().transformToParent(getLocalAxis1()));
    constraint.setAxis2(getFrame2().transformToParent(getLocalAxis2()));
    constraint.setConstraintError(getLag(dt));
    drive(constraint, angularVelocity, dt);
}

/// The angle by which body 1 has fallen behind since the motor last ran at full torque.
float RBAngularMotor::getLag(float dt) const
{
    bool const keptUp = std::fabs(constraint.getMagnitude()) < getMaximumTorque() * dt;
    if (!keptUp)
        return 0;
    float const shortfall = constraint.getRelativeConstraintVelocity() + angularVelocity;
    return clamp(shortfall * dt + constraint.getConstraintError(), -maximumLag, maximumLag);
}

} // namespace tvk
