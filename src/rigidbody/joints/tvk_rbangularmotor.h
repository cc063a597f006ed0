#pragma once

#include "rigidbody/joints/tvk_rbmotor.h"

namespace tvk {

/// Spins body 1 about an axis at a given rate relative to body 2. Note the order: `RBLinearMotor` drives body 2.
class TVK_API RBAngularMotor : public RBMotor {
    TVK_ITEM(RBAngularMotor, RBMotor, 2044)

public:
    RBAngularMotor() = default;
    /// The axis is given in world coordinates.
    RBAngularMotor(RigidBody* body1, RigidBody* body2, Direction const& axis, float angularVelocity);
    RBAngularMotor(RigidBody* body1, RigidBody* body2, Direction const& localAxis1, Direction const& localAxis2,
                   float angularVelocity);

    float getAngularVelocity() const { return angularVelocity; }
    void setAngularVelocity(float radiansPerSecond)
    {
        angularVelocity = requireSetNumber(radiansPerSecond, "setAngularVelocity");
    }
    /// Unbounded at first; 0 or less switches the motor off.
    float getMaximumTorque() const { return getMaximumEffort(); }
    void setMaximumTorque(float torque) { setMaximumEffort(torque); }

    RBAngularConstraint const* getConstraint() const { return &constraint; }

protected:
    void onInteract(float dt) override;
    void collectOwnedRows(Array<RBConstraint*>* rows) override { rows->insert(&constraint); }

private:
    float getLag(float dt) const;

    float angularVelocity = 0;
    RBAngularConstraint constraint;
};

} // namespace tvk
