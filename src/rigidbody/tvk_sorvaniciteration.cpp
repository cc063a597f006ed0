// The library's hottest loop. It touches the solver's records and nothing else.
#include "rigidbody/tvk_sorvanicsolver.h"

#include "rigidbody/tvk_sorvanicrecords.h"

namespace tvk {
namespace {

using Side = SolverConstraint::Side;

/// The bodies of a batch. Their velocities are fetched once for all of its rows.
class BatchMotion {
public:
    BatchMotion(SolverBatch const& batch, SolverMotion const* motions)
        : batch(batch), motion1(motions, batch.side1.bodies), motion2(motions, batch.side2.bodies)
    {}

    /// The present value of c.
    Lanes measure(SolverConstraint const& record) const
    {
        return measure(record.side2, motion2) - measure(record.side1, motion1);
    }

    void applyImpulse(SolverConstraint const& record, Lanes impulse)
    {
        motion1.velocity -= record.side1.linear * (batch.side1.inverseMass * impulse);
        motion1.angularVelocity -= record.side1.angularResponse * impulse;
        motion2.velocity += record.side2.linear * (batch.side2.inverseMass * impulse);
        motion2.angularVelocity += record.side2.angularResponse * impulse;
    }

    void store(SolverMotion* motions) const
    {
        motion1.store(motions, batch.side1.targets);
        motion2.store(motions, batch.side2.targets);
    }

private:
    static Lanes measure(Side const& side, MotionLanes const& motion)
    {
        return side.linear.dot(motion.velocity) + side.angular.dot(motion.angularVelocity);
    }

    SolverBatch const& batch;
    MotionLanes motion1;
    MotionLanes motion2;
};

/// The lanes whose impulse is out of its bounds, or is free to move the way that the residual asks.
inline LaneMask needsRelaxing(SolverConstraint const& record, Lanes residual, Lanes tolerance)
{
    return (record.impulse < record.minimumImpulse) | (record.impulse > record.maximumImpulse) |
           ((residual < -tolerance) & (record.impulse > record.minimumImpulse)) |
           ((residual > tolerance) & (record.impulse < record.maximumImpulse));
}

inline void relax(SolverConstraint& record, BatchMotion& motion, Lanes residual, Lanes tolerance)
{
    LaneMask const relaxes = needsRelaxing(record, residual, tolerance);
    Lanes const wanted = record.impulse + residual * record.inverseDiagonal;
    Lanes const impulse =
        select(wanted > record.maximumImpulse, record.maximumImpulse, max(wanted, record.minimumImpulse));
    motion.applyImpulse(record, keep(relaxes, impulse - record.impulse));
    record.impulse = select(relaxes, impulse, record.impulse);
}

inline void boundFriction(SolverConstraint& record, SolverFriction const& friction, Lanes bound)
{
    record.maximumImpulse = select(friction.isFriction, bound, record.maximumImpulse);
    record.minimumImpulse = select(friction.isFriction, -bound, record.minimumImpulse);
}

void warmStart(SolverArray<SolverBatch>& batches, SolverConstraint const* records, SolverMotion* motions)
{
    for (SolverBatch const& batch : batches) {
        BatchMotion motion(batch, motions);
        for (unsigned int index = batch.firstConstraint; index != notFound; index = records[index].next)
            motion.applyImpulse(records[index], records[index].impulse);
        motion.store(motions);
    }
}

/// One Gauss-Seidel pass: each row sees what the rows before it have done.
template <bool withFrictionRows>
void relaxAll(SolverArray<SolverBatch>& batches, SolverConstraint* records, SolverFriction const* frictions,
              SolverMotion* motions, float tolerance, float restVelocity)
{
    for (SolverBatch const& batch : batches) {
        BatchMotion motion(batch, motions);
        Lanes load; // The impulse of the contact whose friction comes next.
        for (unsigned int index = batch.firstConstraint; index != notFound; index = records[index].next) {
            SolverConstraint& record = records[index];
            SolverFriction const& friction = frictions[index];
            Lanes const velocity = motion.measure(record);
            if constexpr (withFrictionRows)
                boundFriction(record, friction, friction.getCoefficient(abs(velocity), restVelocity) * load);
            relax(record, motion, record.bias - velocity, tolerance);
            if constexpr (withFrictionRows)
                load = select(friction.isFriction, load, record.impulse);
        }
        motion.store(motions);
    }
}

void accelerateAll(SolverArray<SolverBodyGroup> const& groups, SolverMotion* motions, float dt)
{
    for (unsigned int index = 0; index < groups.getCardinality(); ++index) {
        SolverBodyGroup const& group = groups[index];
        MotionLanes motion(motions, BodyIndices::ofGroup(index));
        motion.velocity += group.acceleration * dt;
        motion.angularVelocity += group.angularAcceleration * dt;
        group.clampSpin(motion.angularVelocity, group.isAwake);
        motion.store(motions, BodyIndices::ofGroup(index));
    }
}

} // namespace

void SorvanicSolver::solveSystem(float dt)
{
    bool const hasFrictionRows = frictionModel == SLIDING_DIRECTION_FRICTION || frictionModel == TANGENT_BASIS_FRICTION;
    auto const relaxRows = hasFrictionRows ? relaxAll<true> : relaxAll<false>;
    warmStart(batches, constraints.begin(), motions.begin());

    // The accelerations arrive in slices between the passes, so that a stack takes up its weight little by little.
    float const slice = dt * iterationFraction;
    unsigned int iteration = 0;
    do {
        relaxRows(batches, constraints.begin(), frictions.begin(), motions.begin(), tolerance, restVelocity);
        accelerateAll(bodyGroups, motions.begin(), slice);
    } while (++iteration < maximumIterations);
}

} // namespace tvk
