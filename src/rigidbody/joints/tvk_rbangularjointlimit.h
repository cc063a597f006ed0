#pragma once

#include "rigidbody/joints/tvk_rbjointlimit.h"

namespace tvk {

/// Keeps the angle between an axis of one body and an axis of another from growing past a maximum: a cone, or the stop
/// of a hinge.
class TVK_API RBAngularJointLimit : public RBJointLimit {
    TVK_ITEM(RBAngularJointLimit, RBJointLimit, 2023)

public:
    RBAngularJointLimit() = default;
    /// The axes are given in world coordinates.
    RBAngularJointLimit(RigidBody* body1, Direction const& axis1, RigidBody* body2, Direction const& axis2,
                        float maximumAngle);

    float getMaximumAngle() const { return maximumAngle; }
    void setMaximumAngle(float radians) { maximumAngle = radians; }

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

    RBAngularConstraint const* getConstraint() const { return &constraint; }

protected:
    void onInsert() override;
    void onInteract(float dt) override;
    void collectOwnedRows(Array<RBConstraint*>* rows) override { rows->insert(&constraint); }

private:
    Direction localAxis1;
    Direction localAxis2;
    float maximumAngle = 0;
    RBAngularConstraint constraint;
};

} // namespace tvk
