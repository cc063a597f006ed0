/*
 * Ties a child bone's body to the body that carries its parent bone, by constraint rows set up
 * again in each step. setChildBone reads the bones, updateProperties finds bodies and anchors, and
 * onInteract then either holds a recorded pose or holds the pivot and adds drive, resistance, cone
 * limit and damping as needed. activeRows tells collectConstraints which optional rows the last
 * step used. Drive, resistance and lock share the angular rows, so each must set their targets
 * anew.
 */
#include "character/tvk_characterjoint.h"

#include "character/tvk_bone.h"
#include "character/tvk_characterrigidbody.h"
#include "rigidbody/joints/tvk_rbjointrows.h"

#include <cmath>

namespace tvk {
namespace {

/// The frozen share from which the joint is locked.
constexpr float lockedShare = 0.99f;
/// The angular impulse with which a joint that is not locked resists turning, per unit of its frozen share.
constexpr float frozenImpulse = 5000.0f;
/// The share of the way to the animation target that the drive tries to cover in one step.
constexpr float driveGain = 0.4f;

} // namespace

CharacterJoint::CharacterJoint(float damping) : RBJoint(nullptr, nullptr, /*blockInteractions*/ true), damping(damping)
{}

// The bone must already be linked to its parent, as the parent and the origin relative to it are
// read here and kept.
void CharacterJoint::setChildBone(Bone* bone)
{
    childBone = bone;
    parentBone = bone ? bone->getParent() : nullptr;
    childOrigin = bone ? bone->getFrame().getOrigin() : Point();
    forgetPose();
}

void CharacterJoint::updateProperties()
{
    // Bodies are chosen only while the joint is not inserted. The nearest simulated bone stands in
    // for an unsimulated parent, and both entities are null unless both bodies exist.
    if (!isInserted()) {
        Bone const* const carrier = parentBone ? parentBone->getParentSimulatedBone() : nullptr;
        bool const bothExist = carrier && childBone->getRigidBody();
        setEntity1(bothExist ? carrier->getRigidBody() : nullptr);
        setEntity2(bothExist ? childBone->getRigidBody() : nullptr);
    }
    if (!hasBodies())
        return;

    setWorldAxes(pointConstraints);
    setWorldAxes(angularConstraints);
    anchor2 = getFrame2().transformToLocal(childBone->getAbsoluteFrame().getOrigin());
    reposition();
}

void CharacterJoint::reposition()
{
    if (!hasBodies())
        return;
    // childOrigin is in the parent bone's coordinates, but body 1 may belong to a bone further up,
    // so the point goes by way of the world.
    anchor1 = getFrame1().transformToLocal(parentBone->getAbsoluteFrame().transformToParent(childOrigin));
    coneDirection1 = toBody1(coneLimitDirection);
}

void CharacterJoint::releaseBodies()
{
    setEntity1(nullptr);
    setEntity2(nullptr);
}

Direction CharacterJoint::toBody1(Direction const& direction) const
{
    if (!hasBodies())
        return direction;
    return getFrame1().transformToLocal(parentBone->getAbsoluteFrame().transformToParent(direction));
}

Vector CharacterJoint::getRelativeAngularVelocity() const
{
    return getRigidBody2()->getAngularVelocity() - getRigidBody1()->getAngularVelocity();
}

bool CharacterJoint::isLocked() const
{
    return frozenPct >= lockedShare;
}

void CharacterJoint::setFrozenPct(float share)
{
    bool const wasLocked = isLocked();
    // The pose is recorded on entering the lock and again on reaching 1: going from 0.5 to 0.995
    // records, 0.995 to 0.992 keeps the record, and 0.995 to 1 replaces it.
    bool const reachesFullShare = frozenPct < 1 && share >= 1;
    frozenPct = share;
    if (!isLocked() || (wasLocked && !reachesFullShare))
        return;
    if (hasBodies())
        recordPose();
    else
        forgetPose();
}

void CharacterJoint::onInteract(float dt)
{
    activeRows = 0;
    if (isLocked()) {
        holdPose();
        return;
    }

    holdPivot();
    // The drive takes precedence over the resistance and divides by dt, hence the check. A frozen
    // share of 0 still appends rows, bounded by 0; a negative one appends none.
    if (childBone->getAnimationStrength() > 0 && dt > 0)
        driveToTarget(dt);
    else if (frozenPct >= 0)
        resistRotation();
    if (isLimiting(coneLimitAngle))
        limitToCone(dt);
    if (damping > 0)
        damp(dt);
}

void CharacterJoint::holdPivot()
{
    AnchorDrift const drift(getFrame1(), anchor1, getFrame2(), anchor2);
    // Animation can move the parent bone relative to body 1, and the pivot has to move along with
    // it.
    Vector const animatedVelocity = parentBone->getVirtualVelocity(drift.point1);

    holdPoint(pointConstraints, *getRigidBody1(), *getRigidBody2(), drift);
    for (RBPointConstraint& row : pointConstraints)
        row.setTarget(animatedVelocity.dot(row.getAxis()));
    appendRows(pointConstraints);
}

void CharacterJoint::driveToTarget(float dt)
{
    Matrix const target = childBone->getAnimationTarget().getBase() * parentBone->getAbsoluteFrame().getBase();
    // With 0.1 radians left about an axis and dt 0.02, this is 5 radians per second; the gain
    // makes it 2, and the row's target -2. The speed limit applies to each axis separately.
    Vector const velocityToTarget = getFrame2().getBase().getRotationVectorTo(target) / dt;
    float const topSpeed = childBone->getMaximumAngularVelocity();

    for (RBAngularConstraint& row : angularConstraints) {
        // An angular row drives its velocity to the opposite of its target.
        row.setTarget(-clamp(driveGain * velocityToTarget.dot(row.getAxis1()), -topSpeed, topSpeed));
        row.setConstraintError(0);
        setImpulseBound(row, childBone->getAnimationStrength());
    }
    appendRows(angularConstraints);
    activeRows |= ANGULAR_ROWS;
}

void CharacterJoint::resistRotation()
{
    for (RBAngularConstraint& row : angularConstraints) {
        row.setTarget(0);
        row.setConstraintError(0);
        setImpulseBound(row, frozenImpulse * frozenPct);
    }
    appendRows(angularConstraints);
    activeRows |= ANGULAR_ROWS;
}

void CharacterJoint::limitToCone(float dt)
{
    if (limitAngle(coneConstraint, getFrame1().transformToParent(coneDirection1),
                   getFrame2().transformToParent(coneDirection2), coneLimitAngle, dt))
        activeRows |= CONE_ROW;
}

bool CharacterJoint::limitAngle(RBAngularConstraint& row, Direction const& direction1, Direction const& direction2,
                                float limit, float dt)
{
    // Turning body 2 about this axis closes the angle.
    Direction const axis(direction2.cross(direction1));
    // Parallel or opposite directions define no axis to turn about, so no row is made for them.
    if (axis.isZero() || !getRigidBodyModule())
        return false;

    float const angle = direction1.getAngleTo(direction2);
    // Looks one step ahead: at angle 0.45, opening at 3 radians per second with dt 0.02, the
    // result is 0.51, so a limit of 0.5 gets its row before it is passed.
    float const angleAfterStep = angle - axis.dot(getRelativeAngularVelocity()) * dt;
    if (angleAfterStep + getRigidBodyModule()->getCollisionEpsilon() < limit)
        return false;

    setRowAxis(row, axis);
    // Positive while there is room left, negative once the limit is exceeded. The bound lets the
    // row push only towards closing the angle.
    row.setConstraintError(limit - angle);
    setOneSidedBound(row, FLT_MAX);
    appendRow(row);
    return true;
}

void CharacterJoint::damp(float dt)
{
    Direction const spin(getRelativeAngularVelocity());
    if (spin.isZero())
        return;

    float impulse = std::fabs(spin.getOriginalLength() * damping * dt);
    // A partly frozen joint bends the curve: at a share of 0.5, an impulse of 4 becomes 8 and one
    // of 0.25 becomes 0.125.
    if (frozenPct > 0)
        impulse = std::pow(impulse, 1 + frozenPct);
    setRowAxis(dampingConstraint, spin);
    setImpulseBound(dampingConstraint, impulse);
    appendRow(dampingConstraint);
    activeRows |= DAMPING_ROW;
}

Vector const& CharacterJoint::getCenterOfMass(RigidBody const* body)
{
    return static_cast<CharacterRigidBody const*>(body)->getBone()->centerOfMass;
}

void CharacterJoint::recordPose()
{
    Point const pivot = getFrame2().getOrigin();
    frozenFrame = getFrame2().transformToLocal(getFrame1());
    // The centre of mass is added here, and holdPose subtracts the current one, so that a shift of
    // it in between is allowed for.
    frozenAnchor1 = getFrame1().transformToLocal(pivot) + getCenterOfMass(getRigidBody1());
    frozenAnchor2 = getFrame2().transformToLocal(pivot) + getCenterOfMass(getRigidBody2());
    frozenBody1 = getRigidBody1();
}

void CharacterJoint::holdPose()
{
    // A record made with another body 1 does not fit, so the present pose becomes the one to hold.
    if (frozenBody1 != getRigidBody1())
        recordPose();

    AnchorDrift const drift(getFrame1(), frozenAnchor1 - getCenterOfMass(getRigidBody1()), getFrame2(),
                            frozenAnchor2 - getCenterOfMass(getRigidBody2()));
    holdOrientation(angularConstraints, getOrientationDrift(getFrame1(), getFrame2(), frozenFrame));
    for (int axis = 0; axis < 3; ++axis) {
        holdAnchors(pointConstraints[axis], drift.midpoint, drift);
        // Clears the velocities that holdPivot and driveToTarget may have left in these rows.
        pointConstraints[axis].setTarget(0);
        angularConstraints[axis].setTarget(0);
        appendRow(pointConstraints[axis]);
        appendRow(angularConstraints[axis]);
    }
    activeRows |= ANGULAR_ROWS;
}

void CharacterJoint::collectConstraints(Array<RBConstraint*>* rows)
{
    collectRows(rows, pointConstraints);
    // The point rows are in use whether the joint is locked or not; the others depend on the last
    // onInteract.
    if (activeRows & ANGULAR_ROWS)
        collectRows(rows, angularConstraints);
    if (activeRows & CONE_ROW)
        rows->insert(&coneConstraint);
    if (activeRows & DAMPING_ROW)
        rows->insert(&dampingConstraint);
}

// Gives every row the joint holds, in use or not, unlike collectConstraints.
void CharacterJoint::collectOwnedRows(Array<RBConstraint*>* rows)
{
    collectRows(rows, pointConstraints);
    collectRows(rows, angularConstraints);
    rows->insert(&coneConstraint);
    rows->insert(&dampingConstraint);
}

} // namespace tvk
