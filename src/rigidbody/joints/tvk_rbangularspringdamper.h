#pragma once

#include "rigidbody/joints/tvk_rbelasticjoint.h"

namespace tvk {

/// A torsional spring and a damper that draw an axis of one body and an axis of another towards parallel. The twist
/// about the axes is neither sprung nor damped.
class TVK_API RBAngularSpringDamper : public RBElasticJoint {
    TVK_ITEM(RBAngularSpringDamper, RBElasticJoint, 2040)

public:
    RBAngularSpringDamper() = default;
    /// The axes are unit vectors in world coordinates; they are not normalised.
    RBAngularSpringDamper(RigidBody* body1, Vector const& axis1, RigidBody* body2, Vector const& axis2, float k,
                          float d);

    /// The angle between the axes beyond which the joint breaks.
    float getBreakAngle() const { return breakAngle; }
    void setBreakAngle(float radians) { breakAngle = radians; }

    Vector const& getLocalAxis1() const { return localAxis1; }
    void setLocalAxis1(Vector const& axis) { localAxis1 = axis; }
    Vector const& getLocalAxis2() const { return localAxis2; }
    void setLocalAxis2(Vector const& axis) { localAxis2 = axis; }

    RBAngularConstraint const* getSpringConstraint() const { return &springConstraint; }
    RBAngularConstraint const* getDamperConstraint() const { return &damperConstraint; }

protected:
    void onInteract(float dt) override;
    RBConstraint& getDamperRow() override { return damperConstraint; }
    RBConstraint& getSpringRow() override { return springConstraint; }

private:
    Vector localAxis1;
    Vector localAxis2;
    float breakAngle = FLT_MAX;
    RBAngularConstraint damperConstraint;
    RBAngularConstraint springConstraint;
};

} // namespace tvk
