#pragma once

#include "rigidbody/joints/tvk_rbbreakablejoint.h"
#include "rigidbody/tvk_rbpointconstraint.h"

namespace tvk {

/// Holds a point of one body on a point of another and leaves all rotation free.
class TVK_API RBBallJoint : public RBBreakableJoint {
    TVK_ITEM(RBBallJoint, RBBreakableJoint, 2024)

public:
    RBBallJoint() = default;
    /// Joins the bodies at `anchor`, given in world coordinates.
    RBBallJoint(RigidBody* body1, RigidBody* body2, Point const& anchor, bool blockInteractions);
    RBBallJoint(RigidBody* body1, RigidBody* body2, Point const& localPoint1, Point const& localPoint2,
                bool blockInteractions);

    /// The impulse along any one row, in one step, at which the joint breaks.
    float getBreakThreshold() const { return breakThreshold; }
    void setBreakThreshold(float impulse) { breakThreshold = requireSetNumber(impulse, "setBreakThreshold", true); }

    Point const& getLocalPoint1() const { return localPoint1; }
    void setLocalPoint1(Point const& point) { localPoint1 = point; }
    Point const& getLocalPoint2() const { return localPoint2; }
    void setLocalPoint2(Point const& point) { localPoint2 = point; }

    /// Row 0, 1 or 2. Their axes are those in which they hold the anchors independently of each other (see
    /// `PointRowBasis`), and turn with the bodies.
    RBPointConstraint const* getConstraint(unsigned int axis) const { return &constraints[axis]; }

protected:
    void onInsert() override;
    void onInteract(float dt) override;
    void collectOwnedRows(Array<RBConstraint*>* rows) override;

private:
    RBPointConstraint constraints[3];
    Point localPoint1;
    Point localPoint2;
    float breakThreshold = FLT_MAX;
};

} // namespace tvk
