// The solver's settings, the course of one solve, and the handing back of its results.
#include "rigidbody/tvk_sorvanicsolver.h"

#include "rigidbody/tvk_rbcontactconstraint.h"
#include "rigidbody/tvk_rigidbody.h"
#include "rigidbody/tvk_rigidbodymodule.h"

namespace tvk {

SorvanicSolver::SorvanicSolver(FrictionModel frictionModel, unsigned int maximumIterations, float tolerance)
    : frictionModel(frictionModel), tolerance(tolerance)
{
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

void SorvanicSolver::setMaximumIterations(unsigned int iterations)
{
    TVK_ASSERT(iterations >= 1);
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

    if (frictionModel == PRESTEP_FRICTION)
        applyPrestepFriction(*rows);

    bodies.clear();
    constraints.clear();
    sources.clear();
    for (RigidBody* body : *bodySet)
        insertBody(body);
    for (RBConstraint* row : *rows) {
        if (row->getBody1()->isActive() || row->getBody2()->isActive())
            insertConstraint(row);
    }

    solveSystem(dt);
    applySolution();
}

void SorvanicSolver::bodyRemoved(RigidBody* body)
{
    // The word may be left from an earlier solve, when the index was this body's.
    unsigned int const index = SolverWord(body->getSolverData()).getIndex();
    if (index < bodies.getCardinality() && bodies[index].body == body)
        bodies[index].body = nullptr;
}

void SorvanicSolver::applySolution()
{
    bool const damped = getLinearDamping() > 0 || getAngularDamping() > 0;
    float const linearShare = damped ? 1 - getLinearDamping() : 1;
    float const angularShare = damped ? 1 - getAngularDamping() : 1;

    for (SolverBody const& record : bodies) {
        RigidBody& body = *record.body;
        if (record.kind == SolverBody::AWAKE) {
            body.setAcceleration(Vector(), false);
            body.setAngularAcceleration(Vector(), false);
            body.setVelocity(record.velocity * linearShare, false);
            body.setAngularVelocity(record.angularVelocity * angularShare, false);
            body.setFrameInternal(record.frame);
        }
        body.setSolverData(SolverWord::unmarked(body.getSolverData()));
    }
    storeImpulses();
}

void SorvanicSolver::storeImpulses()
{
    for (unsigned int index = 0; index < constraints.getCardinality(); ++index) {
        SolverSource const& source = sources[index];
        if (source.type == SolverSource::FRICTION)
            continue;
        // A row keeps its last impulse through a step without one: warm starts and waking rely on that.
        if (constraints[index].impulse != 0)
            source.row->setMagnitude(constraints[index].impulse);
        source.row->setSolverData(SolverWord::unmarked(source.row->getSolverData()));
        if (source.type == SolverSource::CONTACT)
            storeFriction(index);
    }
}

/// Reports the friction records that follow a contact's record, if it has any with an impulse.
void SorvanicSolver::storeFriction(unsigned int contactIndex)
{
    auto const getImpulse = [&](unsigned int index) {
        bool const isOwnFriction =
            index < constraints.getCardinality() && constraints[index].normalIndex == contactIndex;
        return isOwnFriction ? constraints[index].impulse : 0.0f;
    };
    unsigned int const first = contactIndex + 1;
    unsigned int const second = contactIndex + 2;
    if (getImpulse(first) == 0 && getImpulse(second) == 0)
        return;

    auto* const row = static_cast<RBContactConstraint*>(sources[contactIndex].row);
    if (frictionModel == TANGENT_BASIS_FRICTION) {
        Direction const sum(sources[first].axis * getImpulse(first) + sources[second].axis * getImpulse(second));
        row->setFrictionDirection(sum);
        row->setFrictionMagnitude(sum.getOriginalLength());
    } else {
        row->setFrictionDirection(Direction(sources[first].axis));
        row->setFrictionMagnitude(getImpulse(first));
    }
}

} // namespace tvk
