/*
 * Turns the distance between two body-fixed points, and the rate at which it changes, into a pull
 * or push along the line between them. Depending on the simulation mode, that becomes a pair of
 * opposite forces or a damper row and a spring row for the solver.
 */
#include "rigidbody/joints/tvk_rbspringdamper.h"

namespace tvk {

// The base class is initialised before the members, so `requireBody` has tested both pointers by
// the time `getFrame` is called on them.
RBSpringDamper::RBSpringDamper(RigidBody* body1, Point const& point1, RigidBody* body2, Point const& point2, float k,
                               float d, float length)
    : RBElasticJoint(requireBody(body1, "RBSpringDamper::RBSpringDamper: body1 is null"),
                     requireBody(body2, "RBSpringDamper::RBSpringDamper: body2 is null"),
                     requireFinite(k, "RBSpringDamper::RBSpringDamper: k is not finite"),
                     requireFinite(d, "RBSpringDamper::RBSpringDamper: d is not finite")),
      localPoint1(body1->getFrame().transformToLocal(point1)), localPoint2(body2->getFrame().transformToLocal(point2)),
      length(requireFinite(length, "RBSpringDamper::RBSpringDamper: length is not finite"))
{}

void RBSpringDamper::onInteract(float dt)
{
    if (isBroken())
        return;
    // Cleared before the early return below, so a step without a usable distance or time step
    // leaves no rows of the step before.
    clearActiveConstraints();

    RigidBody* const body1 = getRigidBody1();
    RigidBody* const body2 = getRigidBody2();
    Point const point1 = body1->getFrame().transformToParent(localPoint1);
    Point const point2 = body2->getFrame().transformToParent(localPoint2);
    float const distance = point1.getDistanceTo(point2);
    // Points that coincide give no direction to act along. The negated form also turns away NaN,
    // which `distance <= 0` would let through.
    if (!(distance > 0 && dt > 0))
        return;
    // There is no return here: the spring still acts in the step in which it breaks.
    if (distance > breakLength)
        setBroken(true);

    Direction const axis(point2 - point1);
    // Positive when the points are too far apart: a distance of 2.5 and a length of 2 give 0.5.
    // The rate below is likewise positive while they part.
    float const stretch = distance - length;
    float const rate = axis.dot(body2->getGlobalPointVelocity(point2) - body1->getGlobalPointVelocity(point1));

    if (getSimulationMode() == SIMULATION_FORCES) {
        // The axis runs from point 1 to point 2, so a positive tension draws body 1 forwards along
        // it and body 2 back.
        Vector const force = axis.scale(getTension(stretch, rate));
        body1->applyForce(point1, force, false);
        body2->applyForce(point2, -force, false);
    } else if (getSimulationMode() == SIMULATION_CONSTRAINTS) {
        Point const midpoint = point1.getMidpointTo(point2);
        damperConstraint.setPoint(midpoint);
        springConstraint.setPoint(midpoint);
        // A positive velocity along the axis parts the points, so the recovery from a stretch has
        // to enter with a minus sign.
        springConstraint.setTarget(-getRecoveryRate(stretch, dt));
        appendBoundedRows(axis, stretch, rate, dt);
    }
}

} // namespace tvk
