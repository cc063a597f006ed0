#pragma once

#include "rigidbody/joints/tvk_rbbreakablejoint.h"

namespace tvk {

/// What the two limits share: one row that pulls the bodies back, and is solved only near or beyond the limit. The two
/// bodies go on colliding with each other.
class TVK_API RBJointLimit : public RBBreakableJoint {
public:
    /// The impulse, in one step, at which the limit breaks.
    float getBreakThreshold() const { return breakThreshold; }
    void setBreakThreshold(float impulse) { breakThreshold = requireSetNumber(impulse, "setBreakThreshold", true); }

    /// Whether the last step found the bodies within a hundredth of the limit, or beyond it.
    bool isEmployed() const { return employed; }

    void collectConstraints(Array<RBConstraint*>* rows) override;

protected:
    RBJointLimit() = default;
    RBJointLimit(RigidBody* body1, RigidBody* body2) : RBBreakableJoint(body1, body2, false) {}

    void onInsert() override;
    bool hasContact() const override { return employed && !isBroken(); }

    /// Decides whether an angle or a distance is near enough to its maximum for the row to be solved in this step.
    bool updateEmployed(float value, float maximum);

private:
    float breakThreshold = FLT_MAX;
    bool employed = false;
};

} // namespace tvk
