// PRESTEP_FRICTION: before a solve, each contact of the last one gets a single impulse against its sliding. The batches
// of the last solve serve again.
#include "rigidbody/tvk_sorvanicsolver.h"

#include "rigidbody/tvk_rbcontactconstraint.h"
#include "rigidbody/tvk_rigidbody.h"
#include "rigidbody/tvk_sorvanicsweep.h"

namespace tvk {
namespace {

/// The bodies on one side of a batch.
struct BodyLanes : MotionLanes, MassLanes {
    VectorLanes origin;

    BodyLanes(SolverBody const* bodies, SolverMotion const* motions, BodyIndices const& indices)
        : MotionLanes(motions, indices), MassLanes(bodies, indices)
    {
        for (unsigned int lane = 0; lane < laneCount; ++lane) {
            float const* const words = bodies[indices[lane]].origin;
            origin.x.set(lane, words[0]);
            origin.y.set(lane, words[1]);
            origin.z.set(lane, words[2]);
        }
    }

    /// The same difference as when the record was made, so the same arm.
    VectorLanes getArm(SolverFriction const& contact) const { return contact.point - origin; }
};

/// Gives body 2 the impulse that stops the sliding, as far as the contact's last load allows, and body 1 its opposite.
/// Returns that impulse.
inline VectorLanes opposeSliding(SolverFriction const& contact, Lanes load, LaneMask touches, BodyLanes& body1,
                                 BodyLanes& body2, float restVelocity)
{
    VectorLanes const arm1 = body1.getArm(contact);
    VectorLanes const arm2 = body2.getArm(contact);
    VectorLanes const lag = body1.getPointVelocity(arm1) - body2.getPointVelocity(arm2) + contact.surfaceVelocity;
    VectorLanes const sliding = lag - contact.axis * lag.dot(contact.axis);
    Lanes const speed = sliding.getLength();
    LaneMask const grips = touches & (speed > SolverFriction::minimumSlidingSpeed);
    if (!grips.any())
        return {};

    VectorLanes const tangent = sliding / speed;
    VectorLanes const angular1 = arm1.cross(tangent);
    VectorLanes const angular2 = arm2.cross(tangent);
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

/// The friction of one batch's contacts.
class Grip {
public:
    struct Context {
        SolverBody const* bodies = nullptr;
        SolverMotion* motions = nullptr;
        SolverConstraint const* constraints = nullptr;
        SolverFriction* frictions = nullptr;
        float restVelocity = 0;
    };

    Grip(SolverBatch const& batch, Context const& context)
        : batch(batch), context(context), body1(context.bodies, context.motions, batch.side1.bodies),
          body2(context.bodies, context.motions, batch.side2.bodies),
          bothRemain(getRemaining(batch.side1) & getRemaining(batch.side2))
    {}

    void visit(unsigned int index)
    {
        SolverConstraint const& record = context.constraints[index];
        if (record.friction == notFound)
            return;
        SolverFriction& contact = context.frictions[record.friction];
        Lanes const load = record.impulse;
        LaneMask const touches = bothRemain & record.getContactLanes() & (load != 0.0f);
        contact.surfaceVelocity =
            touches.any() ? opposeSliding(contact, load, touches, body1, body2, context.restVelocity) : VectorLanes();
    }

    void finish() const
    {
        body1.store(context.motions, getTargets(batch.side1));
        body2.store(context.motions, getTargets(batch.side2));
    }

private:
    LaneMask getRemaining(SolverBatch::Side const& side) const
    {
        return whereLane([&](unsigned int lane) { return context.bodies[side.bodies[lane]].body != nullptr; });
    }

    /// Unlike the iteration, this friction moves sleeping bodies too.
    BodyIndices getTargets(SolverBatch::Side const& side) const
    {
        BodyIndices targets = side.bodies;
        for (unsigned int& target : targets.lanes)
            target = context.bodies[target].kind == SolverBody::STATIC ? BodyIndices::discard : target;
        return targets;
    }

    SolverBatch const& batch;
    Context const& context;
    BodyLanes body1;
    BodyLanes body2;
    LaneMask bothRemain;
};

} // namespace

void SorvanicSolver::applyPrestepFriction(Array<RBConstraint*> const& rows)
{
    // Without a contact in the last solve there is nothing to grip or report, and each velocity would go back to its
    // body as it came: spin bounds with a margin hold the spin that they were set from.
    if (frictions.getCardinality() == 0 && spinMargin >= 0)
        return;
    refreshVelocities();
    setSpinBounds();

    Grip::Context const context{bodies.begin(), motions.begin(), constraints.begin(), frictions.begin(), restVelocity};
    // Without a contact the sweep would only fetch and put back velocities.
    if (frictions.getCardinality() > 0)
        sweepBatches<Grip>(batches, constraints.begin(), context);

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
        if (!body->isDynamic()) {
            SolverBody& record = bodies[index];
            record.kind = SolverBody::STATIC;
            record.earliestBatch = 0;
            record.inverseMass = 0;
            for (Vector& row : record.inverseInertia)
                row = Vector();
        }
    }
}

void SorvanicSolver::storeVelocities()
{
    LaneMask const everyLane = !LaneMask();
    for (unsigned int group = 0; group < bodyGroups.getCardinality(); ++group)
        bodyGroups[group].clampSpin(&motions[group * laneCount], everyLane);
    for (unsigned int index = 0; index < bodies.getCardinality(); ++index) {
        SolverBody const& record = bodies[index];
        if (record.body && record.kind != SolverBody::STATIC) {
            record.body->storeVelocity(motions[index].velocity, false);
            record.body->storeAngularVelocity(motions[index].angularVelocity, false);
        }
    }
}

void SorvanicSolver::reportPrestepFriction(Array<RBConstraint*> const& rows) const
{
    for (RBConstraint* row : rows) {
        // A row that missed the last solve still holds an index, which is another row's by now.
        unsigned int const index = SolverWord(row->getSolverData()).getIndex();
        if (index >= sources.getCardinality() || sources[index].row != row)
            continue;
        SolverSource const& source = sources[index];
        // A row's word names the source of its own record, which says whether it was solved as a contact.
        if (source.type != SolverSource::CONTACT)
            continue;
        Direction const direction(frictions[constraints[source.constraint].friction].surfaceVelocity[source.lane]);
        auto* const contact = static_cast<RBContactConstraint*>(row);
        contact->setFrictionDirection(direction);
        contact->setFrictionMagnitude(direction.getOriginalLength());
    }
}

} // namespace tvk
