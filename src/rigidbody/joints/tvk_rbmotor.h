#pragma once

#include "rigidbody/joints/tvk_rbjoint.h"

namespace tvk {

/// What the two motors share: an axis fixed in each body, and one row that drives the motion along it with a bounded
/// effort. A motor never breaks, and the two bodies go on colliding with each other.
///
/// A motor that moves its bodies slowly enough does not keep them from falling asleep, and no setter wakes them.
class TVK_API RBMotor : public RBJoint {
public:
    Direction const& getLocalAxis1() const { return localAxis1; }
    void setLocalAxis1(Direction const& axis)
    {
        requireSetAxis(axis, "setLocalAxis1");
        localAxis1 = axis;
    }
    Direction const& getLocalAxis2() const { return localAxis2; }
    void setLocalAxis2(Direction const& axis)
    {
        requireSetAxis(axis, "setLocalAxis2");
        localAxis2 = axis;
    }

    void collectConstraints(Array<RBConstraint*>* rows) override;

protected:
    RBMotor() = default;
    RBMotor(RigidBody* body1, RigidBody* body2, Direction const& axis);
    RBMotor(RigidBody* body1, RigidBody* body2, Direction const& localAxis1, Direction const& localAxis2);

    void onInsert() override;
    bool hasContact() const override { return maximumEffort > 0; }

    /// The greatest torque or force.
    float getMaximumEffort() const { return maximumEffort; }
    void setMaximumEffort(float effort) { maximumEffort = effort; }

    /// Decides whether the motor runs in this step.
    bool updateActive();
    /// Hands the row to the coming solve, with the impulse that the motor can muster in `dt` as its bound.
    void drive(RBConstraint& row, float target, float dt);

private:
    Direction localAxis1;
    Direction localAxis2;
    float maximumEffort = FLT_MAX;
    bool active = false;
};

} // namespace tvk
