#pragma once

#include "rigidbody/joints/tvk_rbjointlimit.h"
#include "rigidbody/tvk_rbpointconstraint.h"

namespace tvk {

/// Keeps the distance between a point of one body and a point of another from growing past a maximum: a rope.
class TVK_API RBLinearJointLimit : public RBJointLimit {
    TVK_ITEM(RBLinearJointLimit, RBJointLimit, 2043)

public:
    RBLinearJointLimit() = default;
    /// The points are given in world coordinates.
    RBLinearJointLimit(RigidBody* body1, Point const& point1, RigidBody* body2, Point const& point2,
                       float maximumDistance);

    float getMaximumDistance() const { return maximumDistance; }
    void setMaximumDistance(float distance) { maximumDistance = distance; }

    Point const& getLocalPoint1() const { return localPoint1; }
    void setLocalPoint1(Point const& point) { localPoint1 = point; }
    Point const& getLocalPoint2() const { return localPoint2; }
    void setLocalPoint2(Point const& point) { localPoint2 = point; }

    RBPointConstraint const* getConstraint() const { return &constraint; }

protected:
    void onInsert() override;
    void onInteract(float dt) override;
    void collectOwnedRows(Array<RBConstraint*>* rows) override { rows->insert(&constraint); }

private:
    Point localPoint1;
    Point localPoint2;
    float maximumDistance = 0;
    RBPointConstraint constraint;
};

} // namespace tvk
