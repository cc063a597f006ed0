#pragma once

#include "math/tvk_point.h"
#include "rigidbody/tvk_rbconstraint.h"

namespace tvk {

/// A row on the velocities that the two bodies have at one world point. It drives c to target - errorReduction * error.
class TVK_API RBPointConstraint : public RBConstraint {
    TVK_ITEM(RBPointConstraint, RBConstraint, 2021)

public:
    Point const& getPoint() const { return point; }
    void setPoint(Point const& worldPoint) { point = worldPoint; }

    Vector const& getAxis() const { return getAxis1(); }
    void setAxis(Vector const& axis)
    {
        setAxis1(axis);
        setAxis2(axis);
    }

    /// Puts the row midway between a point of each body. The error becomes half of their separation along axis 1.
    void setMidPoint(Point const& point1, Point const& point2);

    /// Body 2's velocity at the point minus body 1's.
    Vector getRelativeVelocity() const;
    /// The present value of c, for a row whose two axes are the same; they are normalised first.
    float getRelativeConstraintVelocity() const;

    bool isPointConstraint() const override { return true; }

private:
    Point point;
};

} // namespace tvk
