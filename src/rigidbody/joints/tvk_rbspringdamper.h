#pragma once

#include "rigidbody/joints/tvk_rbelasticjoint.h"
#include "rigidbody/tvk_rbpointconstraint.h"

namespace tvk {

/// A spring and a damper along the line between a point of one body and a point of another. Once broken, it goes on
/// reporting the rows of the step in which it broke.
class TVK_API RBSpringDamper : public RBElasticJoint {
    TVK_ITEM(RBSpringDamper, RBElasticJoint, 2039)

public:
    RBSpringDamper() = default;
    /// The points are given in world coordinates.
    RBSpringDamper(RigidBody* body1, Point const& point1, RigidBody* body2, Point const& point2, float k, float d,
                   float length);

    /// The distance between the points at which the spring is at rest.
    float getLength() const { return length; }
    void setLength(float restLength) { length = requireSetNumber(restLength, "setLength"); }
    /// The distance between the points beyond which the joint breaks.
    float getBreakLength() const { return breakLength; }
    void setBreakLength(float distance) { breakLength = distance; }

    Point const& getLocalPoint1() const { return localPoint1; }
    void setLocalPoint1(Point const& point) { localPoint1 = point; }
    Point const& getLocalPoint2() const { return localPoint2; }
    void setLocalPoint2(Point const& point) { localPoint2 = point; }

    RBPointConstraint const* getSpringConstraint() const { return &springConstraint; }
    RBPointConstraint const* getDamperConstraint() const { return &damperConstraint; }

protected:
    void onInteract(float dt) override;
    RBConstraint& getDamperRow() override { return damperConstraint; }
    RBConstraint& getSpringRow() override { return springConstraint; }

private:
    Point localPoint1;
    Point localPoint2;
    float length = 0;
    float breakLength = FLT_MAX;
    RBPointConstraint damperConstraint;
    RBPointConstraint springConstraint;
};

} // namespace tvk
