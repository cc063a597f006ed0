#pragma once

#include "rigidbody/joints/tvk_rbbreakablejoint.h"
#include "rigidbody/tvk_rbpointconstraint.h"

namespace tvk {

/// Welds two bodies: holds two anchors together, and keeps the relative orientation that the bodies had when the joint
/// was constructed.
class TVK_API RBFixedJoint : public RBBreakableJoint {
    TVK_ITEM(RBFixedJoint, RBBreakableJoint, 2032)

public:
    RBFixedJoint() = default;
    /// Joins the bodies at `anchor`, given in world coordinates.
    RBFixedJoint(RigidBody* body1, RigidBody* body2, Point const& anchor, bool blockInteractions);
    RBFixedJoint(RigidBody* body1, RigidBody* body2, Point const& localPoint1, Point const& localPoint2,
                 bool blockInteractions);

    /// The impulse along any one row, in one step, at which the joint breaks.
    float getLinearBreakThreshold() const { return linearBreakThreshold; }
    void setLinearBreakThreshold(float impulse)
    {
        linearBreakThreshold = requireSetNumber(impulse, "setLinearBreakThreshold", true);
    }
    /// The same for the angular impulse about any one row.
    float getAngularBreakThreshold() const { return angularBreakThreshold; }
    void setAngularBreakThreshold(float impulse)
    {
        angularBreakThreshold = requireSetNumber(impulse, "setAngularBreakThreshold", true);
    }

    Point const& getLocalPoint1() const { return localPoint1; }
    void setLocalPoint1(Point const& point) { localPoint1 = point; }
    Point const& getLocalPoint2() const { return localPoint2; }
    void setLocalPoint2(Point const& point) { localPoint2 = point; }
    /// Body 1's frame as seen from body 2. Only its rotation counts.
    Frame const& getRelativeFrame() const { return relativeFrame; }
    void setRelativeFrame(Frame const& frame) { relativeFrame = frame; }

    /// Point row 0, 1 or 2, along the axes in which the three hold the anchors independently of each other (see
    /// `PointRowBasis`), which turn with the bodies; and the angular row about world axis 0, 1 or 2.
    RBPointConstraint const* getPointConstraint(unsigned int axis) const { return &pointConstraints[axis]; }
    RBAngularConstraint const* getAngularConstraint(unsigned int axis) const { return &angularConstraints[axis]; }

protected:
    void onInsert() override;
    void onInteract(float dt) override;
    void collectOwnedRows(Array<RBConstraint*>* rows) override;

private:
    RBPointConstraint pointConstraints[3];
    RBAngularConstraint angularConstraints[3];
    float linearBreakThreshold = FLT_MAX;
    float angularBreakThreshold = FLT_MAX;
    Frame relativeFrame;
    Point localPoint1;
    Point localPoint2;
};

} // namespace tvk
