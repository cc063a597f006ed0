// The library's hottest loop. It touches the body and constraint records and nothing else.
#include "rigidbody/tvk_sorvanicsolver.h"

#include <cmath>

namespace tvk {
namespace {

using Side = SolverConstraint::Side;

inline float measure(Side const& side, SolverBody const* bodies)
{
    SolverBody const& body = bodies[side.bodyIndex];
    return side.linear.dot(body.velocity) + side.angular.dot(body.angularVelocity);
}

inline void push(Side const& side, SolverBody* bodies, float impulse)
{
    if (!side.moves)
        return;
    SolverBody& body = bodies[side.bodyIndex];
    body.velocity += side.linear * (side.inverseMass * impulse);
    body.angularVelocity += side.angularResponse * impulse;
}

inline void applyImpulse(SolverConstraint const& record, SolverBody* bodies, float impulse)
{
    push(record.side1, bodies, -impulse);
    push(record.side2, bodies, impulse);
}

/// True when the impulse is out of its bounds, or is free to move the way that the residual asks.
inline bool needsRelaxing(SolverConstraint const& record, float residual, float tolerance)
{
    return record.impulse < record.minimumImpulse || record.impulse > record.maximumImpulse ||
           (residual < -tolerance && record.impulse > record.minimumImpulse) ||
           (residual > tolerance && record.impulse < record.maximumImpulse);
}

inline void relax(SolverConstraint& record, SolverBody* bodies, float residual)
{
    float impulse = record.impulse + residual * record.inverseDiagonal;
    if (impulse > record.maximumImpulse)
        impulse = record.maximumImpulse;
    else if (impulse < record.minimumImpulse)
        impulse = record.minimumImpulse;
    applyImpulse(record, bodies, impulse - record.impulse);
    record.impulse = impulse;
}

/// One Gauss-Seidel pass: each record sees what the records before it have done.
void relaxAll(SolverRecords<SolverConstraint>& records, SolverBody* bodies, float tolerance, float restVelocity)
{
    for (SolverConstraint& record : records) {
        float const velocity = measure(record.side2, bodies) - measure(record.side1, bodies);
        if (record.isFriction()) {
            float const friction = std::fabs(velocity) <= restVelocity ? record.staticFriction : record.dynamicFriction;
            record.maximumImpulse = friction * records[record.normalIndex].impulse;
            record.minimumImpulse = -record.maximumImpulse;
        }
        float const residual = record.bias - velocity;
        if (needsRelaxing(record, residual, tolerance))
            relax(record, bodies, residual);
    }
}

void accelerateAll(SolverRecords<SolverBody>& bodies, float dt)
{
    for (SolverBody& body : bodies) {
        if (body.kind != SolverBody::AWAKE)
            continue;
        body.velocity += body.acceleration * dt;
        body.angularVelocity += body.angularAcceleration * dt;
        body.clampSpin();
    }
}

void advanceAll(SolverRecords<SolverBody>& bodies, float dt)
{
    for (SolverBody& body : bodies) {
        if (body.kind != SolverBody::AWAKE)
            continue;
        body.frame.translate(body.velocity * dt);
        body.frame.rotate(body.angularVelocity * dt);
    }
}

} // namespace

void SorvanicSolver::solveSystem(float dt)
{
    // The warm start.
    for (SolverConstraint const& record : constraints) {
        if (record.impulse != 0)
            applyImpulse(record, bodies.getArray(), record.impulse);
    }

    // The accelerations arrive in slices between the passes, so that a stack takes up its weight little by little.
    float const slice = dt * iterationFraction;
    unsigned int iteration = 0;
    do {
        relaxAll(constraints, bodies.getArray(), tolerance, restVelocity);
        accelerateAll(bodies, slice);
    } while (++iteration < maximumIterations);

    advanceAll(bodies, dt);
}

} // namespace tvk
