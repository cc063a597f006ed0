// The solver's settings, the course of one solve, and the handing back of its results.
#include "rigidbody/tvk_sorvanicsolver.h"

#include "rigidbody/tvk_rbcontactconstraint.h"
#include "rigidbody/tvk_rigidbody.h"
#include "rigidbody/tvk_rigidbodymodule.h"
#include "rigidbody/tvk_sorvanicrecords.h"

#include <cmath>

namespace tvk {

SorvanicSolver::SorvanicSolver()
{
    constexpr int initialCapacity = 64;
    growBodies(initialCapacity);
    growConstraints(initialCapacity);
    frictions.grow(initialCapacity / laneCount);
}

SorvanicSolver::SorvanicSolver(FrictionModel frictionModel, unsigned int maximumIterations, float tolerance)
    : SorvanicSolver()
{
    setFrictionModel(frictionModel);
    setTolerance(tolerance);
    setMaximumIterations(maximumIterations);
}

SorvanicSolver::SorvanicSolver(SorvanicSolver const& other) : SorvanicSolver()
{
    *this = other;
}

SorvanicSolver& SorvanicSolver::operator=(SorvanicSolver const& other)
{
    setLinearDamping(other.getLinearDamping());
    setAngularDamping(other.getAngularDamping());
    setMaximumIterations(other.maximumIterations);
    frictionModel = other.frictionModel;
    tolerance = other.tolerance;
    errorReduction = other.errorReduction;
    rotationEpsilon = other.rotationEpsilon;
    return *this;
}

// A negative tolerance leaves no row alone, and the largest float every row inside its bounds.
void SorvanicSolver::setTolerance(float velocity)
{
    if (std::isnan(velocity))
        fatalError("SorvanicSolver::setTolerance: the tolerance is NaN");
    tolerance = velocity;
}

void SorvanicSolver::setErrorReduction(float rate)
{
    if (!(rate >= 0.0f && std::isfinite(rate)))
        fatalError("SorvanicSolver::setErrorReduction: the rate must be zero or positive, and finite");
    errorReduction = rate;
}

// Infinity leaves the spin unbounded.
void SorvanicSolver::setRotationEpsilon(float angle)
{
    if (!(angle >= 0.0f))
        fatalError("SorvanicSolver::setRotationEpsilon: the angle must be zero or positive, not NaN");
    rotationEpsilon = angle;
}

void SorvanicSolver::setMaximumIterations(unsigned int iterations)
{
    if (iterations < 1)
        fatalError("SorvanicSolver::setMaximumIterations: the solver needs at least 1 iteration");
    maximumIterations = iterations;
    iterationFraction = 1.0f / static_cast<float>(iterations);
}

void SorvanicSolver::solve(Set<RigidBody*> const* bodySet, Array<RBConstraint*> const* rows, float dt)
{
    if (RigidBodyModule const* module = getRigidBodyModule()) {
        restVelocity = module->getRestVelocity();
        collisionEpsilon = module->getCollisionEpsilon();
    }
    spinMargin = dt > 0 ? rotationEpsilon / dt : twoPi;
    timeStep = dt;

    if (frictionModel == PRESTEP_FRICTION)
        applyPrestepFriction(*rows);

    clearRecords();
    beginArrivals();
    // The set and the rows tell most of what the records take; bodies that only rows bring and the friction of
    // contacts grow them further.
    growBodies(static_cast<int>(BodyIndices::firstBody + bodySet->getCardinality()));
    growConstraints(static_cast<int>(rows->getCardinality()));
    for (RigidBody* body : *bodySet)
        insertBody(body);
    for (RBConstraint* row : *rows) {
        if (row->getBody1()->isActive() || row->getBody2()->isActive())
            insertConstraint(row);
    }
    setSpinBounds();
    completeRecords();

    solveSystem(dt);
    applySolution(dt);
    finishArrivals();
}

void SorvanicSolver::bodyRemoved(RigidBody* body)
{
    // The word may be left from an earlier solve, when the index was this body's.
    unsigned int const index = SolverWord(body->getSolverData()).getIndex();
    if (index < bodies.getCardinality() && bodies[index].body == body)
        bodies[index].body = nullptr;
    // A body put back is at rest or moves as the game says, not as it arrived.
    for (SolverArrival& arrival : arrivals) {
        if (arrival.body1 == body || arrival.body2 == body)
            arrival.row = nullptr;
    }
}

void SorvanicSolver::clearRecords()
{
    bodies.clear();
    motions.clear();
    bodyGroups.clear();
    batches.clear();
    constraints.clear();
    frictions.clear();
    sources.clear();
    run = Run();
    while (bodies.getCardinality() < BodyIndices::firstBody)
        appendBodyRecord();
}

void SorvanicSolver::growBodies(int capacity)
{
    auto const slots = static_cast<unsigned int>(capacity);
    if (slots <= bodies.getCapacity())
        return;
    // The motions and the groups come in fours, and so does the capacity of all three.
    unsigned int const grown = bodies.getGrownCapacity(slots, laneCount);
    bodies.grow(grown);
    motions.grow(grown);
    bodyGroups.grow(grown / laneCount);
}

void SorvanicSolver::growConstraints(int capacity)
{
    // A source for each row, and the records of four that hold them when every lane is taken; runs that leave lanes
    // empty grow the records further as they are placed.
    auto const rowCount = static_cast<unsigned int>(capacity);
    sources.reserve(rowCount);
    constraints.reserve((rowCount + laneCount - 1) / laneCount);
}

void SorvanicSolver::applySolution(float dt)
{
    bool const damped = getLinearDamping() > 0 || getAngularDamping() > 0;
    float const linearShare = damped ? 1 - getLinearDamping() : 1;
    float const angularShare = damped ? 1 - getAngularDamping() : 1;

    for (unsigned int index = BodyIndices::firstBody; index < bodies.getCardinality(); ++index) {
        RigidBody& body = *bodies[index].body;
        if (bodies[index].kind == SolverBody::AWAKE) {
            SolverMotion const& motion = motions[index];
            Frame frame = body.getFrame();
            frame.translate(motion.velocity * dt);
            frame.rotate(motion.angularVelocity * dt);
            // The next pre-step friction bounds the spin about the new axes.
            bodyGroups[index / laneCount].base.set(index % laneCount, frame.getBase());

            body.setAcceleration(Vector(), false);
            body.setAngularAcceleration(Vector(), false);
            body.storeVelocity(motion.velocity * linearShare, false);
            body.storeAngularVelocity(motion.angularVelocity * angularShare, false);
            body.setFrameInternal(frame);
        }
        body.setSolverData(SolverWord::unmarked(body.getSolverData()));
    }
    storeImpulses();
}

/// Walks the sources as they lie (see `SolverSource`): a contact's directions of friction report their impulses
/// through the contact, once, from the first of them.
void SorvanicSolver::storeImpulses()
{
    for (unsigned int index = 0; index < sources.getCardinality(); ++index) {
        SolverSource const& source = sources[index];
        if (source.type == SolverSource::FRICTION) {
            if (isFirstFrictionDirection(index))
                storeFriction(*static_cast<RBContactConstraint*>(source.row), index);
            continue;
        }
        // A row keeps its last impulse through a step without one: warm starts and waking rely on that.
        if (float const impulse = constraints[source.constraint].impulse[source.lane]; impulse != 0)
            source.row->setMagnitude(impulse);
        source.row->setSolverData(SolverWord::unmarked(source.row->getSolverData()));
    }
}

/// The directions follow their contact's own source, so the first is the one right behind it.
bool SorvanicSolver::isFirstFrictionDirection(unsigned int index) const
{
    TVK_ASSERT(sources[index].type == SolverSource::FRICTION && index > 0);
    return sources[index - 1].type == SolverSource::CONTACT;
}

/// Reports a contact's friction, if it has an impulse: along the sliding direction, which keeps the sign of the
/// impulse, or as the sum over the two tangents of the basis, which is given as a direction and its length.
void SorvanicSolver::storeFriction(RBContactConstraint& row, unsigned int firstDirection)
{
    auto const getImpulse = [&](SolverSource const& source) {
        return constraints[source.constraint].impulse[source.lane];
    };
    auto const getTangent = [&](SolverSource const& source) {
        return frictions[constraints[source.constraint].friction].axis[source.lane];
    };

    SolverSource const& first = sources[firstDirection];
    if (frictionModel == TANGENT_BASIS_FRICTION) {
        SolverSource const& second = sources[firstDirection + 1];
        TVK_ASSERT(second.type == SolverSource::FRICTION && second.row == first.row);
        if (getImpulse(first) == 0 && getImpulse(second) == 0)
            return;
        Direction const sum(getTangent(first) * getImpulse(first) + getTangent(second) * getImpulse(second));
        row.setFrictionDirection(sum);
        row.setFrictionMagnitude(sum.getOriginalLength());
    } else if (getImpulse(first) != 0) {
        row.setFrictionDirection(Direction(getTangent(first)));
        row.setFrictionMagnitude(getImpulse(first));
    }
}

} // namespace tvk
