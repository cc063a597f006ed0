/*
 * Builds a hinge from two rows that keep the bodies' axes aligned and from the base class's cone,
 * which serves as the range of bend. Setting the bone records the axis and the cone, repositioning
 * carries the axis into body 1, and a step aligns the two axes unless the joint is locked.
 */
#include "character/tvk_characterjointhinge.h"

#include "character/tvk_bone.h"
#include "rigidbody/joints/tvk_rbjointrows.h"

namespace tvk {
namespace {

/// Crosses the direction with the coordinate axis that is furthest from it.
Direction findDirectionAcross(Direction const& direction)
{
    // The smallest component keeps the product well away from zero: for (0, 0, 1) it is x, and the
    // result is (0, -1, 0).
    Vector const sizes = direction.abs();
    int smallest = 0;
    for (int axis : {1, 2}) {
        if (sizes[axis] < sizes[smallest])
            smallest = axis;
    }
    return Direction(Matrix::identity().getColumnVector(smallest).cross(direction));
}

} // namespace

void CharacterJointHinge::setChildBone(Bone* bone)
{
    CharacterJoint::setChildBone(bone);
    if (!bone)
        return;
    axis2 = bone->getFrame().transformToLocal(axis);

    // While the axes stay aligned, a direction across them sweeps a circle, and a cone cuts the range out of that.
    Direction const across = findDirectionAcross(axis);
    // A bend from 0 to 2 gives a half angle of 1 around a middle of 1, so the starting pose lies
    // on the cone's edge. A cone angle set earlier is replaced.
    setConeLimitAngle((maxBend - minBend) * 0.5f);
    coneLimitDirection = across.rotate(axis * ((maxBend + minBend) * 0.5f));
    coneDirection2 = bone->getFrame().transformToLocal(across);
}

void CharacterJointHinge::reposition()
{
    CharacterJoint::reposition();
    axis1 = toBody1(axis);
}

void CharacterJointHinge::onInteract(float dt)
{
    CharacterJoint::onInteract(dt);
    if (isLocked())
        return;

    Direction const worldAxis1 = getFrame1().transformToParent(axis1);
    // The two columns span the plane across the axis, so the turn about the axis itself stays
    // free.
    Matrix const base = Matrix::createONBase(worldAxis1);
    alignAxes(alignmentConstraints, worldAxis1, getFrame2().transformToParent(axis2), base.getColumnVector(1),
              base.getColumnVector(2));
    appendRows(alignmentConstraints);
    activeRows |= ALIGNMENT_ROWS;
}

void CharacterJointHinge::collectConstraints(Array<RBConstraint*>* rows)
{
    CharacterJoint::collectConstraints(rows);
    if (activeRows & ALIGNMENT_ROWS)
        collectRows(rows, alignmentConstraints);
}

void CharacterJointHinge::collectOwnedRows(Array<RBConstraint*>* rows)
{
    CharacterJoint::collectOwnedRows(rows);
    collectRows(rows, alignmentConstraints);
}

} // namespace tvk
