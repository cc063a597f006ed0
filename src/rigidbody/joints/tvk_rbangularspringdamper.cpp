#include "rigidbody/joints/tvk_rbangularspringdamper.h"

namespace tvk {

RBAngularSpringDamper::RBAngularSpringDamper(RigidBody* body1, Vector const& axis1, RigidBody* body2,
                                             Vector const& axis2, float k, float d)
    : RBElasticJoint(requireBody(body1, "RBAngularSpringDamper::RBAngularSpringDamper: body1 is null"),
                     requireBody(body2, "RBAngularSpringDamper::RBAngularSpringDamper: body2 is null"),
                     requireFinite(k, "RBAngularSpringDamper::RBAngularSpringDamper: k is not finite"),
                     requireFinite(d, "RBAngularSpringDamper::RBAngularSpringDamper: d is not finite")),
      localAxis1(body1->getFrame().transformToLocal(axis1)), localAxis2(body2->getFrame().transformToLocal(axis2))
{}

void RBAngularSpringDamper::onInteract(float dt)
{
    clearActiveConstraints();
    if (isBroken())
        return;

    RigidBody* const body1 = getRigidBody1();
    RigidBody* const body2 = getRigidBody2();
    Vector const axis1 = body1->getFrame().transformToParent(localAxis1);
    Vector const axis2 = body2->getFrame().transformToParent(localAxis2);
    float const angle = clampedAcos(axis1.dot(axis2));
    if (angle > breakAngle) {
        setBroken(true);
        return;
    }

    // Turning body 1 about this brings its axis towards body 2's. Parallel or opposite axes single out none.
    Direction const bend(axis1.cross(axis2));
    if (bend.isZero() || dt <= 0)
        return;
    float const rate = bend.dot(body2->getAngularVelocity() - body1->getAngularVelocity());

    if (getSimulationMode() == SIMULATION_FORCES) {
        Vector const torque = bend.scale(getTension(angle, rate));
        body1->applyTorque(torque, false);
        body2->applyTorque(-torque, false);
    } else if (getSimulationMode() == SIMULATION_CONSTRAINTS) {
        // An angular row reads its target with the opposite sign to a point row.
        springConstraint.setTarget(getRecoveryRate(angle, dt));
        appendBoundedRows(bend, angle, rate, dt);
    }
}

} // namespace tvk
