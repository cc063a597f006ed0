#pragma once

#include "character/tvk_characterjoint.h"

namespace tvk {

/// A shoulder or a hip: the bone swings within a cone, and twists about itself within a range.
class TVK_API CharacterJointBall : public CharacterJoint {
    TVK_ITEM(CharacterJointBall, CharacterJoint, 8014)

public:
    /// A joint without limits.
    explicit CharacterJointBall(float jointDamping = 0) : CharacterJoint(jointDamping) {}
    /// Both directions are in the parent bone's frame. `boneVector` is where the bone points in the pose in which the
    /// joint is first inserted, and stays within `coneLimitAngle` of `coneDirection`. That pose has no twist.
    CharacterJointBall(Direction const& coneDirection, Direction const& boneVector, float coneLimitAngle,
                       float minTwistLimitAngle, float maxTwistLimitAngle, float damping);
    /// The same, with as much twist either way.
    CharacterJointBall(Direction const& coneDirection, Direction const& boneVector, float coneLimitAngle,
                       float twistLimitAngle, float damping);

    Direction const& getBoneVector() const { return boneVector; }
    float getMinTwistLimitAngle() const { return minTwistLimitAngle; }
    float getMaxTwistLimitAngle() const { return maxTwistLimitAngle; }

    void collectConstraints(Array<RBConstraint*>* rows) override;
    CharacterJointType getType() const override { return BALL; }
    void reposition() override;

protected:
    void setChildBone(Bone* bone) override;
    void onInteract(float dt) override;
    void collectOwnedRows(Array<RBConstraint*>* rows) override;

private:
    void limitTwist(float dt);

    /// A direction across the cone's axis, at the middle of the twist range: in the parent bone's frame and body 1's.
    Direction twistReference1;
    Direction twistDirection1;
    /// The direction across the bone whose twist from there is measured, in the child bone's frame.
    Direction twistReference2;
    float twistHalfRange = pi;
    float minTwistLimitAngle = -pi;
    float maxTwistLimitAngle = pi;
    RBAngularConstraint twistConstraint;
    Direction boneVector;
};

} // namespace tvk
