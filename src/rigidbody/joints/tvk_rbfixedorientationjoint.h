#pragma once

#include "rigidbody/joints/tvk_rbbreakablejoint.h"

namespace tvk {

/// Keeps the relative orientation that two bodies had when the joint was constructed, and leaves all translation free.
class TVK_API RBFixedOrientationJoint : public RBBreakableJoint {
    TVK_ITEM(RBFixedOrientationJoint, RBBreakableJoint, 2041)

public:
    RBFixedOrientationJoint() = default;
    RBFixedOrientationJoint(RigidBody* body1, RigidBody* body2, bool blockInteractions);

    /// The angular impulse about any one world axis, in one step, at which the joint breaks.
    float getBreakThreshold() const { return breakThreshold; }
    void setBreakThreshold(float impulse) { breakThreshold = requireSetNumber(impulse, "setBreakThreshold", true); }

    /// Body 1's frame as seen from body 2. Only its rotation counts.
    Frame const& getRelativeFrame() const { return relativeFrame; }
    void setRelativeFrame(Frame const& frame) { relativeFrame = frame; }

    /// The row about world axis 0, 1 or 2.
    RBAngularConstraint const* getConstraint(unsigned int axis) const { return &constraints[axis]; }

protected:
    void onInsert() override;
    void onInteract(float dt) override;
    void collectOwnedRows(Array<RBConstraint*>* rows) override;

private:
    RBAngularConstraint constraints[3];
    float breakThreshold = FLT_MAX;
    Frame relativeFrame;
};

} // namespace tvk
