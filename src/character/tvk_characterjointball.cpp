/*
 * Turns a ball joint's limits into directions that can be compared in each step. Setting the bone
 * records its axis and a reference across it, and repositioning carries the parent's reference
 * into body 1. In a step the base class sees to the cone first; the twist is then measured between
 * the references and may add a row.
 */
#include "character/tvk_characterjointball.h"

#include "character/tvk_bone.h"

namespace tvk {

CharacterJointBall::CharacterJointBall(Direction const& coneDirection, Direction const& boneVector,
                                       float coneLimitAngle, float minTwistLimitAngle, float maxTwistLimitAngle,
                                       float damping)
    : CharacterJoint(damping), twistHalfRange((maxTwistLimitAngle - minTwistLimitAngle) * 0.5f),
      minTwistLimitAngle(minTwistLimitAngle), maxTwistLimitAngle(maxTwistLimitAngle), boneVector(boneVector)
{
    coneLimitDirection = coneDirection;
    setConeLimitAngle(coneLimitAngle);
}

CharacterJointBall::CharacterJointBall(Direction const& coneDirection, Direction const& boneVector,
                                       float coneLimitAngle, float twistLimitAngle, float damping)
    : CharacterJointBall(coneDirection, boneVector, coneLimitAngle, -twistLimitAngle, twistLimitAngle, damping)
{}

void CharacterJointBall::setChildBone(Bone* bone)
{
    CharacterJoint::setChildBone(bone);
    if (!bone)
        return;

    // This lies at right angles to both the cone's axis and the bone, so the swing between those
    // two in the starting pose leaves it in place and counts as no twist. When they are parallel
    // the product is zero, and another direction across the axis serves.
    Direction across(coneLimitDirection.cross(boneVector));
    if (across.isZero())
        across.set(Matrix::createONBase(coneLimitDirection).getColumnVector(1));
    // The row knows a single greatest angle, so the reference sits at the middle of the range:
    // limits of -0.5 and 1 give a middle of 0.25 and a half range of 0.75.
    float const middleTwist = (maxTwistLimitAngle + minTwistLimitAngle) * 0.5f;

    coneDirection2 = bone->getFrame().transformToLocal(boneVector);
    twistReference1 = across.rotate(coneLimitDirection * middleTwist);
    twistReference2 = bone->getFrame().transformToLocal(across);
}

void CharacterJointBall::reposition()
{
    CharacterJoint::reposition();
    twistDirection1 = toBody1(twistReference1);
}

void CharacterJointBall::onInteract(float dt)
{
    CharacterJoint::onInteract(dt);
    if (!isLocked() && isLimiting(twistHalfRange))
        limitTwist(dt);
}

void CharacterJointBall::limitTwist(float dt)
{
    Direction const coneAxis = getFrame1().transformToParent(coneDirection1);
    Direction const boneAxis = getFrame2().transformToParent(coneDirection2);
    Direction reference = getFrame1().transformToParent(twistDirection1);

    // Once the reference has made the bone's swing, all that parts it from its counterpart is twist.
    if (Direction const swingAxis(coneAxis.cross(boneAxis)); !swingAxis.isZero())
        reference = reference.rotate(swingAxis * coneAxis.getAngleTo(boneAxis));
    if (limitAngle(twistConstraint, reference, getFrame2().transformToParent(twistReference2), twistHalfRange, dt))
        activeRows |= TWIST_ROW;
}

void CharacterJointBall::collectConstraints(Array<RBConstraint*>* rows)
{
    CharacterJoint::collectConstraints(rows);
    if (activeRows & TWIST_ROW)
        rows->insert(&twistConstraint);
}

void CharacterJointBall::collectOwnedRows(Array<RBConstraint*>* rows)
{
    CharacterJoint::collectOwnedRows(rows);
    // The row is owned whether or not this step uses it.
    rows->insert(&twistConstraint);
}

} // namespace tvk
