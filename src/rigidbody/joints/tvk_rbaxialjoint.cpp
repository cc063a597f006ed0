#include "rigidbody/joints/tvk_rbaxialjoint.h"

#include "rigidbody/joints/tvk_rbjointrows.h"

namespace tvk {

RBAxialJoint::RBAxialJoint(RigidBody* body1, RigidBody* body2, Point const& localPoint1, Point const& localPoint2,
                           Direction const& axis1, Direction const& axis2, bool blockInteractions)
    : RBBreakableJoint(body1, body2, blockInteractions), localPoint1(localPoint1), localPoint2(localPoint2)
{
    setLocalAxis1(axis1);
    setLocalAxis2(axis2);
}

RBAxialJoint::RBAxialJoint(RigidBody* body1, RigidBody* body2, Point const& anchor, Direction const& axis,
                           bool blockInteractions)
    : RBAxialJoint(body1, body2, body1->getFrame().transformToLocal(anchor), body2->getFrame().transformToLocal(anchor),
                   body1->getFrame().transformToLocal(axis), body2->getFrame().transformToLocal(axis),
                   blockInteractions)
{}

AnchorDrift RBAxialJoint::getAnchorDrift() const
{
    return {getFrame1(), localPoint1, getFrame2(), localPoint2};
}

void RBAxialJoint::holdAcrossAxis(RBPointConstraint* rowPair, Point const& point, Basis const& basis,
                                  AnchorDrift const& drift) const
{
    rowPair[0].setAxis(basis.perpendicular);
    rowPair[1].setAxis(basis.binormal);
    holdAnchors(rowPair[0], point, drift, linearBreakThreshold);
    holdAnchors(rowPair[1], point, drift, linearBreakThreshold);
}

void RBAxialJoint::holdAcrossAxisIndependently(RBPointConstraint* rowPair, Point const& point, Basis const& basis,
                                               AnchorDrift const& drift) const
{
    // A new row starts across the axis along the joint's perpendicular.
    Vector const previous =
        rowPair[0].getAxis().getLengthSquared() > 0.0f ? rowPair[0].getAxis() : Vector(basis.perpendicular);
    PointRowBasis const across(*getRigidBody1(), *getRigidBody2(), point, basis.axis, previous);
    for (int row = 0; row < 2; ++row) {
        rowPair[row].setAxis(across.getAxis(row));
        holdAnchors(rowPair[row], point, drift, linearBreakThreshold);
    }
}

} // namespace tvk
