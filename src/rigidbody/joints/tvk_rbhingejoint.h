#pragma once

#include "rigidbody/joints/tvk_rbaxialjoint.h"

namespace tvk {

/// Holds two anchors together and two axes parallel, which leaves only the rotation about the axis free.
class TVK_API RBHingeJoint : public RBAxialJoint {
    TVK_ITEM(RBHingeJoint, RBAxialJoint, 2035)

public:
    RBHingeJoint() = default;
    /// The anchors and axes are given in the bodies' own frames.
    RBHingeJoint(RigidBody* body1, RigidBody* body2, Point const& localPoint1, Point const& localPoint2,
                 Direction const& localAxis1, Direction const& localAxis2, bool blockInteractions);
    /// The anchor and the axis are given in world coordinates.
    RBHingeJoint(RigidBody* body1, RigidBody* body2, Point const& anchor, Direction const& axis,
                 bool blockInteractions);

    /// Row 0 lies along body 1's axis, rows 1 and 2 across it.
    RBPointConstraint const* getPointConstraint(unsigned int index) const { return &pointConstraints[index]; }
    /// Rows 0 and 1 lie across body 1's axis.
    RBAngularConstraint const* getAngularConstraint(unsigned int index) const { return &angularConstraints[index]; }

protected:
    void onInteract(float dt) override;
    void collectOwnedRows(Array<RBConstraint*>* rows) override;

private:
    RBPointConstraint pointConstraints[3];
    RBAngularConstraint angularConstraints[2];
};

} // namespace tvk
