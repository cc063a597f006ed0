// PRESTEP_FRICTION: before a solve, each contact of the last one gets a single impulse against its sliding.
#include "rigidbody/tvk_sorvanicsolver.h"

#include "rigidbody/tvk_rbcontactconstraint.h"
#include "rigidbody/tvk_rigidbody.h"

namespace tvk {
namespace {

/// Gives body 2 the impulse that stops the sliding, as far as the contact's last load allows, and body 1 its opposite.
/// Returns that impulse.
Vector opposeSliding(SolverConstraint const& record, SolverSource const& contact, SolverBody& body1, SolverBody& body2,
                     float restVelocity)
{
    Vector const lag =
        body1.getPointVelocity(contact.arm1) - body2.getPointVelocity(contact.arm2) + contact.surfaceVelocity;
    Vector const sliding = lag - contact.axis * lag.dot(contact.axis);
    float const speed = sliding.getLength();
    if (!(speed > SolverSource::minimumSlidingSpeed))
        return {};

    Vector const tangent = sliding / speed;
    Vector const angular1 = contact.arm1.cross(tangent);
    Vector const angular2 = contact.arm2.cross(tangent);
    Vector const response1 = body1.inverseInertia.transform(angular1);
    Vector const response2 = body2.inverseInertia.transform(angular2);
    float const diagonal =
        (body1.inverseMass + angular1.dot(response1)) + (body2.inverseMass + angular2.dot(response2));

    float const friction = speed <= restVelocity ? record.staticFriction : record.dynamicFriction;
    float const magnitude = std::min(speed / diagonal, friction * record.impulse);
    Vector const impulse = tangent * magnitude;
    if (body1.kind != SolverBody::STATIC) {
        body1.velocity -= impulse * body1.inverseMass;
        body1.angularVelocity -= response1 * magnitude;
    }
    if (body2.kind != SolverBody::STATIC) {
        body2.velocity += impulse * body2.inverseMass;
        body2.angularVelocity += response2 * magnitude;
    }
    return impulse;
}

void refreshVelocities(SolverRecords<SolverBody>& bodies, float spinMargin)
{
    for (SolverBody& record : bodies) {
        if (!record.body)
            continue;
        record.velocity = record.body->getVelocity();
        record.angularVelocity = record.body->getAngularVelocity();
        if (record.body->isDynamic()) {
            record.setSpinBounds(spinMargin);
        } else {
            // It may have been made static since: a velocity given to it now would stay for ever.
            record.kind = SolverBody::STATIC;
            record.inverseMass = 0;
            record.inverseInertia = InertiaTensor();
        }
    }
}

void storeVelocities(SolverRecords<SolverBody>& bodies)
{
    for (SolverBody& record : bodies) {
        if (!record.body || record.kind == SolverBody::STATIC)
            continue;
        record.clampSpin();
        record.body->setVelocity(record.velocity, false);
        record.body->setAngularVelocity(record.angularVelocity, false);
    }
}

} // namespace

void SorvanicSolver::applyPrestepFriction(Array<RBConstraint*> const& rows)
{
    refreshVelocities(bodies, spinMargin);

    frictionImpulses.resize(constraints.getCardinality());
    for (unsigned int index = 0; index < constraints.getCardinality(); ++index) {
        SolverConstraint const& record = constraints[index];
        SolverBody& body1 = bodies[record.side1.bodyIndex];
        SolverBody& body2 = bodies[record.side2.bodyIndex];
        bool const grips =
            sources[index].type == SolverSource::CONTACT && record.impulse != 0 && body1.body && body2.body;
        frictionImpulses[index] = grips ? opposeSliding(record, sources[index], body1, body2, restVelocity) : Vector();
    }

    storeVelocities(bodies);
    reportPrestepFriction(rows);
}

void SorvanicSolver::reportPrestepFriction(Array<RBConstraint*> const& rows) const
{
    for (RBConstraint* row : rows) {
        // A row that missed the last solve still holds an index, which is another row's by now.
        unsigned int const index = SolverWord(row->getSolverData()).getIndex();
        if (index >= sources.getCardinality() || sources[index].row != row || !row->isContactConstraint())
            continue;
        Direction const direction(frictionImpulses[index]);
        auto* const contact = static_cast<RBContactConstraint*>(row);
        contact->setFrictionDirection(direction);
        contact->setFrictionMagnitude(direction.getOriginalLength());
    }
}

} // namespace tvk
