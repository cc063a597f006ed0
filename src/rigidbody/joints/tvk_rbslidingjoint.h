#pragma once

#include "rigidbody/joints/tvk_rbaxialjoint.h"

namespace tvk {

/// Keeps an axis of each body on one line, which leaves the rotation about it and the translation along it free.
class TVK_API RBSlidingJoint : public RBAxialJoint {
    TVK_ITEM(RBSlidingJoint, RBAxialJoint, 2036)

public:
    RBSlidingJoint() = default;
    /// The anchors and axes are given in the bodies' own frames.
    RBSlidingJoint(RigidBody* body1, RigidBody* body2, Point const& localPoint1, Point const& localPoint2,
                   Direction const& localAxis1, Direction const& localAxis2, bool blockInteractions);
    /// The anchor and the axis are given in world coordinates.
    RBSlidingJoint(RigidBody* body1, RigidBody* body2, Point const& anchor, Direction const& axis,
                   bool blockInteractions);

    /// Rows 0 and 1 lie across body 1's axis, rows 2 and 3 across body 2's, each pair along the directions in which its
    /// two rows act independently of each other (see `PointRowBasis`). Rows 2 and 3 never break the joint.
    RBPointConstraint const* getPointConstraint(unsigned int index) const { return &pointConstraints[index]; }
    /// Rows 0 and 1 lie across body 1's axis.
    RBAngularConstraint const* getAngularConstraint(unsigned int index) const { return &angularConstraints[index]; }

protected:
    void onInteract(float dt) override;
    void collectOwnedRows(Array<RBConstraint*>* rows) override;

private:
    RBPointConstraint pointConstraints[4];
    RBAngularConstraint angularConstraints[2];
};

} // namespace tvk
