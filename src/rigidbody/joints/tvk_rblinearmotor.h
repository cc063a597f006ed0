#pragma once

#include "rigidbody/joints/tvk_rbmotor.h"
#include "rigidbody/tvk_rbpointconstraint.h"

namespace tvk {

/// Moves body 2 along body 1's axis at a given speed relative to body 1, pushing midway between their origins. Body 2's
/// axis plays no part.
class TVK_API RBLinearMotor : public RBMotor {
    TVK_ITEM(RBLinearMotor, RBMotor, 2058)

public:
    RBLinearMotor() = default;
    /// The axis is given in world coordinates.
    RBLinearMotor(RigidBody* body1, RigidBody* body2, Direction const& axis, float linearVelocity);
    RBLinearMotor(RigidBody* body1, RigidBody* body2, Direction const& localAxis1, Direction const& localAxis2,
                  float linearVelocity);

    float getLinearVelocity() const { return linearVelocity; }
    void setLinearVelocity(float speed) { linearVelocity = requireSetNumber(speed, "setLinearVelocity"); }
    /// Unbounded at first; 0 or less switches the motor off.
    float getMaximumForce() const { return getMaximumEffort(); }
    void setMaximumForce(float force) { setMaximumEffort(force); }

    RBPointConstraint const* getConstraint() const { return &constraint; }

protected:
    void onInteract(float dt) override;
    void collectOwnedRows(Array<RBConstraint*>* rows) override { rows->insert(&constraint); }

private:
    float linearVelocity = 0;
    RBPointConstraint constraint;
};

} // namespace tvk
