// PRESTEP_FRICTION: before a solve, each contact of the last one gets a single impulse against its sliding. The batches
// of the last solve serve again.
#include "rigidbody/tvk_sorvanicsolver.h"

#include "rigidbody/tvk_rbcontactconstraint.h"
#include "rigidbody/tvk_rigidbody.h"
#include "rigidbody/tvk_sorvanicrecords.h"

namespace tvk {
namespace {

/// The bodies on one side of a batch.
struct BodyLanes : MotionLanes, MassLanes {};

/// Gives body 2 the impulse that stops the sliding, as far as the contact's last load allows, and body 1 its opposite.
/// Returns that impulse.
inline VectorLanes opposeSliding(SolverFriction const& contact, Lanes load, LaneMask touches, BodyLanes& body1,
                                 BodyLanes& body2, float restVelocity)
{
    VectorLanes const lag =
        body1.getPointVelocity(contact.arm1) - body2.getPointVelocity(contact.arm2) + contact.surfaceVelocity;
    VectorLanes const sliding = lag - contact.axis * lag.dot(contact.axis);
    Lanes const speed = sliding.getLength();
    LaneMask const grips = touches & (speed > SolverFriction::minimumSlidingSpeed);
    if (!grips.any())
        return {};

    VectorLanes const tangent = sliding / speed;
    VectorLanes const angular1 = contact.arm1.cross(tangent);
    VectorLanes const angular2 = contact.arm2.cross(tangent);
    VectorLanes const response1 = body1.inverseInertia.transform(angular1);
    VectorLanes const response2 = body2.inverseInertia.transform(angular2);
    Lanes const diagonal =
        (body1.inverseMass + angular1.dot(response1)) + (body2.inverseMass + angular2.dot(response2));

    Lanes const magnitude = min(speed / diagonal, contact.getCoefficient(speed, restVelocity) * load);
    VectorLanes const impulse = keep(grips, tangent * magnitude);
    body1.velocity -= impulse * body1.inverseMass;
    body1.angularVelocity -= keep(grips, response1 * magnitude);
    body2.velocity += impulse * body2.inverseMass;
    body2.angularVelocity += keep(grips, response2 * magnitude);
    return impulse;
}

} // namespace

void SorvanicSolver::applyPrestepFriction(Array<RBConstraint*> const& rows)
{
    refreshVelocities();
    setSpinBounds();

    frictionImpulses.clear();
    while (frictionImpulses.getCardinality() < constraints.getCardinality())
        frictionImpulses.append();
    for (SolverBatch const& batch : batches)
        gripContacts(batch);

    storeVelocities();
    reportPrestepFriction(rows);
}

void SorvanicSolver::refreshVelocities()
{
    for (unsigned int index = 0; index < bodies.getCardinality(); ++index) {
        RigidBody* const body = bodies[index].body;
        if (!body)
            continue;
        motions[index] = {body->getVelocity(), body->getAngularVelocity()};
        // It may have been made static since: a velocity given to it now would stay for ever.
        if (!body->isDynamic())
            bodies[index] = SolverBody{body};
    }
}

void SorvanicSolver::gripContacts(SolverBatch const& batch)
{
    BodyIndices const& indices1 = batch.side1.bodies;
    BodyIndices const& indices2 = batch.side2.bodies;
    LaneMask const bothRemain =
        whereLane([&](unsigned int lane) { return bodies[indices1[lane]].body && bodies[indices2[lane]].body; });
    BodyLanes body1{{motions.begin(), indices1}, {bodies.begin(), indices1}};
    BodyLanes body2{{motions.begin(), indices2}, {bodies.begin(), indices2}};

    for (unsigned int index = batch.firstConstraint; index != notFound; index = constraints[index].next) {
        Lanes const load = constraints[index].impulse;
        LaneMask const touches = bothRemain & frictions[index].isContact & (load != 0.0f);
        if (touches.any())
            frictionImpulses[index] = opposeSliding(frictions[index], load, touches, body1, body2, restVelocity);
    }

    // A static body may be in any number of lanes, and what goes wrong in one of them must not reach the rest.
    auto const store = [&](BodyLanes const& lanes, BodyIndices targets) {
        for (unsigned int& target : targets.lanes)
            target = bodies[target].kind == SolverBody::STATIC ? BodyIndices::discard : target;
        lanes.store(motions.begin(), targets);
    };
    store(body1, indices1);
    store(body2, indices2);
}

void SorvanicSolver::storeVelocities()
{
    for (unsigned int group = 0; group < bodyGroups.getCardinality(); ++group) {
        MotionLanes motion(motions.begin(), BodyIndices::ofGroup(group));
        bodyGroups[group].clampSpin(motion.angularVelocity, !LaneMask());
        motion.store(motions.begin(), BodyIndices::ofGroup(group));
    }
    for (unsigned int index = 0; index < bodies.getCardinality(); ++index) {
        SolverBody const& record = bodies[index];
        if (record.body && record.kind != SolverBody::STATIC) {
            record.body->setVelocity(motions[index].velocity, false);
            record.body->setAngularVelocity(motions[index].angularVelocity, false);
        }
    }
}

void SorvanicSolver::reportPrestepFriction(Array<RBConstraint*> const& rows) const
{
    for (RBConstraint* row : rows) {
        // A row that missed the last solve still holds an index, which is another row's by now.
        unsigned int const index = SolverWord(row->getSolverData()).getIndex();
        if (index >= sources.getCardinality() || sources[index].row != row || !row->isContactConstraint())
            continue;
        Direction const direction(frictionImpulses[sources[index].constraint][sources[index].lane]);
        auto* const contact = static_cast<RBContactConstraint*>(row);
        contact->setFrictionDirection(direction);
        contact->setFrictionMagnitude(direction.getOriginalLength());
    }
}

} // namespace tvk
