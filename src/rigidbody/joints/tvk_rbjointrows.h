/// The steps from which the joints, those of characters included, fill their rows.
#pragma once

#include "foundation/tvk_array.h"
#include "math/tvk_frame.h"
#include "rigidbody/joints/tvk_rbpointbasis.h"
#include "rigidbody/tvk_rbpointconstraint.h"

#include <cstddef>

namespace tvk {

template <class Row, std::size_t count>
void collectRows(Array<RBConstraint*>* list, Row (&rows)[count])
{
    for (Row& row : rows)
        list->insert(&row);
}

/// Gives both bodies the same axis, so that the row's impulses are equal and opposite.
inline void setRowAxis(RBConstraint& row, Vector const& axis)
{
    row.setAxis1(axis);
    row.setAxis2(axis);
}

template <class Row>
void setWorldAxes(Row (&rows)[3])
{
    for (int axis = 0; axis < 3; ++axis)
        setRowAxis(rows[axis], Matrix::identity().getColumnVector(axis));
}

/// Lets the row push and pull with an impulse of at most `bound`.
inline void setImpulseBound(RBConstraint& row, float bound)
{
    row.setMaximumMagnitude(bound);
    row.setMinimumMagnitude(-bound);
}

/// Lets the row only push body 2 along its axis, with an impulse of at most `bound`.
inline void setOneSidedBound(RBConstraint& row, float bound)
{
    row.setMaximumMagnitude(bound);
    row.setMinimumMagnitude(0);
}

/// How far two anchors that belong together have parted. All in world coordinates.
struct AnchorDrift {
    AnchorDrift(Frame const& frame1, Point const& localPoint1, Frame const& frame2, Point const& localPoint2)
        : point1(frame1.transformToParent(localPoint1)), point2(frame2.transformToParent(localPoint2)),
          half((point2 - point1) * 0.5f), midpoint(point1 + half)
    {}

    Point point1;
    Point point2;
    /// Half of the way from anchor 1 to anchor 2.
    Vector half;
    Point midpoint;
};

/// Makes a row that acts at `point` undo the drift along the axis that the row already has.
inline void holdAnchors(RBPointConstraint& row, Point const& point, AnchorDrift const& drift, float bound = FLT_MAX)
{
    row.setPoint(point);
    row.setConstraintError(row.getAxis().dot(drift.half));
    setImpulseBound(row, bound);
}

/// Makes three rows that act at the drift's midpoint undo it, along the axes in which they act independently of each
/// other (see `PointRowBasis`).
inline void holdPoint(RBPointConstraint (&rows)[3], RigidBody const& body1, RigidBody const& body2,
                      AnchorDrift const& drift, float bound = FLT_MAX)
{
    Vector const previous[3] = {rows[0].getAxis(), rows[1].getAxis(), rows[2].getAxis()};
    PointRowBasis const basis(body1, body2, drift.midpoint, previous);
    for (int axis = 0; axis < 3; ++axis) {
        rows[axis].setAxis(basis.getAxis(axis));
        holdAnchors(rows[axis], drift.midpoint, drift, bound);
    }
}

/// The rotation vector that would turn body 1 to where `relativeFrame`, given in body 2's frame, wants it.
inline Vector getOrientationDrift(Frame const& frame1, Frame const& frame2, Frame const& relativeFrame)
{
    return frame1.getBase().getRotationVectorTo(relativeFrame.getBase() * frame2.getBase());
}

/// Makes each row undo the orientation drift about the axis that the row already has.
inline void holdOrientation(RBAngularConstraint (&rows)[3], Vector const& drift, float bound = FLT_MAX)
{
    for (RBAngularConstraint& row : rows) {
        row.setConstraintError(row.getAxis1().dot(drift));
        setImpulseBound(row, bound);
    }
}

/// Makes two rows keep the unit vectors `axis1` of body 1 and `axis2` of body 2 parallel. They act about `across` and
/// `binormal`, which form an orthonormal base with `axis1`.
inline void alignAxes(RBAngularConstraint (&rows)[2], Vector const& axis1, Vector const& axis2, Vector const& across,
                      Vector const& binormal, float bound = FLT_MAX)
{
    // The axis of the tilt, times the sine of its angle.
    Vector const tilt = axis1.cross(axis2);
    setRowAxis(rows[0], across);
    setRowAxis(rows[1], binormal);
    for (RBAngularConstraint& row : rows) {
        row.setConstraintError(clampedAsin(row.getAxis1().dot(tilt)));
        setImpulseBound(row, bound);
    }
}

} // namespace tvk
