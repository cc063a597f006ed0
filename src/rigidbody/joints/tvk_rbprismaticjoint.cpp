#include "rigidbody/joints/tvk_rbprismaticjoint.h"

#include "rigidbody/joints/tvk_rbjointrows.h"
#include "rigidbody/tvk_rigidbody.h"

#include <cmath>

namespace tvk {
namespace {

/// The velocity at which `body`'s point at `point` answers an impulse along `direction` applied there.
Vector getResponse(RigidBody const& body, Point const& point, Vector const& direction)
{
    if (!body.isDynamic())
        return {};
    Vector const arm = point - body.getOrigin();
    return direction / body.getMass() +
           body.getInertiaTensor().transformInverted(arm.cross(direction), body.getFrame()).cross(arm);
}

/// Whether rows between the bodies at `point`, in the plane of the unit vectors `across` and `binormal`, which are
/// square to each other, answer an impulse along every direction of that plane alike to within a hundredth, and so act
/// independently along any two directions square to each other.
bool respondAlikeAcross(RigidBody const& body1, RigidBody const& body2, Point const& point, Vector const& across,
                        Vector const& binormal)
{
    constexpr float alike = 0.01f; // the spread of the response over the directions, as a share of its mean
    Vector const first = getResponse(body1, point, across) + getResponse(body2, point, across);
    Vector const second = getResponse(body1, point, binormal) + getResponse(body2, point, binormal);
    // The response across the axis is the symmetric [p q; q s]; its values are the mean (p + s) / 2 give or take the
    // spread sqrt(((p − s) / 2)² + q²).
    float const p = across.dot(first);
    float const q = binormal.dot(first);
    float const s = binormal.dot(second);
    float const halfDifference = 0.5f * (p - s);
    return std::sqrt(halfDifference * halfDifference + q * q) <= alike * 0.5f * (p + s);
}

} // namespace

RBPrismaticJoint::RBPrismaticJoint(RigidBody* body1, RigidBody* body2, Point const& localPoint1,
                                   Point const& localPoint2, Direction const& localAxis1, Direction const& localAxis2,
                                   bool blockInteractions)
    : RBAxialJoint(requireBody(body1, "RBPrismaticJoint::RBPrismaticJoint: body1 is null"),
                   requireBody(body2, "RBPrismaticJoint::RBPrismaticJoint: body2 is null"), localPoint1, localPoint2,
                   requireAxis(localAxis1, "RBPrismaticJoint::RBPrismaticJoint: localAxis1 is zero or not finite"),
                   requireAxis(localAxis2, "RBPrismaticJoint::RBPrismaticJoint: localAxis2 is zero or not finite"),
                   blockInteractions),
      relativeFrame(body2->getFrame().transformToLocal(body1->getFrame()))
{}

RBPrismaticJoint::RBPrismaticJoint(RigidBody* body1, RigidBody* body2, Point const& anchor, Direction const& axis,
                                   bool blockInteractions)
    : RBAxialJoint(requireBody(body1, "RBPrismaticJoint::RBPrismaticJoint: body1 is null"),
                   requireBody(body2, "RBPrismaticJoint::RBPrismaticJoint: body2 is null"), anchor,
                   requireAxis(axis, "RBPrismaticJoint::RBPrismaticJoint: axis is zero or not finite"),
                   blockInteractions),
      relativeFrame(body2->getFrame().transformToLocal(body1->getFrame()))
{}

void RBPrismaticJoint::onInsert()
{
    setWorldAxes(angularConstraints);
    RBAxialJoint::onInsert();
}

void RBPrismaticJoint::onInteract(float /*dt*/)
{
    if (isBroken())
        return;
    // The shown rows carry no impulse, so they break the joint exactly when the linear threshold is 0.
    breakIfSaturated(pointConstraints[0]);
    breakIfSaturated(pointConstraints[1]);
    breakIfSaturated(angularConstraints);
    breakIfSaturated(linearConstraints);

    Basis const basis1 = getWorldBasis1();
    AnchorDrift const drift = getAnchorDrift();
    holdAcrossAxis(&pointConstraints[0], getFrame1().getOrigin(), basis1, drift);
    holdAcrossAxis(&pointConstraints[2], getFrame2().getOrigin(), getWorldBasis2(), drift);
    // The drift across body 1's axis changes with the velocities of the two bodies at body 2's anchor, body 1's axis
    // turning with body 1; rows there keep the momenta, and along the axes in which they act independently they hold
    // in one pass. Where the rows answer alike along every direction across the rail, as where both arms run along
    // it, any two axes are such, and the rows keep theirs: found from the arms, they would follow the drift that the
    // rows are closing, which turns about the rail from step to step, and the impulse that each row starts from would
    // push a new way. Like rows at a midpoint they close half the drift in a step: closing all of it from the anchor,
    // far from body 1's centre, makes a block on the rail of a turned turntable gain energy.
    if (respondAlikeAcross(*getRigidBody1(), *getRigidBody2(), drift.point2, basis1.perpendicular, basis1.binormal))
        holdAcrossAxis(linearConstraints, drift.point2, keepRailAxes(basis1), drift);
    else
        holdAcrossAxisIndependently(linearConstraints, drift.point2, basis1, drift);
    holdOrientation(angularConstraints, getOrientationDrift(getFrame1(), getFrame2(), relativeFrame),
                    getAngularBreakThreshold());

    appendRows(angularConstraints);
    appendRows(linearConstraints);
}

RBAxialJoint::Basis RBPrismaticJoint::keepRailAxes(Basis const& basis1) const
{
    // A new row starts along the joint's perpendicular, as does one that the rail has turned nearly onto itself.
    constexpr float shortestSquared = 0.25f; // that of the part of a unit vector which still has its own direction
    Vector const& previous = linearConstraints[0].getAxis();
    Vector const across = previous - basis1.axis * basis1.axis.dot(previous);
    Direction const first = across.getLengthSquared() > shortestSquared ? Direction(across) : basis1.perpendicular;
    return {basis1.axis, first, Direction(basis1.axis.cross(first), true)};
}

void RBPrismaticJoint::collectConstraints(Array<RBConstraint*>* rows)
{
    if (isBroken())
        return;
    collectRows(rows, angularConstraints);
    collectRows(rows, linearConstraints);
}

void RBPrismaticJoint::collectOwnedRows(Array<RBConstraint*>* rows)
{
    collectRows(rows, pointConstraints);
    collectRows(rows, angularConstraints);
    collectRows(rows, linearConstraints);
}

} // namespace tvk
